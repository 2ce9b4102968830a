// Mirrors video memory to the user's terminal, like a monitor on the PC: the 25 rows at the
// terminal's top-left on its normal screen (the content stays after the run), code page 437
// glyphs as their Unicode characters, attribute 7 as the terminal's plain colours, and the
// cursor's position, visibility and shape. Only what changed since the last frame is drawn,
// in one write per refresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/linux/monitor.hpp"
#include "platform/services.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {

// What varies between terminals, read from terminfo; the rest is plain ECMA-48 (cursor
// position when terminfo has none, SGR, erase in display).
struct TerminalCaps {
    std::string cursorAddress;                  // cup; empty: ESC [ row ; col H
    std::string cursorInvisible = "\x1b[?25l";  // civis
    std::string cursorNormal = "\x1b[?25h";     // cnorm
    std::string cursorStyle;                    // Ss (DECSCUSR with one parameter); empty: none
    // am without xenl: writing the bottom-right cell scrolls the terminal, so it is left out.
    bool lastCellScrolls = false;

    // An xterm-like terminal that also sets the cursor style (what the tests feed into a
    // terminal emulator).
    static TerminalCaps ecma48();
    // The terminal named by TERM, for output on fd; ecma48() without the cursor style when
    // terminfo does not know it.
    static TerminalCaps fromTerminfo(int fd);
};

// The terminal's size in cells.
struct ViewSize {
    int rows = kRows;
    int columns = kMaxColumns;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// One picture of the display as the terminal is to show it.
struct Frame {
    int width = kMaxColumns;  // the display's columns, 40 or 80
    ViewSize view;            // what the terminal can show; the rest is clipped
    std::array<std::array<Cell, kMaxColumns>, kRows> cells{};
    int cursorRow = 0;  // from 0
    int cursorColumn = 0;
    bool cursorVisible = false;
    bool blockCursor = false;  // insert mode: the cursor reaches up to scan line 4 or higher

    static Frame capture(const VideoMemory& video, ViewSize view);
    // A blank display (blanks, attribute 7), as after erasing the terminal.
    static Frame blank(int width, ViewSize view);
};

// The UTF-8 text each character code is drawn as (code 0 as a blank).
using GlyphTable = std::array<std::string, 256>;
const GlyphTable& cp437Glyphs();

// The bytes that turn a terminal showing `last` into one showing `next`. With `full` the
// terminal is erased and everything is drawn (start, resume, window change). The pen is left
// plain and the terminal cursor at the display's cursor.
std::string frameDiff(const Frame& last, const Frame& next, bool full,
                      const TerminalCaps& caps = TerminalCaps::ecma48(),
                      const GlyphTable& glyphs = cp437Glyphs());

// The bytes that end the picture: plain pen, the cursor at column 1 of the row where the next
// program's output belongs (the display's cursor row when the cursor stands in column 1, else
// the row below it; scrolling the terminal when that row lies below it), cursor visible with
// its plain shape.
std::string leaveBytes(const Frame& frame, const TerminalCaps& caps);

class TerminalRenderer final : public Monitor {
  public:
    using SizeSource = std::function<ViewSize()>;

    // Draws on fd (standard output, a terminal), with the capabilities of TERM and the size the
    // terminal reports.
    TerminalRenderer(const VideoMemory& video, int fd);
    TerminalRenderer(const VideoMemory& video, int fd, TerminalCaps caps, SizeSource size);
    ~TerminalRenderer() override;
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;

    void refresh() override;
    void repaint() override;
    const char* finish() override;
    void suspend() override;

    // Bytes written to the terminal so far.
    std::size_t bytesWritten() const { return bytesWritten_; }

  private:
    void draw(const std::string& bytes);
    void noteClipping(const Frame& frame);

    const VideoMemory& video_;
    int fd_;
    TerminalCaps caps_;
    SizeSource size_;
    ViewSize view_;
    Frame last_;
    bool needFull_ = true;
    bool drawnOnce_ = false;
    bool broken_ = false;  // the terminal stopped taking output
    bool finished_ = false;
    std::uint64_t lastGeneration_ = 0;
    std::size_t bytesWritten_ = 0;
    std::string note_;
};

// The size the terminal on fd reports; the display's own size when it reports none.
ViewSize terminalSize(int fd);

}  // namespace brenk::platform::host
