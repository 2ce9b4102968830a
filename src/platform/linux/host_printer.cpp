// Printer ports on host files and pipes.
//
// A port's sink is opened when its first byte is sent: a file path with O_WRONLY | O_APPEND |
// O_CREAT (bytes appended raw), or "|COMMAND", a pipe into /bin/sh -c COMMAND. Bytes collect
// in a 64 KiB buffer that goes out when it is full and at every flush. The sink's descriptor
// is non-blocking: a write that would block waits in poll() for at most the time-out, counted
// afresh after every byte the sink takes, and a sink that takes nothing in that time is a
// time-out. A short write is resumed where it stopped and EINTR is retried, so every byte the
// sink took is there once. The first failure is kept: every later send and flush reports it.
#include "platform/linux/host_printer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/byte_runs.hpp"

extern char** environ;

namespace brenk::platform::host {

namespace {

constexpr std::uint16_t kPortWords[3] = {0x3BC, 0x378, 0x278};

class RealSyscalls final : public PrinterSyscalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        return ::open(path, flags, mode);
    }

    ssize_t write(int fd, const void* data, std::size_t size) override {
        // SIGPIPE is held back for the write; one that the write itself raised is taken away
        // again, so a reader that has gone shows only as EPIPE.
        sigset_t pipeSignal;
        sigset_t previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        sigset_t pending;
        sigpending(&pending);
        const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        const ssize_t n = ::write(fd, data, size);
        const int error = errno;
        if (n < 0 && error == EPIPE && !alreadyPending) {
            const timespec none{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = error;
        return n;
    }

    int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
        return ::poll(fds, count, timeout_ms);
    }

    int close(int fd) override { return ::close(fd); }

    int spawn(const std::string& command, pid_t& pid) override {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        // The command gets the usual signal dispositions, whatever this process ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t noMask;
        sigemptyset(&noMask);
        posix_spawnattr_setsigmask(&attributes, &noMask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        const int result = posix_spawn(&pid, "/bin/sh", &actions, &attributes,
                                       const_cast<char* const*>(argv), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (result != 0) {
            ::close(ends[1]);
            errno = result;
            return -1;
        }
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        return ends[1];
    }

    int wait(pid_t pid, std::optional<std::chrono::milliseconds> limit) override {
        int status = 0;
        // Without a limit the wait blocks, and the deadline is not looked at.
        const auto deadline =
            std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{0});
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, limit ? WNOHANG : 0);
            if (ended == pid) return status;
            if (ended < 0 && errno != EINTR) return -1;
            if (ended == 0) {
                if (std::chrono::steady_clock::now() >= deadline) return kStillRunning;
                const timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    int kill(pid_t pid, int signal) override { return ::kill(pid, signal); }
};

}  // namespace

PrinterSyscalls& hostPrinterSyscalls() {
    static RealSyscalls real;  // stateless
    return real;
}

std::uint8_t HostPrinter::statusForError(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kOutOfPaper;
        default:
            return kDeviceFault;
    }
}

HostPrinter::HostPrinter(const std::array<PrinterSpec, 3>& sinks, std::chrono::milliseconds timeout,
                         PrinterSyscalls& sys)
    : timeout_(timeout), sys_(sys) {
    for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i].sink = sinks[i];
}

HostPrinter::~HostPrinter() {
    (void)finish();
}

std::uint16_t HostPrinter::portAddress(std::uint8_t printer) {
    if (printer >= ports_.size() || ports_[printer].sink.kind == PrinterSpec::Kind::Absent)
        return 0;
    return kPortWords[printer];
}

PrinterStatus HostPrinter::initialise(std::uint8_t) {
    if (poll_) poll_();
    return PrinterStatus{kReady};
}

bool HostPrinter::ensureOpen(Port& port) {
    if (port.opened) return port.fd >= 0;
    port.opened = true;
    if (port.sink.kind == PrinterSpec::Kind::Command) {
        port.fd = sys_.spawn(port.sink.target, port.pid);
    } else {
        port.fd =
            sys_.open(port.sink.target.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (port.fd < 0) {
        port.failed = statusForError(errno);
        return false;
    }
    port.buffer = std::make_unique<std::uint8_t[]>(kBufferBytes);
    port.fill = 0;
    return true;
}

void HostPrinter::drain(Port& port) {
    using Clock = std::chrono::steady_clock;
    std::size_t done = 0;
    auto deadline = Clock::now() + timeout_;
    while (done < port.fill && port.failed == 0) {
        const ssize_t n = sys_.write(port.fd, port.buffer.get() + done, port.fill - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            deadline = Clock::now() + timeout_;
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            port.failed = statusForError(error);
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{port.fd, POLLOUT, 0};
        const int r = sys_.poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (r < 0 && errno != EINTR) {
            port.failed = kDeviceFault;
        } else if (r == 0) {
            port.failed = kTimeOut;
        }
        // Ready, hung up or in error: the next write tells which.
    }
    port.fill = 0;  // what the sink took is there; after a failure the rest is dropped
    port.accepting = port.failed == 0 && !port.finished;
}

PrinterStatus HostPrinter::answer(Port& port) {
    if (port.failed != 0) {
        port.reported = true;
        return PrinterStatus{port.failed};
    }
    return PrinterStatus{kReady};
}

void HostPrinter::settle() {
    if (lane_.printer == PrinterLane::kNone) return;
    Port& port = ports_[lane_.printer];
    const auto taken = static_cast<std::size_t>(lane_.next - (port.buffer.get() + port.fill));
    port.fill += taken;
    untilPoll_ -= static_cast<int>(taken);
    lane_ = PrinterLane{};
}

void HostPrinter::arm(std::uint8_t printer) {
    if (printer >= ports_.size() || untilPoll_ <= 1) return;
    Port& port = ports_[printer];
    if (!port.accepting) return;
    const std::size_t room =
        std::min(kBufferBytes - 1 - port.fill, static_cast<std::size_t>(untilPoll_ - 1));
    if (room == 0) return;
    lane_.printer = printer;
    lane_.next = port.buffer.get() + port.fill;
    lane_.end = lane_.next + room;
}

PrinterStatus HostPrinter::send(std::uint8_t printer, std::uint8_t byte) {
    if (printer == lane_.printer && lane_.next != lane_.end) {
        *lane_.next++ = byte;
        return PrinterStatus{kReady};
    }
    return sendAndArm(printer, byte);
}

PrinterService::Sent HostPrinter::sendBytes(std::uint8_t printer,
                                            std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (printer == lane_.printer && n <= kShortRun &&
        n <= static_cast<std::size_t>(lane_.end - lane_.next)) {
        // The state is updated before the copy, which could otherwise be taken to change it.
        std::uint8_t* const to = lane_.next;
        lane_.next = to + n;
        copyShortRun(to, bytes.data(), n);
        return Sent{n, PrinterStatus{kReady}};
    }
    return sendBytesAndArm(printer, bytes);
}

PrinterStatus HostPrinter::sendAndArm(std::uint8_t printer, std::uint8_t byte) {
    settle();
    const PrinterStatus status = sendUnarmed(printer, byte);
    arm(printer);
    return status;
}

PrinterService::Sent HostPrinter::sendBytesAndArm(std::uint8_t printer,
                                                  std::span<const std::uint8_t> bytes) {
    settle();
    const Sent sent = sendBytesUnarmed(printer, bytes);
    arm(printer);
    return sent;
}

PrinterStatus HostPrinter::sendUnarmed(std::uint8_t printer, std::uint8_t byte) {
    // The usual case, kept short: an open, healthy sink with room in its buffer, and no time
    // yet to look for signals.
    if (printer < ports_.size() && --untilPoll_ != 0) {
        Port& port = ports_[printer];
        if (port.accepting && port.fill + 1 < kBufferBytes) {
            port.buffer[port.fill++] = byte;
            return PrinterStatus{kReady};
        }
    }
    return sendSlowly(printer, byte);
}

PrinterService::Sent HostPrinter::sendBytesUnarmed(std::uint8_t printer,
                                                   std::span<const std::uint8_t> bytes) {
    // The usual case: a short run that fits in the buffer of a healthy sink before the next
    // look for signals. Longer runs, and everything else, take the slow path.
    const std::size_t n = bytes.size();
    if (printer < ports_.size() && n <= kShortRun) {
        Port& port = ports_[printer];
        if (port.accepting &&
            port.fill + n<kBufferBytes&& static_cast<std::size_t>(untilPoll_)> n) {
            copyShortRun(port.buffer.get() + port.fill, bytes.data(), n);
            port.fill += n;
            untilPoll_ -= static_cast<int>(n);
            return Sent{n, PrinterStatus{kReady}};
        }
    }
    return sendBytesSlowly(printer, bytes);
}

PrinterService::Sent HostPrinter::sendBytesSlowly(std::uint8_t printer,
                                                  std::span<const std::uint8_t> bytes) {
    Sent sent;
    while (sent.count < bytes.size()) {
        Port* port = printer < ports_.size() ? &ports_[printer] : nullptr;
        if (port && port->accepting && untilPoll_ > 1) {
            // As many as the buffer and the signal count allow, in one copy.
            const std::size_t n =
                std::min({bytes.size() - sent.count, kBufferBytes - 1 - port->fill,
                          static_cast<std::size_t>(untilPoll_ - 1)});
            if (n > 0) {
                std::memcpy(port->buffer.get() + port->fill, bytes.data() + sent.count, n);
                port->fill += n;
                untilPoll_ -= static_cast<int>(n);
                sent.count += n;
                sent.status = PrinterStatus{kReady};
                continue;
            }
        }
        sent.status = sendUnarmed(printer, bytes[sent.count]);
        ++sent.count;
        if ((sent.status.value & (PrinterStatus::kTimeOut | PrinterStatus::kIoError)) != 0) break;
    }
    return sent;
}

PrinterStatus HostPrinter::sendSlowly(std::uint8_t printer, std::uint8_t byte) {
    if (untilPoll_ <= 0) {
        untilPoll_ = kPollEvery;
        if (poll_) poll_();
    }
    if (printer >= ports_.size()) return PrinterStatus{kTimeOut};
    Port& port = ports_[printer];
    if (port.accepting) {
        port.buffer[port.fill] = byte;
        if (++port.fill < kBufferBytes) return PrinterStatus{kReady};
        drain(port);
        return answer(port);
    }
    if (port.sink.kind == PrinterSpec::Kind::Absent) return PrinterStatus{kTimeOut};
    if (port.failed == 0 && !port.finished && ensureOpen(port)) {
        port.accepting = true;
        port.buffer[port.fill++] = byte;
    }
    return answer(port);
}

PrinterStatus HostPrinter::flush(std::uint8_t printer) {
    settle();
    if (printer >= ports_.size()) return PrinterStatus{kReady};
    Port& port = ports_[printer];
    if (port.failed == 0 && port.fill != 0) drain(port);
    return answer(port);
}

std::string HostPrinter::finishPort(int index, Port& port) {
    if (port.finished) return "";
    if (port.failed == 0 && port.fill != 0) drain(port);
    port.finished = true;
    port.accepting = false;
    std::string note;
    if (port.failed != 0 && !port.reported) {
        note = "printer LPT" + std::to_string(index + 1) + " failed: " +
               (port.failed == kOutOfPaper ? "Out of Paper"
                : port.failed == kTimeOut  ? "Device Timeout"
                                           : "Device Fault");
        port.reported = true;
    }
    if (port.fd >= 0) {
        sys_.close(port.fd);
        port.fd = -1;
    }
    if (port.pid > 0) {
        bool stopped = false;
        const int status = waitForCommand(port, stopped);
        port.pid = -1;
        std::string command;
        if (stopped) {
            command = "printer command did not end after its port failed and was stopped";
        } else if (status < 0) {
            command = "printer command could not be waited for";
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            command = "printer command exited with status " + std::to_string(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            command = "printer command ended by signal " + std::to_string(WTERMSIG(status));
        }
        if (!command.empty()) note = note.empty() ? command : note + "; " + command;
    }
    return note;
}

int HostPrinter::waitForCommand(const Port& port, bool& stopped) {
    stopped = false;
    if (port.failed == 0) return sys_.wait(port.pid, std::nullopt);
    // A sink that stopped taking bytes may never end, even with its pipe closed.
    int status = sys_.wait(port.pid, kFailedCommandGrace);
    if (status != PrinterSyscalls::kStillRunning) return status;
    stopped = true;
    sys_.kill(port.pid, SIGTERM);
    status = sys_.wait(port.pid, kFailedCommandGrace);
    if (status != PrinterSyscalls::kStillRunning) return status;
    sys_.kill(port.pid, SIGKILL);
    return sys_.wait(port.pid, std::nullopt);
}

std::string HostPrinter::finish() {
    settle();
    std::string notes;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const std::string note = finishPort(static_cast<int>(i), ports_[i]);
        if (!note.empty()) notes = notes.empty() ? note : notes + "; " + note;
    }
    return notes;
}

}  // namespace brenk::platform::host
