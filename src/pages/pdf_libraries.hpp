// The libraries only a PDF needs: HarfBuzz, which reads the font and makes its subsets, and
// libdeflate, which compresses the streams. They are loaded (dlopen) when a PDF's font is first
// looked for, not with the page printers: a run that prints text, or raw, maps neither them
// nor the libraries HarfBuzz brings (glib, FreeType, graphite2, ...). The functions are the
// libraries' own, taken by name with the types their headers give them; the libraries stay
// loaded for the rest of the process.
#pragma once

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <memory>
#include <string>

namespace brenk::pages {

struct HarfBuzz {
    decltype(&hb_blob_create_from_file_or_fail) blobCreateFromFileOrFail = nullptr;
    decltype(&hb_blob_destroy) blobDestroy = nullptr;
    decltype(&hb_blob_get_data) blobGetData = nullptr;
    decltype(&hb_face_create) faceCreate = nullptr;
    decltype(&hb_face_destroy) faceDestroy = nullptr;
    decltype(&hb_face_get_upem) faceGetUpem = nullptr;
    decltype(&hb_face_get_glyph_count) faceGetGlyphCount = nullptr;
    decltype(&hb_face_reference_table) faceReferenceTable = nullptr;
    decltype(&hb_face_reference_blob) faceReferenceBlob = nullptr;
    decltype(&hb_font_create) fontCreate = nullptr;
    decltype(&hb_font_destroy) fontDestroy = nullptr;
    decltype(&hb_font_get_h_extents) fontGetHExtents = nullptr;
    decltype(&hb_font_get_nominal_glyph) fontGetNominalGlyph = nullptr;
    decltype(&hb_font_get_glyph_h_advance) fontGetGlyphHAdvance = nullptr;
    decltype(&hb_style_get_value) styleGetValue = nullptr;
    decltype(&hb_language_from_string) languageFromString = nullptr;
    decltype(&hb_ot_name_get_utf8) otNameGetUtf8 = nullptr;
    decltype(&hb_ot_metrics_get_position) otMetricsGetPosition = nullptr;
    decltype(&hb_set_add) setAdd = nullptr;
    decltype(&hb_map_get) mapGet = nullptr;
    decltype(&hb_subset_input_create_or_fail) subsetInputCreateOrFail = nullptr;
    decltype(&hb_subset_input_destroy) subsetInputDestroy = nullptr;
    decltype(&hb_subset_input_unicode_set) subsetInputUnicodeSet = nullptr;
    decltype(&hb_subset_input_set) subsetInputSet = nullptr;
    decltype(&hb_subset_plan_create_or_fail) subsetPlanCreateOrFail = nullptr;
    decltype(&hb_subset_plan_destroy) subsetPlanDestroy = nullptr;
    decltype(&hb_subset_plan_execute_or_fail) subsetPlanExecuteOrFail = nullptr;
    decltype(&hb_subset_plan_old_to_new_glyph_mapping) subsetPlanOldToNewGlyphMapping = nullptr;
};

struct Deflate {
    decltype(&libdeflate_alloc_compressor) allocCompressor = nullptr;
    decltype(&libdeflate_free_compressor) freeCompressor = nullptr;
    decltype(&libdeflate_zlib_compress) zlibCompress = nullptr;
    decltype(&libdeflate_zlib_compress_bound) zlibCompressBound = nullptr;
};

struct PdfLibraries {
    HarfBuzz hb;
    Deflate deflate;

    // Loads the libraries; nullptr with `problem` set ("the PDF's libraries could not be
    // loaded: ...") when one is missing or lacks a function.
    static std::shared_ptr<const PdfLibraries> load(std::string& problem);
};

}  // namespace brenk::pages
