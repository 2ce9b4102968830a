// The font of a PDF file's text, embedded once: a Type 0 font whose one descendant is a
// CIDFontType2 (TrueType) font, a subset of the font file that holds the glyphs of the codes
// shown and nothing else, made by HarfBuzz's subsetter.
//
// The text shows one byte a glyph: the font's encoding is a CMap of its own that takes every
// byte as one character whose CID is the byte, the CID-to-glyph map gives each CID the glyph of
// its code page 437 character in the subset, the widths (W) give every CID the font's one
// advance, and the ToUnicode map gives each code its character, so text extraction reads the
// code page 437 letters as Unicode. The subset's name tag comes from the codes, so the same
// codes give the same bytes.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pages/pdf_font.hpp"
#include "pages/pdf_objects.hpp"

namespace brenk::pages {

// Writes the Type 0 font as object `font` and the objects it refers to (numbers taken from
// `objects`). Returns 0, ENOMEM when the subset could not be made, or EINVAL when it lacks a
// glyph shown (or no code was shown).
int embedFont(PdfObjects& objects, int font, const PdfFont& source, const std::bitset<256>& codes);

// The subset embedFont embeds: made from the build's code page subset where the font is its
// file, else by HarfBuzz's subsetter from the font file; `error` 0 or an errno value.
CodeSubset subsetOfCodes(const PdfFont& source, const std::bitset<256>& codes, int& error);

// The font of a page label that holds characters outside the code page: a second Type 0 font,
// a subset of the same font file holding the glyphs of the label's characters. Its text is two
// bytes a character, high first, each the number of the character's glyph in the subset
// (Identity-H, the CID the glyph's number); the widths give each glyph its own advance, and the
// ToUnicode map each code its character.
class LabelFont {
  public:
    // The font of a UTF-8 label every character of which `source` has (PdfFont's
    // missingCharacter is ""); nullptr when the subset could not be made.
    static std::unique_ptr<LabelFont> make(const PdfFont& source, std::string_view utf8);

    // The label's text in this font's codes.
    const std::string& codes() const { return codes_; }
    // The advance of the label's text, in ems.
    double advance() const { return advance_; }
    // Writes the font as object `font` and the objects it refers to. Returns 0.
    int embed(PdfObjects& objects, int font) const;

  private:
    struct Glyph {
        std::uint16_t code;  // its number in the subset
        std::uint32_t original;
        char32_t character;
        double advanceEm;
    };
    LabelFont() = default;

    std::string name_;
    std::string file_;           // the subset font file
    std::vector<Glyph> glyphs_;  // by code
    std::string codes_;
    double advance_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
    std::string boundingBox_;
    std::int64_t capHeight_ = 0;
};

}  // namespace brenk::pages
