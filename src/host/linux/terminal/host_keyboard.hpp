// The PC keyboard service on the host's key source (standard input). On a terminal the key
// source is in raw mode for the keyboard's lifetime: Ctrl+C arrives as code 3 (the break key),
// Ctrl+Z stops the program the usual way (terminal given back; on resume raw mode again and a
// full repaint), a lone ESC is the Esc key after 25 ms with nothing more waiting (from a pipe,
// only the end of the input ends a sequence). The end of the key source ends the run
// as the break key does. Waiting blocks in poll() on the key source and the signals' wake pipe,
// never spinning; the monitor is brought up to date before every such wait.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "host/linux/signals/host_signals.hpp"
#include "host/linux/terminal/monitor.hpp"
#include "host/linux/terminal/terminal.hpp"
#include "platform/key_decoder.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

class HostKeyboard final : public KeyboardService {
  public:
    // The type-ahead: the key source is read this many bytes at a time, and only once the keys
    // of the last read have all been taken, so memory stays the same for any amount of input.
    static constexpr std::size_t kTypeAheadBytes = 256;

    // Milliseconds of a monotonic clock (for the lone-ESC wait).
    using Clock = std::function<std::uint64_t()>;

    // fd: the key source. terminal: fd is a terminal (raw mode; throws std::system_error when
    // its modes cannot be set). monitor: what shows the display, or null. raiseBreak: raises the
    // break interrupt, called when the key source has ended.
    HostKeyboard(int fd, bool terminal, HostSignals& signals, Monitor* monitor,
                 std::function<void()> raiseBreak, Clock clock = {});

    // Keys delivered before any key of the key source, as if typed first (a score file's name
    // and Enter from the command line).
    void typeFirst(const std::vector<KeyCode>& keys);
    ~HostKeyboard() override;
    HostKeyboard(const HostKeyboard&) = delete;
    HostKeyboard& operator=(const HostKeyboard&) = delete;

    bool keyWaiting() override;
    KeyCode readKey() override;
    void waitForEvent() override;

    // How many times Ctrl+C (byte 3, the break key of a terminal in raw mode) has come while
    // the run did not read keys: for the host's waits, which give up when it grows. Reads what
    // the terminal holds when every key read before has been taken, keeping the keys for
    // later; always 0 on a key source that is not a terminal.
    unsigned long breakKeys();

    // Gives the terminal its modes back now; the destructor does so too.
    void restoreTerminal() noexcept;
    // The key source has ended (all keys before its end are still delivered).
    bool ended() const { return ended_; }

  private:
    void takeSignals();
    void readAvailable(int timeout_ms, bool countBreaks = false);
    std::optional<KeyCode> decodeNext();
    void stop();
    void resume();

    int fd_;
    HostSignals& signals_;
    Monitor* monitor_;
    std::function<void()> raiseBreak_;
    Clock clock_;
    std::optional<RawMode> raw_;
    KeyDecoder decoder_;
    std::optional<KeyCode> waiting_;
    std::deque<KeyCode> typedFirst_;
    bool ended_ = false;
    bool signalSeen_ = false;  // a signal was delivered since the last wait
    unsigned long breakKeys_ = 0;
};

}  // namespace brenk::platform::host
