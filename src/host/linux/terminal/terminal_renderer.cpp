#include "host/linux/terminal/terminal_renderer.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/shown_text.hpp"
#include "base/write_all.hpp"
#include "host/linux/terminal/terminal.hpp"

namespace brenk::platform::host {

namespace {

// How long a terminal that takes nothing is waited for before the picture is given up.
constexpr std::chrono::milliseconds kTerminalStall{1000};

}  // namespace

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
    armEmergencyOutput(fd_, kPlainPen + plainCursorBytes(caps_));
}

TerminalRenderer::~TerminalRenderer() {
    if (!finished_) disarmEmergencyOutput();
}

void TerminalRenderer::draw(const std::string& bytes) {
    if (broken_ || bytes.empty()) return;
    std::size_t written = 0;
    const int error = base::writeAll(fd_, bytes.data(), bytes.size(), kTerminalStall, &written);
    bytesWritten_ += written;
    if (error != 0) broken_ = true;  // the terminal has gone; the run goes on without a picture
}

void TerminalRenderer::noteSize(const Frame& frame) {
    if (!smallerThanDisplay(frame)) return;
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "the terminal (%d columns, %d rows) is smaller than the display (%d columns, "
                  "%d rows): the view followed the cursor",
                  frame.view.columns, frame.view.rows, frame.width, kRows);
    note_ = buf;
}

void TerminalRenderer::refresh() {
    if (finished_) return;
    if (!needFull_ && video_.generation() == lastGeneration_) return;
    lastGeneration_ = video_.generation();
    Frame next = Frame::capture(video_, view_);
    followCursor(next, last_);
    noteSize(next);
    if (!drawnOnce_ && !note_.empty() && smallNote_) smallNote_(note_);
    const bool full = needFull_ || !drawnOnce_ || next.top != last_.top || next.left != last_.left;
    draw(frameDiff(last_, next, full, caps_));
    if (full && !lineBelow_.empty()) draw(lineBelowBytes(next, lineBelow_, caps_));
    needFull_ = false;
    drawnOnce_ = true;
    last_ = next;
    const int row = last_.cursorRow - last_.top;
    const int target = last_.cursorColumn == 0 ? row : row + 1;
    setEmergencyCursorRow(std::min(target, last_.view.rows - 1) + 1);
}

void TerminalRenderer::showLineBelow(const std::string& line) {
    if (finished_) return;
    refresh();
    lineBelow_ = base::escapedText(line);
    draw(lineBelowBytes(last_, lineBelow_, caps_));
}

void TerminalRenderer::clearLineBelow() {
    if (finished_ || lineBelow_.empty()) return;
    lineBelow_.clear();
    needFull_ = true;
    refresh();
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
    needFull_ = true;
}

const char* TerminalRenderer::finish() {
    if (!finished_) {
        // A line below the display goes: the lines after the run are written there.
        if (!lineBelow_.empty()) {
            lineBelow_.clear();
            needFull_ = true;
        }
        refresh();
        draw(leaveBytes(last_, caps_));
        finished_ = true;
        disarmEmergencyOutput();
    }
    return note_.c_str();
}

}  // namespace brenk::platform::host
