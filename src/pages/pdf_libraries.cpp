#include "pages/pdf_libraries.hpp"

#include <initializer_list>

#include "base/shared_library.hpp"

namespace brenk::pages {

namespace {

// The libraries by their Debian sonames; libharfbuzz-subset brings libharfbuzz.
constexpr const char* kHarfBuzz = "libharfbuzz.so.0";
constexpr const char* kHarfBuzzSubset = "libharfbuzz-subset.so.0";

bool loaded(std::initializer_list<const base::SharedLibrary*> libraries, std::string& problem) {
    for (const base::SharedLibrary* library : libraries)
        if (std::string why = library->problem(); !why.empty()) {
            problem = "the PDF's libraries could not be loaded: " + why;
            return false;
        }
    return true;
}

}  // namespace

std::optional<HarfBuzz> loadHarfBuzz(std::string& problem) {
    HarfBuzz h;
    base::SharedLibrary hb(kHarfBuzz);
    hb.take(h.blobCreateFromFileOrFail, "hb_blob_create_from_file_or_fail");
    hb.take(h.blobDestroy, "hb_blob_destroy");
    hb.take(h.blobGetData, "hb_blob_get_data");
    hb.take(h.faceCreate, "hb_face_create");
    hb.take(h.faceDestroy, "hb_face_destroy");
    hb.take(h.faceGetUpem, "hb_face_get_upem");
    hb.take(h.faceGetGlyphCount, "hb_face_get_glyph_count");
    hb.take(h.faceReferenceTable, "hb_face_reference_table");
    hb.take(h.faceReferenceBlob, "hb_face_reference_blob");
    hb.take(h.fontCreate, "hb_font_create");
    hb.take(h.fontDestroy, "hb_font_destroy");
    hb.take(h.fontGetHExtents, "hb_font_get_h_extents");
    hb.take(h.fontGetNominalGlyph, "hb_font_get_nominal_glyph");
    hb.take(h.fontGetGlyphHAdvance, "hb_font_get_glyph_h_advance");
    hb.take(h.styleGetValue, "hb_style_get_value");
    hb.take(h.languageFromString, "hb_language_from_string");
    hb.take(h.otNameGetUtf8, "hb_ot_name_get_utf8");
    hb.take(h.otMetricsGetPosition, "hb_ot_metrics_get_position");
    hb.take(h.setAdd, "hb_set_add");
    hb.take(h.mapGet, "hb_map_get");
    base::SharedLibrary subset(kHarfBuzzSubset);
    subset.take(h.subsetInputCreateOrFail, "hb_subset_input_create_or_fail");
    subset.take(h.subsetInputDestroy, "hb_subset_input_destroy");
    subset.take(h.subsetInputUnicodeSet, "hb_subset_input_unicode_set");
    subset.take(h.subsetInputSet, "hb_subset_input_set");
    subset.take(h.subsetPlanCreateOrFail, "hb_subset_plan_create_or_fail");
    subset.take(h.subsetPlanDestroy, "hb_subset_plan_destroy");
    subset.take(h.subsetPlanExecuteOrFail, "hb_subset_plan_execute_or_fail");
    subset.take(h.subsetPlanOldToNewGlyphMapping, "hb_subset_plan_old_to_new_glyph_mapping");
    if (!loaded({&hb, &subset}, problem)) return std::nullopt;
    return h;
}

std::optional<Deflate> loadDeflate(std::string& /*problem*/) {
    // Linked in (its static library): nothing to load, nothing to look up.
    Deflate d;
    d.allocCompressor = &libdeflate_alloc_compressor;
    d.freeCompressor = &libdeflate_free_compressor;
    d.zlibCompress = &libdeflate_zlib_compress;
    d.zlibCompressBound = &libdeflate_zlib_compress_bound;
    return d;
}

}  // namespace brenk::pages
