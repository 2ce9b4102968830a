#include "host/linux/terminal/host_keyboard.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

#include "base/control_bytes.hpp"

namespace brenk::platform::host {

namespace {

using base::kCtrlZ;

std::uint64_t steadyNow_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

HostKeyboard::HostKeyboard(int fd, bool terminal, HostSignals& signals, Monitor* monitor,
                           std::function<void()> raiseBreak, Clock clock)
    : fd_(fd),
      signals_(signals),
      monitor_(monitor),
      raiseBreak_(std::move(raiseBreak)),
      clock_(clock ? std::move(clock) : Clock(steadyNow_ms)),
      decoder_(terminal) {
    if (terminal || monitor_ != nullptr) signals_.setEmergencyRestore(&emergencyRestore);
    if (terminal) raw_.emplace(fd_);
    if (raw_ || monitor_ != nullptr) {
        // A window change redraws; a resume after a stop from outside (the signal's own stop
        // gave the modes back) also makes the terminal raw again.
        signals_.setRepaintHook([this] { resume(); });
    }
}

HostKeyboard::~HostKeyboard() {
    if (raw_ || monitor_ != nullptr) signals_.setRepaintHook({});
    restoreTerminal();
}

void HostKeyboard::restoreTerminal() noexcept {
    if (raw_) raw_->restore();
}

void HostKeyboard::readAvailable(int timeout_ms, bool countBreaks) {
    if (ended_) return;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeout_ms);
    if (ready == 0) decoder_.nothingWaiting(clock_());
    if (ready <= 0) return;
    std::array<std::uint8_t, kTypeAheadBytes> buffer{};
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
        if (countBreaks)
            breakKeys_ += static_cast<unsigned long>(
                std::count(buffer.begin(), buffer.begin() + n, base::kBreakCode));
        decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        // A read that did not fill the buffer took everything that was waiting.
        if (static_cast<std::size_t>(n) < buffer.size()) decoder_.nothingWaiting(clock_());
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Read 0 (end of file, a hung-up terminal) or a read error: no key will come again.
    ended_ = true;
    decoder_.endOfInput();
}

std::optional<KeyCode> HostKeyboard::decodeNext() {
    while (std::optional<KeyCode> key = decoder_.next()) {
        if (raw_ && key->charCode == kCtrlZ) {
            stop();
            continue;
        }
        return key;
    }
    return std::nullopt;
}

void HostKeyboard::stop() {
    if (monitor_ != nullptr) monitor_->suspend();
    raw_->restore();
    // The whole foreground group stops, as when the terminal itself turns Ctrl+Z into a
    // signal. The signal is delivered before kill() returns; we go on here after resume.
    ::kill(0, SIGTSTP);
    resume();
}

void HostKeyboard::resume() {
    if (raw_) {
        try {
            raw_->enter();
        } catch (const std::system_error&) {
            // The terminal is gone; the end of the key source will end the run.
        }
    }
    if (monitor_ != nullptr) monitor_->repaint();
}

void HostKeyboard::takeSignals() {
    pollfd wake{signals_.wakeFd(), POLLIN, 0};
    if (::poll(&wake, 1, 0) > 0) {
        // Whatever it was (a break, a window change), the caller's next wait must not block
        // before the caller has looked at it.
        signalSeen_ = true;
        signals_.dispatch();
    }
}

void HostKeyboard::typeFirst(const std::vector<KeyCode>& keys) {
    typedFirst_.insert(typedFirst_.end(), keys.begin(), keys.end());
}

unsigned long HostKeyboard::breakKeys() {
    // Keys typed first come before any of the key source's: nothing is read past them.
    // Once the terminal has its modes back, what is typed is the shell's: nothing is read.
    if (!raw_ || !raw_->raw() || !typedFirst_.empty()) return breakKeys_;
    // The keys of the last read are taken first, so what waits stays one read's keys.
    if (!waiting_) waiting_ = decodeNext();
    if (!waiting_) {
        readAvailable(0, true);
        waiting_ = decodeNext();
    }
    return breakKeys_;
}

bool HostKeyboard::keyWaiting() {
    takeSignals();
    if (waiting_) return true;
    if (!typedFirst_.empty()) {
        waiting_ = typedFirst_.front();
        typedFirst_.pop_front();
        return true;
    }
    // The key source is read only when every key read before has been taken, so what waits
    // here is never more than one read's keys, however much is typed ahead.
    waiting_ = decodeNext();
    if (!waiting_) {
        readAvailable(0);
        waiting_ = decodeNext();
    }
    return waiting_.has_value();
}

KeyCode HostKeyboard::readKey() {
    if (!waiting_ && !keyWaiting()) return KeyCode{};
    const KeyCode key = *waiting_;
    waiting_.reset();
    return key;
}

void HostKeyboard::waitForEvent() {
    if (keyWaiting() || std::exchange(signalSeen_, false)) return;
    if (ended_) {
        // Nothing more will come: the run ends as the break key ends it.
        raiseBreak_();
        return;
    }
    if (monitor_ != nullptr) monitor_->refresh();

    int timeout_ms = -1;
    if (const std::optional<std::uint64_t> deadline = decoder_.deadline()) {
        const std::uint64_t now = clock_();
        const std::uint64_t wait = *deadline > now ? *deadline - now : 0;
        timeout_ms = static_cast<int>(std::min<std::uint64_t>(wait, 1000));
    }
    std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{signals_.wakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0) return;  // EINTR: a signal came; the next call delivers it
    if (fds[1].revents != 0) {
        signalSeen_ = false;
        signals_.dispatch();
    }
    if (fds[0].revents != 0) readAvailable(0);
}

}  // namespace brenk::platform::host
