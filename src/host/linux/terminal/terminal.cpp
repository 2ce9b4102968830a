#include "host/linux/terminal/terminal.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/write_all.hpp"

namespace brenk::platform::host {

namespace {

// The emergency restore runs inside a signal handler, which can reach nothing but static
// storage; this is the one piece of process-wide state of the terminal layer. Each part is
// filled in first and armed last, so a handler sees either nothing or a whole part.
struct EmergencyState {
    std::atomic<int> inputFd{-1};  // armed key source, -1 for none
    termios inputModes{};
    std::atomic<int> outputFd{-1};  // armed display terminal, -1 for none
    char bytes[200] = {};
    std::atomic<int> byteCount{0};
    std::atomic<int> cursorRow{0};
};

EmergencyState emergency;

static_assert(std::atomic<int>::is_always_lock_free);

int setModes(int fd, int when, const termios& modes) {
    int rc;
    do {
        rc = ::tcsetattr(fd, when, &modes);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

termios rawModes(const termios& saved) {
    termios t = saved;
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON |
                                        IXOFF | PARMRK);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

RawMode::RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) {
        throw std::system_error(errno, std::generic_category(), "the key source is no terminal");
    }
    enter();
}

RawMode::~RawMode() {
    restore();
}

void RawMode::enter() {
    // The saved modes are armed before the terminal changes, so a signal in between still
    // finds what to give back.
    emergency.inputModes = saved_;
    emergency.inputFd.store(fd_);
    const termios raw = rawModes(saved_);
    // TCSANOW: keys typed ahead stay in the queue and are read as keys.
    if (setModes(fd_, TCSANOW, raw) != 0) {
        const int error = errno;
        emergency.inputFd.store(-1);
        throw std::system_error(error, std::generic_category(), "cannot set the terminal modes");
    }
    raw_ = true;
}

void RawMode::restore() noexcept {
    if (!raw_) return;
    // TCSADRAIN: what was drawn reaches the terminal before the modes change back.
    setModes(fd_, TCSADRAIN, saved_);
    raw_ = false;
    emergency.inputFd.store(-1);
}

void emergencyRestore() noexcept {
    const int saved_errno = errno;
    const int out = emergency.outputFd.load();
    if (out >= 0) {
        const int count = emergency.byteCount.load();
        base::writeAll(out, emergency.bytes, static_cast<std::size_t>(count));
        const int row = emergency.cursorRow.load();
        if (row > 0) {
            // ESC [ row ; 1 H, the number written by hand (no formatting library in a handler).
            char seq[16];
            std::size_t n = 0;
            seq[n++] = '\x1b';
            seq[n++] = '[';
            char digits[8];
            std::size_t d = 0;
            for (int v = row; v > 0 && d < sizeof digits; v /= 10) {
                digits[d++] = static_cast<char>('0' + v % 10);
            }
            while (d > 0) seq[n++] = digits[--d];
            seq[n++] = ';';
            seq[n++] = '1';
            seq[n++] = 'H';
            base::writeAll(out, seq, n);
        }
    }
    const int in = emergency.inputFd.load();
    if (in >= 0) setModes(in, TCSANOW, emergency.inputModes);
    errno = saved_errno;
}

void armEmergencyOutput(int fd, std::string_view bytes) {
    emergency.outputFd.store(-1);
    const std::size_t n = std::min(bytes.size(), sizeof emergency.bytes);
    std::memcpy(emergency.bytes, bytes.data(), n);
    emergency.byteCount.store(static_cast<int>(n));
    emergency.outputFd.store(fd);
}

void setEmergencyCursorRow(int row) noexcept {
    emergency.cursorRow.store(row);
}

void disarmEmergencyOutput() noexcept {
    emergency.outputFd.store(-1);
    emergency.cursorRow.store(0);
}

}  // namespace brenk::platform::host
