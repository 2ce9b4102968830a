#include "pages/layout.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/control_bytes.hpp"
#include "base/little_endian.hpp"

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

// Where the run of glyphs from `at` on ends: at the first byte below 32 or the page-start
// byte, or at the end. Eight bytes are looked at in one step: a word's bytes that are below 32,
// or that are 140, have their high bit set in `found` (exactly those, with no borrow from one
// byte into the next).
std::size_t runEnd(std::span<const std::uint8_t> bytes, std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::size_t size = bytes.size();
    while (at + 8 <= size) {
        const std::uint64_t word = base::loadLittle<std::uint64_t>(bytes.data() + at);
        // Below 32: the high bit clear and the low seven bits below 32.
        const std::uint64_t below = ~(((word & kLow7) + (kLow7 - 31 * kOnes)) | word) & kHigh;
        const std::uint64_t t = word ^ (kPageStart * kOnes);  // 0 where the byte is 140
        const std::uint64_t start = ~(((t & kLow7) + kLow7) | t) & kHigh;
        if (const std::uint64_t found = below | start; found != 0)
            return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
        at += 8;
    }
    while (at < size && bytes[at] >= kFirstPrintable && bytes[at] != kPageStart) ++at;
    return at;
}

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
            const std::size_t end = runEnd(bytes, i + 1);
            sheet_.strike(line_, column_, bytes.subspan(i, end - i));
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
