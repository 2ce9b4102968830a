// Run when the program is built: makes code_page_font_data.cpp, the font subset of every
// character the sheets' codes can show and what the PDF writer needs of the font
// (pages/code_page_font.hpp), from the font file fonts-dejavu-core installs, with HarfBuzz's
// subsetter asked as the PDF writer asks it.
//   make_code_page_font FONT OUT.cpp
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "base/file_hash.hpp"

namespace {

// The character a code is drawn as (the blanks 32 and 255 as the space).
char32_t character(int code) {
    return code == 32 || code == 255 ? U' '
                                     : brenk::base::cp437ToUnicode(static_cast<std::uint8_t>(code));
}

// The subset of these characters, made as the PDF writer makes it.
hb_face_t* subset(hb_face_t* face, const std::set<char32_t>& characters, hb_subset_plan_t** plan) {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (const char32_t c : characters) hb_set_add(unicodes, c);
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                               HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n')})
        hb_set_add(dropped, tag);
    *plan = hb_subset_plan_create_or_fail(face, input);
    hb_subset_input_destroy(input);
    return *plan != nullptr ? hb_subset_plan_execute_or_fail(*plan) : nullptr;
}

std::string bytesOf(hb_face_t* face) {
    hb_blob_t* blob = hb_face_reference_blob(face);
    unsigned int length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string bytes(data, length);
    hb_blob_destroy(blob);
    return bytes;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "make_code_page_font: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_code_page_font FONT OUT.cpp");
    std::ifstream in(argv[1], std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    if (file.empty()) return fail(std::string("cannot read ") + argv[1]);
    hb_blob_t* blob = hb_blob_create(file.data(), static_cast<unsigned int>(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const double em = hb_face_get_upem(face);

    std::set<char32_t> all;
    for (int code = 32; code < 256; ++code) all.insert(character(code));
    hb_subset_plan_t* plan = nullptr;
    hb_face_t* full = subset(face, all, &plan);
    if (full == nullptr) return fail("the subset could not be made");
    const std::string fullBytes = bytesOf(full);
    const hb_map_t* renumbered = hb_subset_plan_old_to_new_glyph_mapping(plan);

    std::array<unsigned, 256> glyphs{};
    std::array<std::array<std::uint32_t, 4>, 256> ranges{};
    hb_position_t advance = 0;
    for (int code = 32; code < 256; ++code) {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(font, character(code), &glyph))
            return fail("the font has no glyph for code " + std::to_string(code));
        const hb_position_t a = hb_font_get_glyph_h_advance(font, glyph);
        if (code == 32) advance = a;
        if (a != advance) return fail("the font is not monospaced");
        glyphs[static_cast<std::size_t>(code)] = hb_map_get(renumbered, glyph);
        // The Unicode range bits the character sets, from its subset alone.
        hb_subset_plan_t* own = nullptr;
        hb_face_t* alone = subset(face, {character(code)}, &own);
        const std::string bytes = bytesOf(alone);
        hb_blob_t* os2 = hb_face_reference_table(alone, HB_TAG('O', 'S', '/', '2'));
        unsigned int length = 0;
        const auto* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(os2, &length));
        if (length < 58) return fail("no OS/2 table in the subset");
        for (std::size_t k = 0; k < 4; ++k)
            ranges[static_cast<std::size_t>(code)][k] =
                (std::uint32_t{data[42 + 4 * k]} << 24) | (std::uint32_t{data[43 + 4 * k]} << 16) |
                (std::uint32_t{data[44 + 4 * k]} << 8) | data[45 + 4 * k];
        hb_blob_destroy(os2);
        hb_face_destroy(alone);
        hb_subset_plan_destroy(own);
    }
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font, &extents);
    hb_position_t capHeight = 0;
    hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight);
    hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned int headLength = 0;
    const auto* headData =
        reinterpret_cast<const unsigned char*>(hb_blob_get_data(head, &headLength));
    if (headLength < 44) return fail("no head table");
    std::array<long long, 4> box{};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto v =
            static_cast<std::int16_t>((headData[36 + 2 * k] << 8) | headData[37 + 2 * k]);
        box[k] = std::llround(v * 1000 / em);
    }
    unsigned int nameSize = 64;
    char name[64] = {};
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, hb_language_from_string("en", -1),
                        &nameSize, name);

    std::ostringstream out;
    out << "// Made by make_code_page_font from " << argv[1] << " when the program was built.\n"
        << "#include \"pages/code_page_font.hpp\"\n\nnamespace brenk::pages {\n\nnamespace {\n\n"
        << "constexpr std::uint8_t kSubset[] = {";
    for (std::size_t i = 0; i < fullBytes.size(); ++i)
        out << (i % 20 == 0 ? "\n    " : " ")
            << static_cast<unsigned>(static_cast<unsigned char>(fullBytes[i])) << ",";
    out << "\n};\n\n}  // namespace\n\nconst CodePageFont& codePageFont() {\n"
        << "    static const CodePageFont font = {\n        " << file.size() << "ull,\n        "
        << brenk::base::fileHash({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()})
        << "ull,\n        {kSubset, sizeof kSubset},\n        {";
    for (std::size_t c = 0; c < 256; ++c)
        out << (c % 16 == 0 ? "\n         " : " ") << glyphs[c] << ",";
    out << "},\n        {{";
    for (std::size_t c = 0; c < 256; ++c) {
        out << (c % 4 == 0 ? "\n         " : " ") << "{";
        for (std::size_t k = 0; k < 4; ++k) out << ranges[c][k] << "u" << (k < 3 ? ", " : "");
        out << "},";
    }
    char number[64];
    out << "}},\n";
    std::snprintf(number, sizeof number, "%.17g", advance / em);
    out << "        " << number << ",\n";
    std::snprintf(number, sizeof number, "%.17g", extents.ascender / em);
    out << "        " << number << ",\n";
    std::snprintf(number, sizeof number, "%.17g", -extents.descender / em);
    out << "        " << number << ",\n        " << std::llround(capHeight * 1000 / em)
        << ",\n        {" << box[0] << ", " << box[1] << ", " << box[2] << ", " << box[3]
        << "},\n        \"" << std::string(name, nameSize)
        << "\"};\n    return font;\n}\n\n}  // namespace brenk::pages\n";
    hb_blob_destroy(head);
    hb_face_destroy(full);
    hb_subset_plan_destroy(plan);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    std::ofstream target(argv[2], std::ios::binary);
    target << out.str();
    return target.good() ? 0 : fail(std::string("cannot write ") + argv[2]);
}
