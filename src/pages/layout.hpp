// Reads a printer byte stream as the PC's line printer did and lays it out on sheets:
//  - a code 32 to 255 strikes its glyph into the cell at the print position and moves one
//    column right (columns past the 80th still print);
//  - CR (13) returns to column 0 of the same line, so what follows overprints; LF (10) moves
//    to the next line in the same column; BS (8) moves one column left, not past 0; HT (9)
//    moves to the next multiple of 8;
//  - FF (12) begins a new sheet; the page-start byte 140 begins a new sheet when the sheet
//    already holds printed text, and takes the place of one blank column, so every column
//    stays where the stream puts it; either way the print position goes to the top line,
//    keeping its column;
//  - every other byte 0 to 31 is ignored and takes no column;
//  - a line below the sheet's last continues at the top of a new sheet.
// A sheet with nothing printed on it is never handed on, so neither a form feed at the top of
// an empty sheet nor a run of blank lines makes an empty page. Each sheet is handed to the
// consumer as soon as it is finished; only the sheet in progress is held.
#pragma once

#include <cstdint>
#include <span>

#include "pages/sheet.hpp"

namespace brenk::pages {

class Layout {
  public:
    Layout(int linesPerSheet, SheetConsumer& consumer);

    // Lays out more of the stream. Returns 0, or the consumer's first failure; once the
    // consumer has failed, nothing more is laid out and every call returns that failure.
    int feed(std::span<const std::uint8_t> bytes);
    // The end of the stream: the sheet in progress is handed on if anything is printed on it.
    int finish();

    // The sheet in progress; when it holds printed text it will be handed on.
    const Sheet& sheet() const { return sheet_; }
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    void endSheet();
    void lineFeed();
    void advance() {
        if (column_ < Sheet::kMaxColumns) ++column_;
    }

    Sheet sheet_;
    SheetConsumer& consumer_;
    int lines_;
    int line_ = 0;
    int column_ = 0;
    int failure_ = 0;
};

}  // namespace brenk::pages
