// The font subset of every character a sheet's codes can show (codes 32 to 255 of code page
// 437, the blanks as the space), made when the program is built, by HarfBuzz's subsetter from
// the font fonts-dejavu-core installs, with what the PDF writer needs to know of that font
// (code_page_font_data.cpp, generated). From it the subset of the codes a document shows is
// made without HarfBuzz, byte for byte as HarfBuzz's subsetter makes it from the font file
// (a test holds the two against each other), so an ordinary PDF needs neither HarfBuzz nor the
// libraries it brings. It is used only for the font file it was made from: the file's size and
// hash are checked when the font is found.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brenk::pages {

struct CodePageFont {
    // The font file it was made from.
    std::uint64_t fileSize;
    std::uint64_t fileHash;  // base::fileHash
    // The subset of all the characters, as HarfBuzz's subsetter made it.
    std::span<const std::uint8_t> subset;
    // Each code's glyph in that subset (0 for the codes below 32, which are never shown).
    std::array<std::uint16_t, 256> glyph;
    // The OS/2 table's Unicode range bits that each code's character sets.
    std::array<std::array<std::uint32_t, 4>, 256> unicodeRanges;
    // The font's metrics: the advance of every glyph, ascent and descent in ems; the cap height
    // and the bounding box (xMin, yMin, xMax, yMax) in thousandths of an em; its PostScript name.
    double advance;
    double ascent;
    double descent;
    std::int64_t capHeight;
    std::array<std::int64_t, 4> boundingBox;
    const char* postScriptName;
};

// The data made for the packaged font.
const CodePageFont& codePageFont();

// The subset of the glyphs of `codes`' characters (and the glyphs they are made of), and each
// code's glyph in it (kNoGlyph for a code not asked for).
struct CodeSubset {
    static constexpr std::uint32_t kNoGlyph = 0xFFFFFFFF;
    std::string file;
    std::array<std::uint32_t, 256> glyph;
};
CodeSubset subsetOf(const CodePageFont& font, const std::bitset<256>& codes);

}  // namespace brenk::pages
