// Printer ports on host files and pipes.
//
// A port's sink is opened when its first byte is sent: a file path with O_WRONLY | O_APPEND |
// O_CREAT (bytes appended raw; the default file never through a symbolic link), locked with
// flock() for the rest of the run so that runs printing to one file print one after the
// other; or "|COMMAND", a pipe into /bin/sh -c COMMAND. Bytes collect in a 64 KiB buffer that
// goes out when it is full and at every flush. The sink's descriptor is non-blocking: a write
// that would block waits in poll() for at most the time-out, counted afresh after every byte
// the sink takes, and a sink that takes nothing in that time is a time-out. A short write is
// resumed where it stopped and EINTR is retried, so every byte the sink took is there once.
// The first failure is kept: every later send and flush reports it. A signal that comes while
// a sink is waited for is delivered at once; once the run ends at once, no sink is waited for.
#include "platform/linux/host_printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brenk::platform::host {

namespace {

const char* failureName(std::uint8_t status) {
    return status == HostPrinter::kOutOfPaper ? "Out of Paper"
           : status == HostPrinter::kTimeOut  ? "Device Timeout"
                                              : "Device Fault";
}

}  // namespace

std::string HostPrinter::sinkName(const Port& port) const {
    return port.sink.kind == PrinterSpec::Kind::Command
               ? "the printer command '" + port.sink.target + "'"
               : port.sink.target;
}

std::string HostPrinter::timeoutText() const {
    return std::to_string((timeout_.count() + 999) / 1000) + " seconds";
}

std::string HostPrinter::failureDetail(std::uint8_t printer) const {
    return printer < ports_.size() ? ports_[printer].detail : "";
}

std::uint8_t HostPrinter::statusForError(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kOutOfPaper;
        case ETIMEDOUT:
            return kTimeOut;
        default:
            return kDeviceFault;
    }
}

HostPrinter::HostPrinter(const std::array<PrinterSpec, 3>& sinks, std::chrono::milliseconds timeout,
                         PrinterSyscalls& sys)
    : ports_{Port(sys), Port(sys), Port(sys)}, timeout_(timeout), sys_(sys) {
    for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i].sink = sinks[i];
}

void HostPrinter::setSignals(int wakeFd, std::function<bool()> ending) {
    wakeFd_ = wakeFd;
    endingAtOnce_ = std::move(ending);
    for (Port& port : ports_) port.command.setStop([this] { return endingAtOnce(); });
}

namespace {

// Whether a port of this spec writes to a file (or standard output).
bool writesToFile(const PrinterSpec& spec) {
    return spec.kind == PrinterSpec::Kind::File || spec.kind == PrinterSpec::Kind::Pdf ||
           spec.kind == PrinterSpec::Kind::Text;
}

// The file a port's spec names now.
bool statOfSpec(const PrinterSpec& spec, struct stat& st) {
    if (spec.standardOutput) return ::fstat(STDOUT_FILENO, &st) == 0;
    return spec.named ? ::stat(spec.target.c_str(), &st) == 0
                      : ::lstat(spec.target.c_str(), &st) == 0;
}

std::string portLabel(std::size_t i, const PrinterSpec& spec) {
    return "LPT" + std::to_string(i + 1) + " (" +
           (spec.standardOutput ? std::string("standard output") : spec.target) + ")";
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard output as a raw port's sink. A pipe is opened again for a description of its own,
// which can be made non-blocking without touching the one the program was given (its other
// writers share that one); anything else is written through a copy of the descriptor.
int openStandardOutput() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
        const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

std::optional<std::string> printerWritingTo(const std::array<PrinterSpec, 3>& ports,
                                            const struct stat& st) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        struct stat sink {};
        if (writesToFile(ports[i]) && statOfSpec(ports[i], sink) && sameFile(sink, st))
            return portLabel(i, ports[i]);
    }
    return std::nullopt;
}

std::optional<std::string> HostPrinter::printerWritingTo(const struct stat& st) const {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const Port& port = ports_[i];
        if (!writesToFile(port.sink)) continue;
        struct stat sink {};
        // Not opened yet: the file its spec names now.
        const bool known =
            port.fd >= 0 ? ::fstat(port.fd, &sink) == 0 : statOfSpec(port.sink, sink);
        if (known && sameFile(sink, st)) return portLabel(i, port.sink);
    }
    return std::nullopt;
}

PortDelivery HostPrinter::delivery(std::uint8_t printer) const {
    return printer < ports_.size() ? ports_[printer].delivery : PortDelivery{};
}

HostPrinter::~HostPrinter() {
    (void)finish();
}

std::uint16_t HostPrinter::portAddress(std::uint8_t printer) {
    if (printer >= ports_.size() || ports_[printer].sink.kind == PrinterSpec::Kind::Absent)
        return 0;
    return kPrinterPortWords[printer];
}

PrinterStatus HostPrinter::initialise(std::uint8_t) {
    if (poll_) poll_();
    return PrinterStatus{kReady};
}

bool HostPrinter::ensureOpen(Port& port) {
    if (port.opened) return port.fd >= 0 || port.document;
    port.opened = true;
    if (isPagePrinter(port.sink.kind))
        return openDocument(static_cast<int>(&port - ports_.data()), port);
    port.delivery.opened = true;
    if (port.sink.kind == PrinterSpec::Kind::Command) {
        port.fd = port.command.start(port.sink.target);
    } else if (port.sink.standardOutput) {
        port.fd = openStandardOutput();
    } else {
        const int noLink = port.sink.named ? 0 : O_NOFOLLOW;
        port.fd = sys_.open(
            port.sink.target.c_str(),
            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noLink, 0666);
    }
    if (port.fd < 0) {
        const int error = errno;
        port.failed = statusForError(error);
        port.detail = port.sink.target + ": " + std::strerror(error);
        return false;
    }
    port.buffer = std::make_unique<std::uint8_t[]>(kBufferBytes);
    port.fill = 0;
    if (port.sink.kind == PrinterSpec::Kind::File && !port.sink.standardOutput) {
        lockFile(port);
        // Locked: what the file holds now is what earlier runs printed.
        struct stat st {};
        if (::fstat(port.fd, &st) == 0 && S_ISREG(st.st_mode))
            port.delivery.sizeBefore = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
}

bool HostPrinter::openDocument(int index, Port& port) {
    port.delivery.opened = true;
    struct stat st {};
    if (port.sink.kind == PrinterSpec::Kind::Text && !port.sink.standardOutput &&
        ::stat(port.sink.target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        port.delivery.sizeBefore = static_cast<std::uint64_t>(st.st_size);
    if (pages_.printers) {
        const PageDate date = pages_.date ? pages_.date() : PageDate{1980, 1, 1, 0, 0, 0};
        port.document = pages_.printers->open(index, date);
    }
    if (!port.document) {
        // A set-up without the page printers, or a print job already used, never starts.
        port.failed = kDeviceFault;
        return false;
    }
    port.buffer = std::make_unique<std::uint8_t[]>(kBufferBytes);
    port.fill = 0;
    return true;
}

void HostPrinter::lockFile(Port& port) {
    // Another run printing to the same file holds it until its end; this one waits, so each
    // report comes out whole. A file system without locks is printed to all the same.
    bool told = false;
    while (::flock(port.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;
        if (!told && waitNote_) {
            waitNote_("waiting for " + port.sink.target + ", which another run is printing to");
            told = true;
        }
        if (endingAtOnce()) return;
        pollfd wake{wakeFd_, POLLIN, 0};
        if (::poll(&wake, wakeFd_ >= 0 ? 1 : 0, 100) > 0 && poll_) poll_();
    }
}

void HostPrinter::drain(Port& port) {
    if (port.document) {
        // The page printer lays the bytes out at once; its writes fail as a file's do. A print
        // job's wait that the run's end cut short is no failure of the printer: as for a sink
        // that takes nothing while the run ends at once, the rest is dropped.
        const int error = port.document->feed({port.buffer.get(), port.fill});
        if (error == 0) port.delivery.bytes += port.fill;
        port.fill = 0;
        documentFailed(port, error);
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::size_t done = 0;
    auto deadline = Clock::now() + timeout_;
    while (done < port.fill && port.failed == 0) {
        const ssize_t n = sys_.write(port.fd, port.buffer.get() + done, port.fill - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            port.delivery.bytes += static_cast<std::uint64_t>(n);
            deadline = Clock::now() + timeout_;
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            port.failed = statusForError(error);
            port.detail = error == EPIPE
                              ? sinkName(port) + " stopped reading (" + std::strerror(error) + ")"
                              : sinkName(port) + ": " + std::strerror(error);
            break;
        }
        // The run ends at once: a sink that takes nothing now gets nothing more.
        if (endingAtOnce()) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready[2] = {{port.fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        const int r = sys_.poll(ready, wakeFd_ >= 0 ? 2 : 1,
                                static_cast<int>(std::max<long long>(left.count(), 0)));
        if (r < 0 && errno != EINTR) {
            port.failed = kDeviceFault;
            port.detail = sinkName(port) + ": " + std::strerror(errno);
        } else if (r == 0) {
            port.failed = kTimeOut;
            port.detail = sinkName(port) + " took no byte for " + timeoutText();
        } else if (r > 0 && wakeFd_ >= 0 && ready[1].revents != 0 && poll_) {
            // A signal came: it is delivered now, which may end the run at once. The bytes the
            // sink has not taken stay first in the buffer, so nothing goes out twice.
            std::memmove(port.buffer.get(), port.buffer.get() + done, port.fill - done);
            port.fill -= done;
            done = 0;
            poll_();
        }
        // Ready, hung up or in error: the next write tells which.
    }
    port.fill = 0;  // what the sink took is there; after a failure the rest is dropped
    port.accepting = port.failed == 0 && !port.finished;
}

void HostPrinter::documentFailed(Port& port, int error) {
    if (error != 0 && !endingAtOnce()) {
        port.failed = statusForError(error);
        port.detail = port.document->failure(error);
    }
    port.accepting = error == 0 && port.failed == 0 && !port.finished;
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
    if (printer >= ports_.size()) return;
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
    settle();
    const PrinterStatus status = put(printer, byte);
    arm(printer);
    return status;
}

PrinterStatus HostPrinter::put(std::uint8_t printer, std::uint8_t byte) {
    if (printer >= ports_.size()) return PrinterStatus{kTimeOut};
    if (--untilPoll_ == 0) {
        untilPoll_ = kPollEvery;
        if (poll_) poll_();
    }
    Port& port = ports_[printer];
    if (!port.accepting) {
        if (port.sink.kind == PrinterSpec::Kind::Absent) return PrinterStatus{kTimeOut};
        if (port.failed != 0 || port.finished || !ensureOpen(port)) return answer(port);
        port.accepting = true;
    }
    port.buffer[port.fill] = byte;
    if (++port.fill == kBufferBytes) drain(port);
    return answer(port);
}

PrinterStatus HostPrinter::flush(std::uint8_t printer) {
    settle();
    if (printer >= ports_.size()) return PrinterStatus{kReady};
    Port& port = ports_[printer];
    if (port.failed == 0 && port.fill != 0) drain(port);
    if (port.failed == 0 && port.fd >= 0 && port.sink.kind == PrinterSpec::Kind::Command)
        awaitReader(port);
    if (port.failed == 0 && port.document) documentFailed(port, port.document->flush());
    return answer(port);
}

void HostPrinter::awaitReader(Port& port) {
    // The bytes sit in the pipe until the command reads them: a command that never started or
    // has gone (the pipe has no reader) would otherwise only show at the end. The time-out is
    // counted afresh whenever the command reads some.
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + timeout_;
    int before = -1;
    int pause_ms = 1;
    for (;;) {
        const int unread = sys_.unread(port.fd);
        if (unread <= 0) return;
        pollfd pipe{port.fd, 0, 0};  // POLLERR comes without asking: the reader has gone
        if (sys_.poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLERR) != 0) {
            port.failed = kDeviceFault;
            port.detail = sinkName(port) + " stopped reading with " + std::to_string(unread) +
                          " bytes of the report unread";
            return;
        }
        const auto now = Clock::now();
        if (unread != before) {
            before = unread;
            deadline = now + timeout_;
        } else if (now >= deadline) {
            port.failed = kTimeOut;
            port.detail = sinkName(port) + " read nothing for " + timeoutText();
            return;
        }
        if (endingAtOnce()) return;
        pollfd wake{wakeFd_, POLLIN, 0};
        if (sys_.poll(&wake, wakeFd_ >= 0 ? 1 : 0, pause_ms) > 0 && poll_) poll_();
        pause_ms = std::min(2 * pause_ms, 20);
    }
}

std::string HostPrinter::finishPort(int index, Port& port) {
    if (port.finished) return "";
    if (port.failed == 0 && port.fill != 0) drain(port);
    port.finished = true;
    port.accepting = false;
    std::string note;
    const std::string document = finishDocument(port);
    if (port.failed != 0 && !port.reported) {
        note = "printer LPT" + std::to_string(index + 1) + " failed: " + failureName(port.failed);
        port.reported = true;
    }
    if (!document.empty()) note = note.empty() ? document : note + "; " + document;
    if (port.fd >= 0) {
        sys_.close(port.fd);
        port.fd = -1;
    }
    const std::string command = port.command.finish(port.failed != 0);
    if (!command.empty()) note = note.empty() ? command : note + "; " + command;
    return note;
}

std::string HostPrinter::finishDocument(Port& port) {
    if (!port.document) return "";
    // The document is completed with the pages printed so far, whatever ended the run; a print
    // job of a run that ends at once is cancelled.
    const int error = port.document->finish(endingAtOnce());
    if (error != 0 && port.failed == 0) {
        port.failed = statusForError(error);
        port.detail = port.document->failure(error);
    }
    std::string line = port.document->jobLine();
    const bool queued = port.document->jobQueued();
    port.delivery.sheets = port.document->sheets();
    port.delivery.job = line;
    port.delivery.queue = port.document->jobQueue();
    port.delivery.jobQueued = queued;
    port.document.reset();
    if (queued) {
        reports_.push_back(std::move(line));
        return "";
    }
    // A failure the run was told of is explained after the run, in the host's terms (detail):
    // the job's line would say the same again.
    if (port.reported && line == port.detail) return "";
    return line;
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
