// The sheets as UTF-8 text, what a plain-text print queue or a pager understands: each cell
// as the Unicode form of its code page 437 glyph (an empty cell as a blank), lines ended by LF
// without trailing blanks, no empty lines after a sheet's last printed line, and one form feed
// between sheets. A cell struck more than once shows the first code struck into it (text under
// an underline stays readable). Each sheet is written as soon as it is given, or line by line
// as begin() shows its lines final. A page label takes the first line of every sheet and the
// sheet's lines follow after an empty line.
#pragma once

#include <array>
#include <string>

#include "pages/byte_sink.hpp"
#include "pages/sheet.hpp"

namespace brenk::pages {

class TextWriter final : public SheetWriter {
  public:
    // label: UTF-8 text shown first on every sheet as it is, with "Page N" ending in the 80th
    // column (a character a column), then one empty line before the sheet's own lines; "" for
    // none.
    explicit TextWriter(ByteSink& sink, std::string label = {});

    // Writes the final lines of the sheet in progress, up to the last of them that holds text.
    int begin(const Sheet& inProgress, int line) override;
    int sheet(const Sheet& sheet) override;
    int finish() override { return failure_; }

    int sheetsWritten() const { return sheets_; }

    // The text of one sheet as this writer writes it, without the form feed before it.
    static std::string sheetText(const Sheet& sheet);

  private:
    // What comes before a sheet's first line: a form feed after the first sheet, and the label.
    void appendSheetStart();

    ByteSink& sink_;
    std::string label_;
    std::array<std::string, 256> cells_;  // the UTF-8 text of each code
    std::string text_;
    int linesWritten_ = 0;  // of the sheet in progress, by begin()
    int sheets_ = 0;
    int failure_ = 0;
};

}  // namespace brenk::pages
