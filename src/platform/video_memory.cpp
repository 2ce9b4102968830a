/*
 * Keeps the text cells, cursor and mode that the firmware video calls act on. A mode change resets
 * all of them, and the other calls then work within the width it set. The cursor is clamped when
 * it is placed, so writeCharAttr can start from it without a range check.
 */
#include "platform/video_memory.hpp"

#include <algorithm>

namespace brenk::platform {

void VideoMemory::setMode(std::uint8_t mode) {
    mode_ = mode;
    width_ = (mode == 0 || mode == 1) ? 40 : 80;
    for (auto& row : cells_) row.fill(Cell{32, 7});
    cursorRow_ = 0;
    cursorColumn_ = 0;
    shape_ = mode == 7 ? CursorShape{11, 12} : CursorShape{6, 7};
    ++generation_;
}

void VideoMemory::setCursorShape(std::uint8_t top, std::uint8_t bottom) {
    shape_ = CursorShape{top, bottom};
    ++generation_;
}

void VideoMemory::setCursorPosition(std::uint8_t row, std::uint8_t column) {
    cursorRow_ = std::min<int>(row, kRows - 1);
    cursorColumn_ = std::min<int>(column, width_ - 1);
    ++generation_;
}

void VideoMemory::scrollUp(std::uint8_t lines, std::uint8_t attr, std::uint8_t top,
                           std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
    const int b = std::min<int>(bottom, kRows - 1);
    const int r = std::min<int>(right, width_ - 1);
    if (top > b || left > r) return;
    const int height = b - top + 1;
    // Zero lines, or at least as many as the window is high, clear the whole window: every source
    // row then lies below it.
    const int n = (lines == 0 || lines >= height) ? height : lines;
    for (int row = top; row <= b; ++row) {
        for (int col = left; col <= r; ++col) {
            // Rows are filled from the top down, so each source row is read before it is
            // overwritten. With rows 5 to 10 and n = 2, row 5 takes row 7, and rows 9 and 10
            // become blanks in `attr`.
            const int from = row + n;
            cells_[row][col] = from <= b ? cells_[from][col] : Cell{32, attr};
        }
    }
    ++generation_;
}

// Writes from the cursor but leaves the cursor where it is. A run that passes the right edge goes
// on in the next row, and one that passes the last row is cut off without scrolling: at column 78
// of 80, a count of 4 fills 78, 79, then 0 and 1 below.
void VideoMemory::writeCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) {
    int row = cursorRow_;
    int col = cursorColumn_;
    for (std::uint16_t i = 0; i < count && row < kRows; ++i) {
        cells_[row][col] = Cell{ch, attr};
        if (++col == width_) {
            col = 0;
            ++row;
        }
    }
    ++generation_;
}

std::array<std::uint8_t, kMaxColumns> VideoMemory::rowCodes(int row) const {
    std::array<std::uint8_t, kMaxColumns> out{};
    for (int c = 0; c < kMaxColumns; ++c) out[c] = cells_[row][c].ch;
    return out;
}

}  // namespace brenk::platform
