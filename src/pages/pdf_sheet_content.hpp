// The content stream of one sheet: its text as one text object (BT ... ET) in one font, every
// printed line as one move to the line's first printed cell (Td) and one show (TJ) of its cells.
// Inside a line a gap of a few empty cells is shown as blanks, so the line stays one string at
// the glyphs' natural advance (and text copied from the page keeps its columns); a longer gap is
// a displacement inside the show. The codes struck over a cell that already held one are shown
// after their line, as a second show on the same line from the first such cell (a third for a
// cell struck three times, ...), so each lands exactly on the cell below it.
//
// The glyphs are shown by their character codes, one byte a glyph: the font the writer embeds
// maps each code to its glyph. Positions are in PDF's own space (points from the paper's
// bottom-left corner), computed from the geometry for every line, so nothing drifts from line
// to line. Moves and font changes are written from the current line position and font size,
// so text of another size at another place (a line in the margin) can join a sheet's text.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/paper.hpp"
#include "pages/sheet.hpp"

namespace brenk::pages {

// Where a sheet's glyphs go: the geometry of the cells, and the font's glyph advance and
// baseline, in ems and from the top of a line.
struct TextGrid {
    Geometry geometry;
    double advanceEm;
    double baselinePt;
    // The size that makes one glyph exactly one cell wide.
    double fontSizePt() const { return geometry.cellWidthPt / advanceEm; }
};

// Text shown on a sheet beside its lines (a label in the margin): the codes from `xPt`, on a
// baseline `baselinePt` below the paper's top edge, at `sizePt`. In the sheet's font a blank
// puts nothing there; in the label's font (a label with characters outside the code page, see
// LabelFont) the codes are two bytes a glyph and shown as they are.
struct MarginText {
    std::string codes;
    double xPt = 0;
    double baselinePt = 0;
    double sizePt = 0;
    bool labelFont = false;
};

class SheetContent {
  public:
    // The name the content gives the font in the page's resources.
    static constexpr const char* kFontResource = "F1";
    // The name of the label's font, where a label has one.
    static constexpr const char* kLabelFontResource = "F2";
    // The longest gap inside a line shown as blanks rather than as a displacement.
    static constexpr int kLongestBlankGap = 12;

    explicit SheetContent(const TextGrid& grid);

    // The content of a sheet, and of the texts in its margin after its lines; the text stays
    // valid until the next call.
    std::string_view of(const Sheet& sheet, std::span<const MarginText> margin = {});
    // Every code shown so far, on all the sheets (the blank among them when a gap was shown);
    // the same as one byte a code (1: shown); and a new count from none.
    const std::bitset<256>& codesShown() const;
    const std::array<std::uint8_t, 256>& shown() const { return shown_; }
    void clearShown() { shown_.fill(0); }

  private:
    struct Cell {
        int column;
        std::uint8_t code;
    };
    static constexpr int kDecimals = 3;  // positions to a thousandth of a point

    // Room for `bytes` more at the end of the text; where they go.
    char* room(std::size_t bytes);
    void append(std::string_view text);
    void setFont(std::int64_t sizeMillionths, bool labelFont = false);
    void moveTo(std::int64_t x, std::int64_t y);
    // One printed line straight from its cells (0 where nothing is printed; it begins and ends
    // with a printed cell).
    void showLine(std::span<const std::uint8_t> cells);
    void show(std::span<const Cell> cells);
    void overstrikes(std::span<const Sheet::Overstrike> line, std::int64_t y);

    TextGrid grid_;
    std::int64_t fontSize_;                // in millionths of a point
    std::vector<std::int64_t> columnX_;    // each column's left edge
    std::vector<std::int64_t> baselineY_;  // each line's baseline, computed once
    // The displacement of a gap of n empty cells inside a show, as written: ")-7800(".
    std::vector<std::string> gapText_;
    // The stream made so far: length_ bytes of room_, which is not cleared first (a page of it
    // is touched only when the stream reaches it).
    std::unique_ptr<char[]> text_;
    std::size_t room_ = 0;
    std::size_t length_ = 0;
    std::array<std::uint8_t, 256> shown_{};  // 1 for each code shown
    mutable std::bitset<256> shownSet_;
    // Per sheet: the text position's line start, the font size set.
    std::int64_t lineX_ = 0;
    std::int64_t lineY_ = 0;
    std::int64_t sizeSet_ = 0;
    bool labelFontSet_ = false;
    std::vector<Cell> cells_;
    std::vector<std::size_t> order_;
    std::vector<Sheet::Overstrike> overstrikes_;
};

}  // namespace brenk::pages
