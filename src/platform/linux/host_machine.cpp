#include "platform/linux/host_machine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/key_decoder.hpp"
#include "platform/linux/host_clock.hpp"
#include "platform/linux/host_files.hpp"
#include "platform/linux/monitor.hpp"

namespace brenk::platform::host {

namespace {

std::uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Video memory that lets the host's signals in at every firmware call and keeps the monitor
// up to date while output goes on.
class HostVideo final : public VideoService {
  public:
    HostVideo(std::uint8_t mode, HostSignals& signals) : memory_(mode), signals_(signals) {}
    void setMonitor(Monitor* monitor) { monitor_ = monitor; }
    const VideoMemory& memory() const { return memory_; }

    std::uint8_t getMode() override {
        tick();
        return memory_.getMode();
    }
    void setMode(std::uint8_t mode) override {
        tick();
        memory_.setMode(mode);
    }
    void setCursorShape(std::uint8_t top, std::uint8_t bottom) override {
        tick();
        memory_.setCursorShape(top, bottom);
    }
    void setCursorPosition(std::uint8_t row, std::uint8_t column) override {
        tick();
        memory_.setCursorPosition(row, column);
    }
    void scrollUp(std::uint8_t lines, std::uint8_t attr, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right) override {
        tick();
        memory_.scrollUp(lines, attr, top, left, bottom, right);
    }
    void writeCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) override {
        tick();
        memory_.writeCharAttr(ch, attr, count);
    }

  private:
    void tick() {
        signals_.poll();
        if (monitor_ && (++calls_ & 63) == 0) {
            const std::uint64_t now = nowMs();
            if (now - lastRefresh_ms_ >= 50) {
                lastRefresh_ms_ = now;
                monitor_->refresh();
            }
        }
    }
    VideoMemory memory_;
    HostSignals& signals_;
    Monitor* monitor_ = nullptr;
    std::uint64_t calls_ = 0;
    std::uint64_t lastRefresh_ms_ = 0;
};

// The key source without a terminal: bytes from a descriptor through the key decoder; the end
// of the source raises the break interrupt, so a waiting line editor always ends.
class StreamKeyboard final : public KeyboardService {
  public:
    StreamKeyboard(int fd, HostSignals& signals, std::function<void()> raiseBreak)
        : fd_(fd), signals_(signals), raiseBreak_(std::move(raiseBreak)), decoder_(false) {}

    bool keyWaiting() override {
        signals_.poll();
        if (!held_) readAvailable(0);
        return held_.has_value();
    }
    KeyCode readKey() override {
        const KeyCode key = held_.value_or(KeyCode{});
        held_.reset();
        return key;
    }
    void waitForEvent() override {
        signals_.poll();
        if (held_) return;
        if (ended_) {
            raiseBreak_();
            return;
        }
        const auto deadline = decoder_.deadline();
        const std::uint64_t now = nowMs();
        const int timeout = deadline ? static_cast<int>(*deadline > now ? *deadline - now : 0) : -1;
        readAvailable(timeout);
        if (!held_ && ended_) raiseBreak_();
    }

  private:
    // Waits up to timeout_ms (-1 for ever) for bytes or a signal; takes what came.
    void readAvailable(int timeout_ms) {
        if (!ended_) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {signals_.wakeFd(), POLLIN, 0}};
            const int n = ::poll(fds, 2, timeout_ms);
            if (n > 0 && (fds[1].revents & POLLIN)) signals_.dispatch();
            if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::uint8_t buffer[256];
                const ssize_t got = ::read(fd_, buffer, sizeof buffer);
                if (got > 0) {
                    decoder_.feed(std::span<const std::uint8_t>(buffer, std::size_t(got)), nowMs());
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ended_ = true;
                    decoder_.endOfInput();
                }
            }
        }
        if (!held_) held_ = decoder_.next(nowMs());
    }

    int fd_;
    HostSignals& signals_;
    std::function<void()> raiseBreak_;
    KeyDecoder decoder_;
    std::optional<KeyCode> held_;
    bool ended_ = false;
};

// A speaker nobody hears: tones take their time on the host's clock, in silence. The wait for
// a tick lets the host's signals in.
class SilentSpeaker final : public SpeakerService {
  public:
    explicit SilentSpeaker(HostSignals& signals) : signals_(signals) {}
    void startTone(std::uint16_t, std::uint16_t duration_ticks) override {
        end_us_ = nowUs() +
                  std::uint64_t(duration_ticks) * kSoundClockDivider * 1'000'000 / kTimerInputHz;
    }
    bool sounding() override { return nowUs() < end_us_; }
    void silence() override { end_us_ = 0; }
    void waitTick() override {
        pollfd fd{signals_.wakeFd(), POLLIN, 0};
        ::poll(&fd, 1, 2);
        signals_.poll();
    }

  private:
    static std::uint64_t nowUs() {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
    HostSignals& signals_;
    std::uint64_t end_us_ = 0;
};

// Printer ports on host files: bytes appended, raw, unbuffered. Failures by class: ENOSPC,
// EDQUOT, EFBIG Out of Paper; any other Device Fault.
class FilePrinters final : public PrinterService {
  public:
    explicit FilePrinters(const std::array<PrinterSpec, 3>& specs) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (specs[i].kind == PrinterSpec::Kind::Absent) continue;
            if (specs[i].kind == PrinterSpec::Kind::Command)
                throw std::runtime_error("printer commands are not available in this build");
            fds_[i] =
                ::open(specs[i].target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fds_[i] < 0)
                throw std::runtime_error("cannot open the printer file " + specs[i].target + ": " +
                                         std::strerror(errno));
        }
    }
    ~FilePrinters() override {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    std::uint16_t portAddress(std::uint8_t printer) override {
        static constexpr std::uint16_t kPorts[3] = {0x3BC, 0x378, 0x278};
        return printer < 3 && fds_[printer] >= 0 ? kPorts[printer] : 0;
    }
    PrinterStatus initialise(std::uint8_t) override { return PrinterStatus{0x90}; }
    PrinterStatus send(std::uint8_t printer, std::uint8_t byte) override {
        if (printer >= 3 || fds_[printer] < 0) return PrinterStatus{0x01};
        if (failed_[printer] != 0) return PrinterStatus{failed_[printer]};
        for (;;) {
            if (::write(fds_[printer], &byte, 1) == 1) return PrinterStatus{0x90};
            if (errno == EINTR) continue;
            failed_[printer] = (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) ? 0x28 : 0x08;
            return PrinterStatus{failed_[printer]};
        }
    }
    PrinterStatus flush(std::uint8_t printer) override {
        return PrinterStatus{printer < 3 && failed_[printer] != 0 ? failed_[printer]
                                                                  : std::uint8_t{0x90}};
    }

  private:
    int fds_[3] = {-1, -1, -1};
    std::uint8_t failed_[3] = {0, 0, 0};
};

}  // namespace

struct HostMachine::Impl {
    Impl(const Options& options, HostSignals& signals)
        : video(options.videoMode, signals),
          system(signals, options.videoMode),
          keyboard(STDIN_FILENO, signals, [this] { system.raiseBreak(); }),
          printers(options.printers),
          speaker(signals),
          files(makeDrives(options), [this](std::uint8_t code) { system.criticalError(code); }),
          clock(options.clock),
          machine{video, keyboard, printers, speaker, files, clock, system} {}

    static DriveMap makeDrives(const Options& options) {
        DriveMap map;
        map.current = std::filesystem::current_path();
        map.letters = options.drives;
        return map;
    }

    HostVideo video;
    HostSystem system;
    StreamKeyboard keyboard;
    FilePrinters printers;
    SilentSpeaker speaker;
    HostFiles files;
    HostClock clock;
    Machine machine;
};

HostMachine::HostMachine(const Options& options, HostSignals& signals)
    : impl_(std::make_unique<Impl>(options, signals)) {}

HostMachine::~HostMachine() = default;

Machine& HostMachine::machine() {
    return impl_->machine;
}
const VideoMemory& HostMachine::screen() const {
    return impl_->video.memory();
}
HostSystem& HostMachine::system() {
    return impl_->system;
}

HostMachine::Finish HostMachine::finish() {
    Finish result;
    for (std::uint8_t p = 0; p < 3; ++p) {
        if (impl_->printers.portAddress(p) == 0) continue;
        if (impl_->printers.flush(p).value != 0x90) {
            result.notes.push_back("printer LPT" + std::to_string(p + 1) + " failed");
            result.failed = true;
        }
    }
    return result;
}

}  // namespace brenk::platform::host
