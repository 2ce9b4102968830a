// The libraries only a PDF needs: libdeflate, which compresses the streams, linked into the
// renderer from its static library, so that nothing is loaded or looked up for it (loaded at
// run time it took some 0.05 to 0.09 ms of a 10-record PDF's 2.3), while a run that prints text
// or raw never touches its code; and HarfBuzz, which reads a font and makes its
// subsets, loaded (dlopen) only where the subset made at build time (code_page_font.hpp) will
// not do: a font that is not the packaged file, or a page label with characters outside the
// code page. A run that prints text, or raw, maps none of HarfBuzz, and an ordinary PDF neither
// HarfBuzz nor the libraries it brings (glib, FreeType, graphite2, ...). HarfBuzz's functions
// are taken by name with the types its headers give them, and it stays loaded for the rest of
// the process.
#pragma once

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <optional>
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

// libdeflate's functions, linked in: never none. HarfBuzz loaded; none, with `problem` set ("the
// PDF's libraries could not be loaded: ..."), when it is missing or lacks a function.
std::optional<Deflate> loadDeflate(std::string& problem);
std::optional<HarfBuzz> loadHarfBuzz(std::string& problem);

}  // namespace brenk::pages
