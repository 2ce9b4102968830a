// The text display: set-up, clearing, the one byte writer at the cursor, and the cursor.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/services.hpp"

namespace brenk::io {
struct Context;
}

namespace brenk::io {

// The last row of the text area; row 25 below it is never written but by clearScreen.
inline constexpr std::uint8_t kTextRows = 24;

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
    platform::CursorShape shape{6, 7};  // the plain shape, without the hide bit
    bool cursorVisible = false;
    // Rises each time the text area scrolls up one row, for whoever remembers rows on it.
    std::uint32_t scrolls = 0;
};

// The text mode used for a display found in `found`: 0, 1, 2, 3 and 7 are kept, 4 and 5 become
// 0, 6 becomes 2, and any other mode becomes 3 (80 columns).
std::uint8_t textModeFor(std::uint8_t found);

// Sets the display up once at start-up: the mode, the width, the cursor shape, the cursor
// hidden, then the screen cleared. `beforeClear`, when given, runs just before the closing
// clear (start-up takes over the platform's hooks there).
void initScreen(Context& run, const std::function<void()>& beforeClear = {});
void clearScreen(Context& run);
// Shows the byte at the cursor, or acts on it: 7 bell, 10 and 13 next row, 12 clear the
// screen, 28 right, 29 left; every other byte is shown as its glyph.
void putScreenByte(Context& run, std::uint8_t byte);
// Moves the cursor (row 1..24, column 1..width; values outside are brought inside).
void setCursor(Context& run, std::uint8_t row, std::uint8_t column);
CursorPosition cursorPosition(const Context& run);
std::uint8_t screenWidth(const Context& run);
// Visible, in the plain shape, or from scan line 4 down in insert mode.
void showCursor(Context& run, bool insertMode);
void hideCursor(Context& run);

}  // namespace brenk::io
