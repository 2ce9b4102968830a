/*
 * Keeps a cursor of its own, counted from 1, and carries each change of it over to the platform's
 * video service, which counts from 0. Bytes enter through putScreenByte, which either acts on a
 * control code or draws a glyph and steps right; stepping past the last column or row leads to
 * nextRow, which scrolls when needed. initScreen has to run first, because the other functions
 * rely on the width, attributes and cursor shape it settles.
 */
#include "io/display.hpp"

#include <algorithm>

#include "base/control_bytes.hpp"
#include "io/context.hpp"
#include "io/printer.hpp"
#include "io/sound.hpp"

namespace brenk::io {

namespace {

constexpr std::uint8_t kInsertTopLine = 4;
constexpr std::uint8_t kFunctionKeyRow = 25;

// The firmware's cursor follows every move of the display's own.
void moveFirmwareCursor(Context& run) {
    // Turns row 1, column 1 into the firmware's 0, 0. Code that changes the cursor fields must
    // call this afterwards, or the next glyph lands in the old place.
    const CursorPosition& c = run.display.cursor;
    run.pc.video.setCursorPosition(static_cast<std::uint8_t>(c.row - 1),
                                   static_cast<std::uint8_t>(c.column - 1));
}

// Column 1 of the next row; on the last row of the text area the area scrolls instead and the
// cursor stays on that row.
void nextRow(Context& run) {
    Display& d = run.display;
    d.cursor.column = 1;
    if (d.cursor.row < kTextRows) {
        ++d.cursor.row;
        moveFirmwareCursor(run);
        return;
    }
    // The window covers rows 0 to 23 of the firmware, so row 25 stays in place while the text
    // moves.
    run.pc.video.scrollUp(1, d.blankAttribute, 0, 0, kTextRows - 1,
                          static_cast<std::uint8_t>(d.width - 1));
    moveFirmwareCursor(run);
    // Counted so that code remembering a row can tell that its text has moved up.
    ++d.scrolls;
}

void cursorRight(Context& run) {
    Display& d = run.display;
    // The wrap comes as soon as the last column is filled, so a glyph in the last column of row 24
    // scrolls the area at once.
    if (d.cursor.column < d.width) {
        ++d.cursor.column;
        moveFirmwareCursor(run);
    } else {
        nextRow(run);
    }
}

void cursorLeft(Context& run) {
    Display& d = run.display;
    if (d.cursor.column > 1) {
        // Stepping left from column 1 of row 5 on an 80-column display leads to row 4, column 80.
        // At row 1, column 1 nothing moves.
        --d.cursor.column;
    } else if (d.cursor.row > 1) {
        --d.cursor.row;
        d.cursor.column = d.width;
    } else {
        return;
    }
    moveFirmwareCursor(run);
}

}  // namespace

std::uint8_t textModeFor(std::uint8_t found) {
    switch (found) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 7:
            return found;
        case 4:
        case 5:
            return 0;
        case 6:
            return 2;
        default:
            return 3;
    }
}

void initScreen(Context& run, const std::function<void()>& beforeClear) {
    Display& d = run.display;
    platform::VideoService& video = run.pc.video;
    d.mode = textModeFor(video.getMode());
    video.setMode(d.mode);
    d.width = (d.mode == 0 || d.mode == 1) ? 40 : 80;
    // Must be set before hideCursor below, which builds the hidden shape from it.
    d.shape = d.mode == 7 ? platform::CursorShape{11, 12} : platform::CursorShape{6, 7};
    d.charAttribute = 7;
    d.blankAttribute = 7;
    hideCursor(run);
    if (beforeClear) beforeClear();
    clearScreen(run);
}

void clearScreen(Context& run) {
    Display& d = run.display;
    platform::VideoService& video = run.pc.video;
    const auto lastColumn = static_cast<std::uint8_t>(d.width - 1);
    video.scrollUp(0, d.blankAttribute, 0, 0, platform::kRows - 1, lastColumn);
    // The function-key line stays off: character 0 across row 25.
    video.setCursorPosition(kFunctionKeyRow - 1, 0);
    video.writeCharAttr(0, d.blankAttribute, d.width);
    // Comes last because the firmware cursor was just sent to row 25 behind the back of the
    // display's own cursor; this brings both to the top left.
    setCursor(run, 1, 1);
}

void putScreenByte(Context& run, std::uint8_t byte) {
    // A printer failure shows before anything else does.
    if (run.printers.unflushed && !run.ending) printerSync(run);

    switch (byte) {
        case base::kBell:
            bellSound(run);
            return;
        case base::kLineFeed:
        // Each of the two codes moves down a row by itself, so 13 followed by 10 moves two rows.
        case base::kCarriageReturn:
            nextRow(run);
            return;
        case base::kFormFeed:
            clearScreen(run);
            return;
        case base::kCursorRight:
            cursorRight(run);
            return;
        case base::kCursorLeft:
            cursorLeft(run);
            return;
        default:
            // The write leaves the cursor where it is, so cursorRight has to advance it.
            run.pc.video.writeCharAttr(byte, run.display.charAttribute, 1);
            cursorRight(run);
            return;
    }
}

void setCursor(Context& run, std::uint8_t row, std::uint8_t column) {
    Display& d = run.display;
    // Row 0 becomes 1 and row 25 becomes 24, which keeps the function-key row out of reach.
    d.cursor.row = std::clamp<std::uint8_t>(row, 1, kTextRows);
    d.cursor.column = std::clamp<std::uint8_t>(column, 1, d.width);
    moveFirmwareCursor(run);
}

CursorPosition cursorPosition(const Context& run) {
    return run.display.cursor;
}

std::uint8_t screenWidth(const Context& run) {
    return run.display.width;
}

void showCursor(Context& run, bool insertMode) {
    Display& d = run.display;
    const std::uint8_t top = insertMode ? kInsertTopLine : d.shape.top;
    run.pc.video.setCursorShape(top, d.shape.bottom);
    d.cursorVisible = true;
}

void hideCursor(Context& run) {
    Display& d = run.display;
    // The hide bit goes into the call and not into the stored shape, so showCursor can restore the
    // plain one.
    run.pc.video.setCursorShape(
        static_cast<std::uint8_t>(d.shape.top | platform::CursorShape::kHideBit), d.shape.bottom);
    d.cursorVisible = false;
}

}  // namespace brenk::io
