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

#include "pages/pdf_font.hpp"
#include "pages/pdf_objects.hpp"

namespace brenk::pages {

// Writes the Type 0 font as object `font` and the objects it refers to (numbers taken from
// `objects`). Returns 0, ENOMEM when the subset could not be made, or EINVAL when it lacks a
// glyph shown (or no code was shown).
int embedFont(PdfObjects& objects, int font, const PdfFont& source, const std::bitset<256>& codes);

}  // namespace brenk::pages
