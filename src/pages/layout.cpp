#include "pages/layout.hpp"

namespace brenk::pages {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr int kTabStop = 8;

}  // namespace

Layout::Layout(int linesPerSheet, SheetConsumer& consumer)
    : sheet_(linesPerSheet), consumer_(consumer), lines_(sheet_.lineCount()) {}

void Layout::endSheet() {
    if (sheet_.hasInk()) {
        failure_ = consumer_.sheet(sheet_);
        sheet_.clear();
    }
    line_ = 0;
}

void Layout::lineFeed() {
    if (++line_ == lines_) endSheet();
}

int Layout::feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        if (failure_ != 0) return failure_;
        if (byte >= 32) {
            if (byte == kPageStart) {
                if (sheet_.hasInk()) endSheet();
                line_ = 0;
            } else {
                sheet_.strike(line_, column_, byte);
            }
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
