// The user's terminal as the key source: raw mode while the program runs, the modes given back
// at every end. A guard object gives them back on a normal end and when an exception unwinds;
// emergencyRestore() does it from a signal handler, with async-signal-safe calls only.
#pragma once

#include <termios.h>

#include <string_view>

namespace brenk::platform::host {

// What raw mode means for the key source: no line editing and no echo; no signals from the
// keyboard (Ctrl+C arrives as byte 3, Ctrl+Z as byte 26, the host turns them into the break key
// and a stop); no flow control (Ctrl+S and Ctrl+Q are keys); CR stays CR (Enter); 8-bit bytes;
// a read returns as soon as one byte is there. Output processing is left as it was.
termios rawModes(const termios& saved);

// Puts the terminal on `fd` in raw mode for its lifetime and gives the saved modes back when
// it ends. While raw, the saved modes are also armed for emergencyRestore().
class RawMode {
  public:
    // Throws std::system_error when fd is not a terminal or its modes cannot be set.
    explicit RawMode(int fd);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Gives the saved modes back (for a stop, or early at the end). Safe to call twice.
    void restore() noexcept;
    // Raw mode again, e.g. when the program resumes after a stop.
    void enter();
    bool raw() const { return raw_; }
    const termios& saved() const { return saved_; }

  private:
    int fd_;
    termios saved_{};
    bool raw_ = false;
};

// Async-signal-safe: writes the armed restore bytes to the display's terminal (plain colours,
// cursor visible with its plain shape, cursor moved below the display) and gives the key
// source's saved modes back. Does nothing for a part that is not armed. Meant for
// HostSignals::setEmergencyRestore, so a signal that ends or stops the process leaves the
// terminal as it was found.
void emergencyRestore() noexcept;

// The display's half of the emergency restore, armed by the terminal renderer. `bytes` (at
// most 200) are written first, then the cursor goes to column 1 of `row` (1-based; 0 leaves it).
void armEmergencyOutput(int fd, std::string_view bytes);
void setEmergencyCursorRow(int row) noexcept;
void disarmEmergencyOutput() noexcept;

}  // namespace brenk::platform::host
