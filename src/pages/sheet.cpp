#include "pages/sheet.hpp"

#include <algorithm>

namespace brenk::pages {

Sheet::Sheet(int lines) : lines_(static_cast<std::size_t>(lines > 0 ? lines : 1)) {}

void Sheet::strike(int line, int column, std::span<const std::uint8_t> codes) {
    if (line < 0 || line >= lineCount() || column < 0 || column >= kMaxColumns) return;
    const std::size_t n = std::min(codes.size(), static_cast<std::size_t>(kMaxColumns - column));
    // Trailing blanks put no ink on the line, so they do not lengthen it.
    std::size_t end = n;
    while (end > 0 && isBlank(codes[end - 1])) --end;
    if (end == 0) return;
    auto& cells = lines_[static_cast<std::size_t>(line)];
    const auto first = static_cast<std::size_t>(column);
    // The cells from the line's end on are empty: each takes its code as it is (a blank none).
    const std::size_t fresh = cells.size() > first ? std::min(cells.size() - first, end) : 0;
    if (cells.size() < first + end) cells.resize(first + end, 0);
    hasInk_ = true;
    std::uint8_t* cell = cells.data() + first;
    // (0 stays 0 too: a blank leaves an empty cell empty.) A loop the compiler makes wide.
    for (std::size_t i = fresh; i < end; ++i) {
        const std::uint8_t code = codes[i];
        cell[i] = code == base::kBlank || code == base::kNoBreakSpace ? 0 : code;
    }
    for (std::size_t i = 0; i < fresh; ++i) {
        const std::uint8_t code = codes[i];
        if (isBlank(code)) continue;
        if (cell[i] == 0)
            cell[i] = code;
        else if (cell[i] != code)
            overstrike(line, column + static_cast<int>(i), code);
    }
}

void Sheet::overstrike(int line, int column, std::uint8_t code) {
    if (overstrikes_.size() >= kMaxOverstrikes) return;
    const std::uint64_t key =
        (static_cast<std::uint64_t>(line) << 24) | (static_cast<std::uint64_t>(column) << 8) | code;
    if (struckTwice_.insert(key).second) overstrikes_.push_back({line, column, code});
}

void Sheet::clear() {
    for (auto& cells : lines_) cells.clear();
    overstrikes_.clear();
    struckTwice_.clear();
    hasInk_ = false;
}

std::string pageNumberText(int page) {
    return "Page " + std::to_string(page);
}

}  // namespace brenk::pages
