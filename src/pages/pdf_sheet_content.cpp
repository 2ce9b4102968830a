#include "pages/pdf_sheet_content.hpp"

#include <algorithm>

#include "pages/pdf_objects.hpp"

namespace brenk::pages {

namespace {

constexpr std::uint8_t kBlank = 32;

}  // namespace

SheetContent::SheetContent(const TextGrid& grid)
    : grid_(grid), fontSize_(scaled(grid.fontSizePt(), 6)) {
    columnX_.resize(Sheet::kMaxColumns);
    for (int c = 0; c < Sheet::kMaxColumns; ++c)
        columnX_[static_cast<std::size_t>(c)] =
            scaled(grid_.geometry.leftPt + c * grid_.geometry.cellWidthPt, kDecimals);
    gapUnit_ = scaled(grid_.advanceEm * 1000, kDecimals);
}

void SheetContent::setFont(std::int64_t sizeMillionths, bool labelFont) {
    if (sizeMillionths == sizeSet_ && labelFont == labelFontSet_) return;
    sizeSet_ = sizeMillionths;
    labelFontSet_ = labelFont;
    text_ += '/';
    text_ += labelFont ? kLabelFontResource : kFontResource;
    text_ += ' ';
    appendDecimal(text_, sizeMillionths, 6);
    text_ += " Tf\n";
}

void SheetContent::moveTo(std::int64_t x, std::int64_t y) {
    appendDecimal(text_, x - lineX_, kDecimals);
    text_ += ' ';
    appendDecimal(text_, y - lineY_, kDecimals);
    text_ += " Td";
    lineX_ = x;
    lineY_ = y;
}

void SheetContent::show(std::span<const Cell> cells) {
    text_ += "[(";
    int next = cells.front().column;
    for (const Cell& cell : cells) {
        const int gap = cell.column - next;
        if (gap > kLongestBlankGap) {
            text_ += ")";
            appendDecimal(text_, -gap * gapUnit_, kDecimals);
            text_ += "(";
        } else if (gap > 0) {
            text_.append(static_cast<std::size_t>(gap), static_cast<char>(kBlank));
            shown_.set(kBlank);
        }
        const char c = static_cast<char>(cell.code);
        if (c == '(' || c == ')' || c == '\\') text_ += '\\';
        text_ += c;
        shown_.set(cell.code);
        next = cell.column + 1;
    }
    text_ += ")]TJ\n";
}

// One line's overstrikes in column order: the first over each cell in the first show, the
// second in the next, and so on.
void SheetContent::overstrikes(std::span<const Sheet::Overstrike> line, std::int64_t y) {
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

const std::string& SheetContent::of(const Sheet& sheet, std::span<const MarginText> margin) {
    text_.clear();
    text_ += "BT\n";
    lineX_ = 0;
    lineY_ = 0;
    sizeSet_ = 0;
    labelFontSet_ = false;
    setFont(fontSize_);

    // By line and column; those of one cell in the order they were struck.
    const auto struckInOrder = sheet.overstrikes();
    order_.resize(struckInOrder.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const Sheet::Overstrike& x = struckInOrder[a];
        const Sheet::Overstrike& y = struckInOrder[b];
        if (x.line != y.line) return x.line < y.line;
        return x.column != y.column ? x.column < y.column : a < b;
    });
    overstrikes_.clear();
    for (const std::size_t k : order_) overstrikes_.push_back(struckInOrder[k]);
    auto struck = overstrikes_.begin();

    const Geometry& g = grid_.geometry;
    for (int i = 0; i < sheet.lineCount(); ++i) {
        while (struck != overstrikes_.end() && struck->line < i) ++struck;
        const auto line = sheet.line(i);
        if (line.empty()) continue;
        const std::int64_t y =
            scaled(g.heightPt - (g.topPt + i * g.lineHeightPt + grid_.baselinePt), kDecimals);
        cells_.clear();
        for (std::size_t c = 0; c < line.size(); ++c)
            if (line[c] != 0) cells_.push_back({static_cast<int>(c), line[c]});
        moveTo(columnX_[static_cast<std::size_t>(cells_.front().column)], y);
        show(cells_);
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
            text_ += '<';
            for (const char c : text.codes) appendHex(text_, static_cast<std::uint8_t>(c), 2);
            text_ += ">Tj\n";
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
    text_ += "ET\n";
    return text_;
}

}  // namespace brenk::pages
