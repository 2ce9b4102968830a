#include "pages/pdf_sheet_content.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pages/pdf_objects.hpp"

namespace brenk::pages {

namespace {

constexpr std::uint8_t kBlank = 32;
// The most a printed line's show can take: every cell escaped, the displacements of its gaps,
// the move before it and the brackets.
constexpr std::size_t kLineRoom = 2 * Sheet::kMaxColumns + 128;

// A position in thousandths of a point as PDF's number syntax writes it, without trailing zeros
// (appendDecimal's text for 3 decimals): "-21.33", "746", "0.007".
char* putThousandths(char* out, std::int64_t value) {
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    std::uint64_t whole = static_cast<std::uint64_t>(value) / 1000;
    const auto fraction = static_cast<unsigned>(static_cast<std::uint64_t>(value) % 1000);
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (n > 0) *out++ = digits[--n];
    if (fraction != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + fraction / 100);
        const unsigned rest = fraction % 100;
        if (rest != 0) {
            *out++ = static_cast<char>('0' + rest / 10);
            if (rest % 10 != 0) *out++ = static_cast<char>('0' + rest % 10);
        }
    }
    return out;
}

// Copies a text to `out`; the end of the copy.
char* put(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

}  // namespace

SheetContent::SheetContent(const TextGrid& grid)
    : grid_(grid), fontSize_(scaled(grid.fontSizePt(), 6)) {
    columnX_.resize(Sheet::kMaxColumns);
    for (int c = 0; c < Sheet::kMaxColumns; ++c)
        columnX_[static_cast<std::size_t>(c)] =
            scaled(grid_.geometry.leftPt + c * grid_.geometry.cellWidthPt, kDecimals);
    const std::int64_t gapUnit = scaled(grid_.advanceEm * 1000, kDecimals);
    gapText_.resize(Sheet::kMaxColumns + 1);
    for (int gap = kLongestBlankGap + 1; gap <= Sheet::kMaxColumns; ++gap) {
        std::string& text = gapText_[static_cast<std::size_t>(gap)];
        text = ")";
        appendDecimal(text, -gap * gapUnit, kDecimals);
        text += "(";
    }
    room_ = std::size_t{64} * 1024;
    text_.reset(new char[room_]);
}

const std::bitset<256>& SheetContent::codesShown() const {
    for (std::size_t c = 0; c < shown_.size(); ++c) shownSet_[c] = shown_[c] != 0;
    return shownSet_;
}

char* SheetContent::room(std::size_t bytes) {
    if (length_ + bytes > room_) {
        const std::size_t more = 2 * (length_ + bytes);
        std::unique_ptr<char[]> text(new char[more]);
        std::memcpy(text.get(), text_.get(), length_);
        text_ = std::move(text);
        room_ = more;
    }
    return text_.get() + length_;
}

void SheetContent::append(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    length_ += text.size();
}

void SheetContent::setFont(std::int64_t sizeMillionths, bool labelFont) {
    if (sizeMillionths == sizeSet_ && labelFont == labelFontSet_) return;
    sizeSet_ = sizeMillionths;
    labelFontSet_ = labelFont;
    std::string text = "/";
    text += labelFont ? kLabelFontResource : kFontResource;
    text += ' ';
    appendDecimal(text, sizeMillionths, 6);
    text += " Tf\n";
    append(text);
}

void SheetContent::moveTo(std::int64_t x, std::int64_t y) {
    char* out = room(64);
    char* const start = out;
    out = putThousandths(out, x - lineX_);
    *out++ = ' ';
    out = putThousandths(out, y - lineY_);
    out = put(out, " Td");
    length_ += static_cast<std::size_t>(out - start);
    lineX_ = x;
    lineY_ = y;
}

void SheetContent::showLine(std::span<const std::uint8_t> cells) {
    char* out = room(kLineRoom);
    char* const start = out;
    *out++ = '[';
    *out++ = '(';
    const std::uint8_t* cell = cells.data();
    const std::uint8_t* const end = cell + cells.size();
    while (cell != end) {
        const std::uint8_t code = *cell;
        if (code == 0) {
            // A gap: the line ends with a printed cell, so one comes after it.
            const std::uint8_t* next = cell + 1;
            while (*next == 0) ++next;
            const auto gap = static_cast<std::size_t>(next - cell);
            if (gap > static_cast<std::size_t>(kLongestBlankGap)) {
                const std::string& text = gapText_[gap];
                out = put(out, text);
            } else {
                std::memset(out, kBlank, gap);
                out += gap;
                shown_[kBlank] = 1;
            }
            cell = next;
            continue;
        }
        if (code == '(' || code == ')' || code == '\\') *out++ = '\\';
        *out++ = static_cast<char>(code);
        shown_[code] = 1;
        ++cell;
    }
    out = put(out, ")]TJ\n");
    length_ += static_cast<std::size_t>(out - start);
}

void SheetContent::show(std::span<const Cell> cells) {
    append("[(");
    int next = cells.front().column;
    for (const Cell& cell : cells) {
        const int gap = cell.column - next;
        if (gap > kLongestBlankGap) {
            append(gapText_[static_cast<std::size_t>(gap)]);
        } else if (gap > 0) {
            std::memset(room(static_cast<std::size_t>(gap)), kBlank, static_cast<std::size_t>(gap));
            length_ += static_cast<std::size_t>(gap);
            shown_[kBlank] = 1;
        }
        char* out = room(2);
        char* const start = out;
        if (cell.code == '(' || cell.code == ')' || cell.code == '\\') *out++ = '\\';
        *out++ = static_cast<char>(cell.code);
        length_ += static_cast<std::size_t>(out - start);
        shown_[cell.code] = 1;
        next = cell.column + 1;
    }
    append(")]TJ\n");
}

// One line's overstrikes in column order: the first over each cell in the first show, the
// second in the next, and so on.
void SheetContent::overstrikes(std::span<const Sheet::Overstrike> line, std::int64_t y) {
    // If column 4 is struck with A then B and column 9 with C, pass 0 shows A and C, pass 1 shows
    // B, and pass 2 finds nothing and ends.
    for (std::size_t pass = 0;; ++pass) {
        cells_.clear();
        for (std::size_t i = 0; i < line.size();) {
            std::size_t end = i;
            while (end < line.size() && line[end].column == line[i].column) ++end;
            if (end - i > pass) cells_.push_back({line[i].column, line[i + pass].code});
            i = end;
        }
        if (cells_.empty()) return;
        moveTo(columnX_[static_cast<std::size_t>(cells_.front().column)], y);
        show(cells_);
    }
}

std::string_view SheetContent::of(const Sheet& sheet, std::span<const MarginText> margin) {
    length_ = 0;
    append("BT\n");
    lineX_ = 0;
    lineY_ = 0;
    sizeSet_ = 0;
    labelFontSet_ = false;
    setFont(fontSize_);

    const Geometry& g = grid_.geometry;
    if (baselineY_.size() < static_cast<std::size_t>(sheet.lineCount())) {
        baselineY_.resize(static_cast<std::size_t>(sheet.lineCount()));
        for (std::size_t i = 0; i < baselineY_.size(); ++i)
            baselineY_[i] = scaled(
                g.heightPt - (g.topPt + static_cast<double>(i) * g.lineHeightPt + grid_.baselinePt),
                kDecimals);
    }

    // By line and column; those of one cell in the order they were struck.
    const auto struckInOrder = sheet.overstrikes();
    overstrikes_.clear();
    if (!struckInOrder.empty()) {
        order_.resize(struckInOrder.size());
        for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            const Sheet::Overstrike& x = struckInOrder[a];
            const Sheet::Overstrike& y = struckInOrder[b];
            if (x.line != y.line) return x.line < y.line;
            return x.column != y.column ? x.column < y.column : a < b;
        });
        for (const std::size_t k : order_) overstrikes_.push_back(struckInOrder[k]);
    }
    auto struck = overstrikes_.begin();

    for (int i = 0; i < sheet.lineCount(); ++i) {
        const auto line = sheet.line(i);
        if (line.empty()) continue;
        const std::int64_t y = baselineY_[static_cast<std::size_t>(i)];
        std::size_t first = 0;
        while (line[first] == 0) ++first;
        moveTo(columnX_[first], y);
        showLine(line.subspan(first));
        if (struck == overstrikes_.end()) continue;
        while (struck != overstrikes_.end() && struck->line < i) ++struck;
        auto last = struck;
        while (last != overstrikes_.end() && last->line == i) ++last;
        if (last != struck) overstrikes({&*struck, static_cast<std::size_t>(last - struck)}, y);
        struck = last;
    }
    for (const MarginText& text : margin) {
        if (text.labelFont) {
            if (text.codes.empty()) continue;
            setFont(scaled(text.sizePt, 6), true);
            moveTo(scaled(text.xPt, kDecimals), scaled(g.heightPt - text.baselinePt, kDecimals));
            std::string hex = "<";
            for (const char c : text.codes) appendHex(hex, static_cast<std::uint8_t>(c), 2);
            hex += ">Tj\n";
            append(hex);
            continue;
        }
        cells_.clear();
        for (std::size_t c = 0; c < text.codes.size(); ++c) {
            const auto code = static_cast<std::uint8_t>(text.codes[c]);
            if (!Sheet::isBlank(code)) cells_.push_back({static_cast<int>(c), code});
        }
        if (cells_.empty()) continue;
        setFont(scaled(text.sizePt, 6));
        const double x = text.xPt + cells_.front().column * grid_.advanceEm * text.sizePt;
        moveTo(scaled(x, kDecimals), scaled(g.heightPt - text.baselinePt, kDecimals));
        show(cells_);
    }
    append("ET\n");
    return {text_.get(), length_};
}

}  // namespace brenk::pages
