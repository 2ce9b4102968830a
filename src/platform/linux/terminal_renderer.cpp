#include "platform/linux/terminal_renderer.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/cp437.hpp"
#include "platform/linux/terminal.hpp"

// terminfo names its capabilities as macros (columns, lines, ...); only its functions are used.
#include <term.h>
#undef columns
#undef lines

namespace brenk::platform::host {

namespace {

constexpr const char* kPlainPen = "\x1b[0m";
constexpr const char* kEraseDisplay = "\x1b[2J";
// Runs of unchanged cells shorter than this are written again rather than jumped over: a
// cursor move costs about as much.
constexpr int kJoinGap = 5;
// DECSCUSR parameters: the terminal's own default shape, and a steady block.
constexpr int kStyleDefault = 0;
constexpr int kStyleBlock = 2;

std::string capString(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

std::string withParams(const std::string& capability, int a, int b) {
    return tiparm(capability.c_str(), a, b);
}

std::string withParam(const std::string& capability, int a) {
    return tiparm(capability.c_str(), a);
}

// Code 0 shows as a blank; so compare what is seen.
Cell looks(const Cell& c) {
    return Cell{c.ch == 0 ? std::uint8_t{32} : c.ch, c.attr};
}

bool blankLook(const Cell& c) {
    return looks(c) == Cell{32, 7};
}

// The PC's colour order (blue = 1, red = 4) in the terminal's (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string penFor(std::uint8_t attr) {
    if (attr == 7) return kPlainPen;
    std::string s = "\x1b[0;3";
    s += static_cast<char>('0' + kAnsiColour[attr & 7]);
    s += ";4";
    s += static_cast<char>('0' + kAnsiColour[(attr >> 4) & 7]);
    if ((attr & 0x08) != 0) s += ";1";
    if ((attr & 0x80) != 0) s += ";5";
    s += 'm';
    return s;
}

// Writes bytes while keeping track of where the terminal's cursor is and what its pen is.
class Painter {
  public:
    Painter(std::string& out, const TerminalCaps& caps, ViewSize view, bool cursorKnown, int row,
            int column)
        : out_(out), caps_(caps), view_(view), known_(cursorKnown), row_(row), col_(column) {}

    void moveTo(int row, int column) {
        if (known_ && row == row_ && column == col_) return;
        if (known_ && row == row_ && column == 0) {
            out_ += '\r';
        } else if (known_ && row == row_ && column == col_ - 1) {
            out_ += '\b';
        } else if (caps_.cursorAddress.empty()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
            out_ += buf;
        } else {
            out_ += withParams(caps_.cursorAddress, row, column);
        }
        known_ = true;
        row_ = row;
        col_ = column;
    }

    void put(int row, int column, const Cell& cell, const GlyphTable& glyphs) {
        moveTo(row, column);
        if (cell.attr != pen_) {
            out_ += penFor(cell.attr);
            pen_ = cell.attr;
        }
        out_ += glyphs[cell.ch];
        // In the last column the terminal holds its cursor there with a wrap pending; where it
        // goes next differs between terminals, so it counts as unknown.
        if (column + 1 >= view_.columns) {
            known_ = false;
        } else {
            ++col_;
        }
    }

    void plainPen() {
        if (pen_ != 7) {
            out_ += kPlainPen;
            pen_ = 7;
        }
    }

  private:
    std::string& out_;
    const TerminalCaps& caps_;
    ViewSize view_;
    bool known_;
    int row_;
    int col_;
    std::uint8_t pen_ = 7;
};

bool inView(const Frame& f, int row, int column) {
    return row < f.view.rows && column < f.view.columns && column < f.width;
}

bool shownCursor(const Frame& f) {
    return f.cursorVisible && inView(f, f.cursorRow, f.cursorColumn);
}

void writeAll(int fd, const std::string& bytes, bool& broken, std::size_t& counter) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A non-blocking terminal may be full for a moment: wait up to a second for room. A
            // timeout falls through and ends output for good, since draw() writes nothing once
            // broken is set.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd pfd{fd, POLLOUT, 0};
                if (::poll(&pfd, 1, 1000) > 0) continue;
            }
            broken = true;  // the terminal has gone; the run goes on without a picture
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        counter += static_cast<std::size_t>(n);
    }
}

}  // namespace

TerminalCaps TerminalCaps::ecma48() {
    TerminalCaps caps;
    caps.cursorStyle = "\x1b[%p1%d q";
    return caps;
}

TerminalCaps TerminalCaps::fromTerminfo(int fd) {
    TerminalCaps caps;
    int status = 0;
    if (setupterm(nullptr, fd, &status) != 0) return caps;
    caps.cursorAddress = capString("cup");
    if (std::string s = capString("civis"); !s.empty()) caps.cursorInvisible = s;
    if (std::string s = capString("cnorm"); !s.empty()) caps.cursorNormal = s;
    caps.cursorStyle = capString("Ss");
    caps.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    return caps;
}

Frame Frame::capture(const VideoMemory& video, ViewSize view) {
    Frame f;
    f.width = video.width();
    f.view = view;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < f.width; ++c) f.cells[r][c] = video.cell(r, c);
    }
    f.cursorRow = video.cursorRow();
    f.cursorColumn = video.cursorColumn();
    f.cursorVisible = video.cursorVisible();
    const CursorShape shape = video.cursorShape();
    const int top = shape.top & 0x1F;
    f.blockCursor = top <= 4 && top <= shape.bottom;
    return f;
}

Frame Frame::blank(int width, ViewSize view) {
    Frame f;
    f.width = width;
    f.view = view;
    for (auto& row : f.cells) row.fill(Cell{32, 7});
    return f;
}

const GlyphTable& cp437Glyphs() {
    static const GlyphTable table = [] {
        GlyphTable t;
        for (int code = 0; code < 256; ++code) {
            t[code] = cp437CellUtf8(static_cast<std::uint8_t>(code));
        }
        return t;
    }();
    return table;
}

std::string frameDiff(const Frame& last, const Frame& next, bool full, const TerminalCaps& caps,
                      const GlyphTable& glyphs) {
    std::string out;
    const Frame erased = Frame::blank(next.width, next.view);
    const Frame& before = full ? erased : last;
    const bool cursorKnown = !full && inView(last, last.cursorRow, last.cursorColumn);
    Painter paint(out, caps, next.view, cursorKnown, last.cursorRow, last.cursorColumn);

    if (full) {
        out += kPlainPen;
        out += caps.cursorInvisible;
        paint.moveTo(0, 0);
        out += kEraseDisplay;
    }

    const int rows = std::min(kRows, next.view.rows);
    const int columns = std::min(next.width, next.view.columns);
    const auto changed = [&](int r, int c) {
        return looks(before.cells[r][c]) != looks(next.cells[r][c]);
    };
    bool wrote = false;
    for (int r = 0; r < rows; ++r) {
        int c = 0;
        while (c < columns) {
            if (!changed(r, c)) {
                ++c;
                continue;
            }
            // A run from c: changed cells, joined across short stretches of unchanged ones.
            int end = c + 1;
            int j = end;
            while (j < columns) {
                if (changed(r, j)) {
                    end = ++j;
                    continue;
                }
                int k = j;
                while (k < columns && !changed(r, k) && k - j < kJoinGap) ++k;
                if (k == columns || k - j >= kJoinGap) break;
                j = k;
            }
            for (int i = c; i < end; ++i) {
                const bool corner = r == next.view.rows - 1 && i == next.view.columns - 1;
                if (corner && caps.lastCellScrolls) continue;
                paint.put(r, i, next.cells[r][i], glyphs);
            }
            wrote = true;
            c = end;
        }
    }
    paint.plainPen();

    const bool moved = next.cursorRow != last.cursorRow || next.cursorColumn != last.cursorColumn;
    if ((full || wrote || moved) && inView(next, next.cursorRow, next.cursorColumn)) {
        paint.moveTo(next.cursorRow, next.cursorColumn);
    }
    if (!caps.cursorStyle.empty() && (full || next.blockCursor != last.blockCursor)) {
        out += withParam(caps.cursorStyle, next.blockCursor ? kStyleBlock : kStyleDefault);
    }
    const bool shown = shownCursor(next);
    if (full || shown != shownCursor(last)) {
        out += shown ? caps.cursorNormal : caps.cursorInvisible;
    }
    return out;
}

std::string leaveBytes(const Frame& frame, const TerminalCaps& caps) {
    std::string out = kPlainPen;
    const int target = frame.cursorColumn == 0 ? frame.cursorRow : frame.cursorRow + 1;
    const int lastRow = frame.view.rows - 1;
    Painter paint(out, caps, frame.view, false, 0, 0);
    paint.moveTo(std::min(target, lastRow), 0);
    for (int r = lastRow; r < target; ++r) out += "\r\n";
    if (!caps.cursorStyle.empty()) out += withParam(caps.cursorStyle, kStyleDefault);
    out += caps.cursorNormal;
    return out;
}

ViewSize terminalSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        return ViewSize{ws.ws_row, ws.ws_col};
    }
    return ViewSize{};
}

TerminalRenderer::TerminalRenderer(const VideoMemory& video, int fd)
    : TerminalRenderer(video, fd, TerminalCaps::fromTerminfo(fd),
                       [fd] { return terminalSize(fd); }) {}

TerminalRenderer::TerminalRenderer(const VideoMemory& video, int fd, TerminalCaps caps,
                                   SizeSource size)
    : video_(video), fd_(fd), caps_(std::move(caps)), size_(std::move(size)) {
    view_ = size_();
    std::string restore = kPlainPen;
    if (!caps_.cursorStyle.empty()) restore += withParam(caps_.cursorStyle, kStyleDefault);
    restore += caps_.cursorNormal;
    armEmergencyOutput(fd_, restore);
}

TerminalRenderer::~TerminalRenderer() {
    // finish() has already disarmed the restore. Without it, the destructor disarms but draws
    // nothing.
    if (!finished_) disarmEmergencyOutput();
}

void TerminalRenderer::draw(const std::string& bytes) {
    if (broken_ || bytes.empty()) return;
    writeAll(fd_, bytes, broken_, bytesWritten_);
}

void TerminalRenderer::noteClipping(const Frame& frame) {
    if (frame.view.rows >= kRows && frame.view.columns >= frame.width) return;
    bool lost = frame.cursorVisible && !inView(frame, frame.cursorRow, frame.cursorColumn);
    for (int r = 0; r < kRows && !lost; ++r) {
        for (int c = 0; c < frame.width && !lost; ++c) {
            if (!inView(frame, r, c) && !blankLook(frame.cells[r][c])) lost = true;
        }
    }
    if (!lost) return;
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "the terminal (%d columns, %d rows) is smaller than the display "
                  "(%d columns, %d rows); what did not fit was not shown",
                  frame.view.columns, frame.view.rows, frame.width, kRows);
    note_ = buf;
}

void TerminalRenderer::refresh() {
    if (finished_) return;
    if (!needFull_ && video_.generation() == lastGeneration_) return;
    lastGeneration_ = video_.generation();
    Frame next = Frame::capture(video_, view_);
    noteClipping(next);
    draw(frameDiff(last_, next, needFull_ || !drawnOnce_, caps_));
    needFull_ = false;
    drawnOnce_ = true;
    last_ = next;
    const int target = last_.cursorColumn == 0 ? last_.cursorRow : last_.cursorRow + 1;
    setEmergencyCursorRow(std::min(target, last_.view.rows - 1) + 1);
}

void TerminalRenderer::repaint() {
    if (finished_) return;
    view_ = size_();
    needFull_ = true;
    refresh();
}

void TerminalRenderer::suspend() {
    if (finished_) return;
    refresh();
    draw(leaveBytes(last_, caps_));
    // Whatever happens on the terminal during the stop is not in last_, so the next refresh may
    // not rely on a difference.
    needFull_ = true;
}

const char* TerminalRenderer::finish() {
    if (!finished_) {
        refresh();
        draw(leaveBytes(last_, caps_));
        finished_ = true;
        disarmEmergencyOutput();
    }
    // The text belongs to note_ and lives as long as the renderer; it is empty if no drawn frame
    // was too small.
    return note_.c_str();
}

}  // namespace brenk::platform::host
