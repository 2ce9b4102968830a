#include "pages/text_writer.hpp"

#include <utility>

#include "base/cp437.hpp"

namespace brenk::pages {

namespace {

using CellTexts = std::array<std::string, 256>;

// The UTF-8 form of every code, an empty cell (0) and the blanks as a space.
CellTexts makeCellTexts() {
    CellTexts text;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        if (Sheet::isBlank(c))
            text[c] = " ";
        else
            base::appendUtf8(text[c], base::cp437ToUnicode(c));
    }
    return text;
}

void appendSheet(std::string& out, const Sheet& sheet, const CellTexts& cells) {
    int lastLine = sheet.lineCount() - 1;
    while (lastLine >= 0 && sheet.line(lastLine).empty()) --lastLine;
    for (int i = 0; i <= lastLine; ++i) {
        // A line ends at its last printed cell, so it has no trailing blanks.
        for (const std::uint8_t code : sheet.line(i)) out += cells[code];
        out += '\n';
    }
}

}  // namespace

// The columns of a text sheet's label line: the printer's line.
constexpr std::size_t kLabelColumns = 80;

TextWriter::TextWriter(ByteSink& sink, std::string label)
    : sink_(sink), label_(std::move(label)), cells_(makeCellTexts()) {}

std::string TextWriter::sheetText(const Sheet& sheet) {
    std::string out;
    appendSheet(out, sheet, makeCellTexts());
    return out;
}

int TextWriter::sheet(const Sheet& sheet) {
    if (failure_ != 0) return failure_;
    text_.clear();
    if (sheets_ > 0) text_ += '\f';
    if (!label_.empty()) {
        // The label, then the page number ending in the last column (a blank between them).
        const std::string number = pageNumberText(sheets_ + 1);
        for (const char c : label_) text_ += cells_[static_cast<std::uint8_t>(c)];
        const std::size_t used = label_.size() + number.size();
        text_.append(used < kLabelColumns ? kLabelColumns - used : 1, ' ');
        text_ += number + "\n\n";
    }
    appendSheet(text_, sheet, cells_);
    failure_ = sink_.write({reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()});
    if (failure_ == 0) ++sheets_;
    return failure_;
}

}  // namespace brenk::pages
