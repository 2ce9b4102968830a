/*
 * Turns printer bytes into struck cells on a single reused sheet, and passes that sheet on when it
 * ends with ink on it. The stream may be cut into pieces anywhere, because the print position, the
 * sheet and the first failure stay in members between calls to feed(). Call finish() after the
 * last piece, or a partly filled sheet stays behind.
 */
#include "pages/layout.hpp"

#include <algorithm>

#include "base/control_bytes.hpp"

namespace brenk::pages {

namespace {

using base::kBackspace;
using base::kCarriageReturn;
using base::kFirstPrintable;
using base::kFormFeed;
using base::kLineFeed;
using base::kPageStart;
using base::kTab;

constexpr int kTabStop = 8;

}  // namespace

// lines_ is read from sheet_, so sheet_ must stay declared before it in the class.
Layout::Layout(int linesPerSheet, SheetConsumer& consumer)
    : sheet_(linesPerSheet), consumer_(consumer), lines_(sheet_.lineCount()) {}

void Layout::endSheet() {
    if (sheet_.hasInk()) {
        // A failure stored here ends the loop in feed() before its next byte.
        failure_ = consumer_.sheet(sheet_);
        sheet_.clear();
    }
    line_ = 0;
}

void Layout::lineFeed() {
    if (++line_ == lines_) endSheet();
}

int Layout::feed(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size && failure_ == 0;) {
        const std::uint8_t byte = bytes[i];
        if (byte >= kFirstPrintable && byte != kPageStart) {
            // A run of glyphs, struck in one step.
            std::size_t end = i + 1;
            while (end < size && bytes[end] >= kFirstPrintable && bytes[end] != kPageStart) ++end;
            sheet_.strike(line_, column_, bytes.subspan(i, end - i));
            // Added as size_t and capped before the cast, so a very long run cannot overflow the
            // int column.
            column_ = static_cast<int>(std::min<std::size_t>(
                static_cast<std::size_t>(column_) + (end - i), Sheet::kMaxColumns));
            i = end;
            continue;
        }
        ++i;
        if (byte == kPageStart) {
            if (sheet_.hasInk()) endSheet();
            line_ = 0;
            advance();
            continue;
        }
        switch (byte) {
            case kCarriageReturn:
                column_ = 0;
                break;
            case kLineFeed:
                lineFeed();
                break;
            case kBackspace:
                if (column_ > 0) --column_;
                break;
            case kTab:
                // Integer division drops to the stop at or before the column: 10 becomes 8, then
                // 16, and a column already at 8 also goes to 16.
                column_ = column_ / kTabStop * kTabStop + kTabStop;
                if (column_ > Sheet::kMaxColumns) column_ = Sheet::kMaxColumns;
                break;
            case kFormFeed:
                endSheet();
                break;
            default:
                break;
        }
    }
    return failure_;
}

int Layout::finish() {
    if (failure_ == 0) endSheet();
    return failure_;
}

}  // namespace brenk::pages
