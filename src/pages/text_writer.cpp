#include "pages/text_writer.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/cp437.hpp"
#include "pages/paper.hpp"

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

// Lines first..last of the sheet, each ended by LF; a line ends at its last printed cell, so it
// has no trailing blanks.
void appendLines(std::string& out, const Sheet& sheet, int first, int last,
                 const CellTexts& cells) {
    for (int i = first; i <= last; ++i) {
        for (const std::uint8_t code : sheet.line(i)) out += cells[code];
        out += '\n';
    }
}

// The last line from `first` on, below `end`, that holds text; first - 1 for none.
int lastPrinted(const Sheet& sheet, int first, int end) {
    int last = end - 1;
    while (last >= first && sheet.line(last).empty()) --last;
    return last;
}

void appendSheet(std::string& out, const Sheet& sheet, const CellTexts& cells) {
    appendLines(out, sheet, 0, lastPrinted(sheet, 0, sheet.lineCount()), cells);
}

}  // namespace

constexpr auto kLabelColumns = static_cast<std::size_t>(kSheetColumns);

TextWriter::TextWriter(ByteSink& sink, std::string label)
    : sink_(sink), label_(std::move(label)), cells_(makeCellTexts()) {}

std::string TextWriter::sheetText(const Sheet& sheet) {
    std::string out;
    appendSheet(out, sheet, makeCellTexts());
    return out;
}

void TextWriter::appendSheetStart() {
    if (sheets_ > 0) text_ += '\f';
    if (label_.empty()) return;
    // The label, then the page number ending in the last column (a blank between them).
    const std::string number = pageNumberText(sheets_ + 1);
    text_ += label_;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < label_.size(); ++characters) {
        const std::optional<base::Utf8Character> c = base::decodeUtf8(label_, at);
        at += c ? c->length : 1;
    }
    const std::size_t used = characters + number.size();
    text_.append(used < kLabelColumns ? kLabelColumns - used : 1, ' ');
    text_ += number + "\n\n";
}

int TextWriter::begin(const Sheet& inProgress, int line) {
    if (failure_ != 0) return failure_;
    const int last = lastPrinted(inProgress, linesWritten_, std::min(line, inProgress.lineCount()));
    if (last < linesWritten_) return 0;
    text_.clear();
    if (linesWritten_ == 0) appendSheetStart();
    appendLines(text_, inProgress, linesWritten_, last, cells_);
    linesWritten_ = last + 1;
    failure_ = sink_.write({reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()});
    return failure_;
}

int TextWriter::sheet(const Sheet& sheet) {
    if (failure_ != 0) return failure_;
    text_.clear();
    if (linesWritten_ == 0) appendSheetStart();
    appendLines(text_, sheet, linesWritten_, lastPrinted(sheet, linesWritten_, sheet.lineCount()),
                cells_);
    linesWritten_ = 0;
    failure_ = sink_.write({reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()});
    if (failure_ == 0) ++sheets_;
    return failure_;
}

}  // namespace brenk::pages
