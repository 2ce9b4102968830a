#include "host/linux/terminal/frame_diff.hpp"

#include <algorithm>
#include <cstdio>

#include "base/cp437.hpp"

namespace brenk::platform::host {

namespace {

constexpr const char* kEraseDisplay = "\x1b[2J";
constexpr const char* kEraseLine = "\x1b[2K";
// Runs of unchanged cells shorter than this are written again rather than jumped over: a
// cursor move costs about as much.
constexpr int kJoinGap = 5;
// DECSCUSR parameters: the terminal's own default shape, and a steady block.
constexpr int kStyleDefault = 0;
constexpr int kStyleBlock = 2;

// Code 0 shows as a blank; so compare what is seen.
Cell looks(const Cell& c) {
    return Cell{c.ch == 0 ? std::uint8_t{32} : c.ch, c.attr};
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

bool shownCursor(const Frame& f) {
    return f.cursorVisible && inView(f, f.cursorRow, f.cursorColumn);
}

}  // namespace

bool inView(const Frame& f, int row, int column) {
    return row >= f.top && column >= f.left && row - f.top < f.view.rows &&
           column - f.left < f.view.columns && row < kRows && column < f.width;
}

bool smallerThanDisplay(const Frame& f) {
    // The display's last row is the function-key line, which stays empty: 24 rows show all.
    return f.view.rows < kRows - 1 || f.view.columns < f.width;
}

void followCursor(Frame& next, const Frame& last) {
    const auto follow = [](int origin, int cursor, int shown, int size) {
        if (shown >= size) return 0;
        if (cursor < origin) origin = cursor;
        if (cursor >= origin + shown) origin = cursor - shown + 1;
        return std::clamp(origin, 0, size - shown);
    };
    next.top = follow(last.top, next.cursorRow, next.view.rows, kRows);
    next.left = follow(last.width == next.width ? last.left : 0, next.cursorColumn,
                       next.view.columns, next.width);
}

bool blankLook(const Cell& c) {
    return looks(c) == Cell{32, 7};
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
            t[code] = base::cp437CellUtf8(static_cast<std::uint8_t>(code));
        }
        return t;
    }();
    return table;
}

std::string frameDiff(const Frame& last, const Frame& next, bool full, const TerminalCaps& caps,
                      const GlyphTable& glyphs) {
    std::string out;
    // Another view shows other cells in every place: it is drawn afresh.
    if (next.top != last.top || next.left != last.left) full = true;
    const Frame erased = Frame::blank(next.width, next.view);
    const Frame& before = full ? erased : last;
    const bool cursorKnown = !full && inView(last, last.cursorRow, last.cursorColumn);
    // The painter works in the terminal's cells; the frames are in the display's.
    Painter paint(out, caps, next.view, cursorKnown, last.cursorRow - next.top,
                  last.cursorColumn - next.left);

    if (full) {
        out += kPlainPen;
        out += caps.cursorInvisible;
        paint.moveTo(0, 0);
        out += kEraseDisplay;
    }

    const int rows = std::min(kRows - next.top, next.view.rows);
    const int columns = std::min(next.width - next.left, next.view.columns);
    const auto cellAt = [&](const Frame& f, int r, int c) -> const Cell& {
        return f.cells[r + next.top][c + next.left];
    };
    const auto changed = [&](int r, int c) {
        return looks(cellAt(before, r, c)) != looks(cellAt(next, r, c));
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
                paint.put(r, i, cellAt(next, r, i), glyphs);
            }
            wrote = true;
            c = end;
        }
    }
    paint.plainPen();

    const bool moved = next.cursorRow != last.cursorRow || next.cursorColumn != last.cursorColumn;
    if ((full || wrote || moved) && inView(next, next.cursorRow, next.cursorColumn)) {
        paint.moveTo(next.cursorRow - next.top, next.cursorColumn - next.left);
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

std::string plainCursorBytes(const TerminalCaps& caps) {
    std::string out;
    if (!caps.cursorStyle.empty()) out += withParam(caps.cursorStyle, kStyleDefault);
    out += caps.cursorNormal;
    return out;
}

std::string lineBelowBytes(const Frame& frame, const std::string& line, const TerminalCaps& caps) {
    std::string out = kPlainPen;
    const int row = std::min(kRows - frame.top, frame.view.rows - 1);
    Painter paint(out, caps, frame.view, false, 0, 0);
    paint.moveTo(row, 0);
    out += kEraseLine;
    // One column less than the terminal's: the last cell of its last row may scroll it.
    out.append(
        line, 0,
        base::utf8PrefixBytes(line, static_cast<std::size_t>(std::max(frame.view.columns - 1, 0))));
    if (inView(frame, frame.cursorRow, frame.cursorColumn)) {
        Painter back(out, caps, frame.view, false, 0, 0);
        back.moveTo(frame.cursorRow - frame.top, frame.cursorColumn - frame.left);
    }
    return out;
}

std::string leaveBytes(const Frame& frame, const TerminalCaps& caps) {
    std::string out = kPlainPen;
    const int row = frame.cursorRow - frame.top;  // on the terminal
    const int target = frame.cursorColumn == 0 ? row : row + 1;
    const int lastRow = frame.view.rows - 1;
    Painter paint(out, caps, frame.view, false, 0, 0);
    paint.moveTo(std::min(target, lastRow), 0);
    for (int r = lastRow; r < target; ++r) out += "\r\n";
    out += plainCursorBytes(caps);
    return out;
}

}  // namespace brenk::platform::host
