// The text display: set-up, clearing, the one byte writer at the cursor, and the cursor.
#pragma once

#include <cstdint>

#include "platform/services.hpp"

namespace brenk {
struct Run;
}

namespace brenk::print {

struct CursorPosition {
    std::uint8_t row = 1;     // 1..24
    std::uint8_t column = 1;  // 1..width
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

struct Display {
    std::uint8_t mode = 3;
    std::uint8_t width = 80;
    CursorPosition cursor;
    std::uint8_t charAttribute = 7;
    std::uint8_t blankAttribute = 7;
    platform::CursorShape shape{6, 7};
    bool cursorVisible = false;
};

void initScreen(Run& run);
void clearScreen(Run& run);
void putScreenByte(Run& run, std::uint8_t byte);
void setCursor(Run& run, std::uint8_t row, std::uint8_t column);
CursorPosition cursorPosition(const Run& run);
std::uint8_t screenWidth(const Run& run);
void showCursor(Run& run, bool insertMode);
void hideCursor(Run& run);

}  // namespace brenk::print
