// The picture of the display a terminal is to show, and the bytes that turn one picture into
// the next: a pure function of the two frames and the terminal's capabilities.
#pragma once

#include <array>
#include <string>

#include "host/linux/terminal/terminfo_caps.hpp"
#include "platform/services.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {

// SGR 0: the terminal's plain colours.
inline constexpr const char* kPlainPen = "\x1b[0m";

// The terminal's size in cells.
struct ViewSize {
    int rows = kRows;
    int columns = kMaxColumns;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// One picture of the display as the terminal is to show it. A terminal smaller than the display
// shows the part of it from (top, left) on, the view.
struct Frame {
    int width = kMaxColumns;  // the display's columns, 40 or 80
    ViewSize view;            // what the terminal can show; the rest is clipped
    int top = 0;              // the display row at the terminal's first row
    int left = 0;             // the display column at the terminal's first column
    std::array<std::array<Cell, kMaxColumns>, kRows> cells{};
    int cursorRow = 0;  // from 0
    int cursorColumn = 0;
    bool cursorVisible = false;
    bool blockCursor = false;  // insert mode: the cursor reaches up to scan line 4 or higher

    static Frame capture(const VideoMemory& video, ViewSize view);
    // A blank display (blanks, attribute 7), as after erasing the terminal.
    static Frame blank(int width, ViewSize view);
};

// Whether a cell lies in the part of the display the terminal shows.
bool inView(const Frame& f, int row, int column);
// Whether the terminal is too small to show the whole display (but its always empty last row).
bool smallerThanDisplay(const Frame& f);
// The frame with its view moved as little as possible so that the display's cursor is in it,
// starting from the view of `last` (a terminal as large as the display always shows it all).
void followCursor(Frame& next, const Frame& last);
// Whether a cell looks like a blank of the plain colours (code 0 shows as a blank).
bool blankLook(const Cell& c);

// The UTF-8 text each character code is drawn as (code 0 as a blank).
using GlyphTable = std::array<std::string, 256>;
const GlyphTable& cp437Glyphs();

// The bytes that turn a terminal showing `last` into one showing `next`. With `full`, or when
// the view moved, the terminal is erased and everything is drawn (start, resume, window
// change). The pen is left plain and the terminal cursor at the display's cursor.
std::string frameDiff(const Frame& last, const Frame& next, bool full,
                      const TerminalCaps& caps = TerminalCaps::ecma48(),
                      const GlyphTable& glyphs = cp437Glyphs());

// The cursor visible in the terminal's own shape.
std::string plainCursorBytes(const TerminalCaps& caps);

// The bytes that show `line` (UTF-8 text of one line, without control characters) on the
// terminal row below the display, or on the terminal's last row where there is none below it,
// cut to the terminal's width; the pen is left plain and the cursor where `frame` has it. The
// line stays until the terminal is drawn afresh.
std::string lineBelowBytes(const Frame& frame, const std::string& line,
                           const TerminalCaps& caps = TerminalCaps::ecma48());

// The bytes that end the picture: plain pen, the cursor at column 1 of the row where the next
// program's output belongs (the display's cursor row when the cursor stands in column 1, else
// the row below it; scrolling the terminal when that row lies below it), cursor visible with
// its plain shape.
std::string leaveBytes(const Frame& frame, const TerminalCaps& caps);

}  // namespace brenk::platform::host
