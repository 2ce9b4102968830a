#include "pages/sheet.hpp"

namespace brenk::pages {

Sheet::Sheet(int lines) : lines_(static_cast<std::size_t>(lines > 0 ? lines : 1)) {}

void Sheet::strike(int line, int column, std::uint8_t code) {
    if (isBlank(code) || line < 0 || line >= lineCount() || column < 0 || column >= kMaxColumns)
        return;
    auto& cells = lines_[static_cast<std::size_t>(line)];
    const auto at = static_cast<std::size_t>(column);
    if (cells.size() <= at) cells.resize(at + 1, 0);
    hasInk_ = true;
    if (cells[at] == 0) {
        cells[at] = code;
        return;
    }
    if (cells[at] == code || overstrikes_.size() >= kMaxOverstrikes) return;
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

}  // namespace brenk::pages
