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

#include "host/linux/terminal/frame_diff.hpp"
#include "host/linux/terminal/monitor.hpp"
#include "platform/services.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {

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

    // Told once, at the first picture, when the terminal is smaller than the display (the same
    // line finish() returns).
    void setSmallTerminalNote(std::function<void(const std::string&)> note) {
        smallNote_ = std::move(note);
    }

    // A line shown below the display (or on the terminal's last row) while the run waits for
    // something, such as a printer file another run holds, drawn again with the display until
    // clearLineBelow() takes it away. Escaped to one line of text here.
    void showLineBelow(const std::string& line);
    void clearLineBelow();

    // Bytes written to the terminal so far.
    std::size_t bytesWritten() const { return bytesWritten_; }

  private:
    void draw(const std::string& bytes);
    void noteSize(const Frame& frame);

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
    std::string lineBelow_;  // "" for none
    std::function<void(const std::string&)> smallNote_;
};

// The size the terminal on fd reports; the display's own size when it reports none.
ViewSize terminalSize(int fd);

}  // namespace brenk::platform::host
