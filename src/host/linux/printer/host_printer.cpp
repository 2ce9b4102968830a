// Printer ports on host files, pipes and page printers.
//
// A port's sink is made when its first byte is sent (see port_sink.hpp): a raw file appended to
// (printer_file.hpp), a pipe into /bin/sh -c COMMAND (printer_command.hpp), or a page printer's
// document (page_port.hpp). Bytes collect in the port's 64 KiB buffer, which the print
// statements reach directly through the lane (printer_lane.hpp); the sink takes the buffer when
// it is full and at every flush. The first failure is kept: every later send and flush reports
// it. The host's signals are let in as printer_signals.hpp says.
#include "host/linux/printer/host_printer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/linux/printer/page_port.hpp"
#include "host/linux/printer/printer_command.hpp"

namespace brenk::platform::host {

namespace {

const char* failureName(std::uint8_t status) {
    return status == HostPrinter::kOutOfPaper ? "Out of Paper"
           : status == HostPrinter::kTimeOut  ? "Device Timeout"
                                              : "Device Fault";
}

void join(std::string& notes, const std::string& note) {
    if (!note.empty()) notes = notes.empty() ? note : notes + "; " + note;
}

// Whether a port of this destination writes to a file (or standard output).
bool writesToFile(const PrinterSpec& printerSpec) {
    return printerSpec.kind == PrinterSpec::Kind::File ||
           printerSpec.kind == PrinterSpec::Kind::Pdf ||
           printerSpec.kind == PrinterSpec::Kind::Text;
}

// The file a port's destination names now.
bool statOfSpec(const PrinterSpec& printerSpec, struct stat& st) {
    if (printerSpec.standardOutput) return ::fstat(STDOUT_FILENO, &st) == 0;
    return printerSpec.named ? ::stat(printerSpec.target.c_str(), &st) == 0
                             : ::lstat(printerSpec.target.c_str(), &st) == 0;
}

std::string portLabel(std::size_t i, const PrinterSpec& printerSpec) {
    return "LPT" + std::to_string(i + 1) + " (" +
           (printerSpec.standardOutput ? std::string("standard output") : printerSpec.target) + ")";
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
        case EINTR:  // the break key ended a wait: the printer did not answer in time
            return kTimeOut;
        default:
            return kDeviceFault;
    }
}

HostPrinter::HostPrinter(const std::array<PrinterSpec, 3>& sinks, std::chrono::milliseconds timeout,
                         PrinterSyscalls& sys)
    : timeout_(timeout), sys_(sys) {
    for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i].printerSpec = sinks[i];
}

HostPrinter::~HostPrinter() {
    (void)finish();
}

std::optional<std::string> HostPrinter::printerWritingTo(const struct stat& st) const {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const Port& port = ports_[i];
        if (!writesToFile(port.printerSpec)) continue;
        struct stat sink {};
        // Not opened yet, or a document renamed into place at the end: the file its destination
        // names now.
        const int fd = port.sink ? port.sink->appendedFile() : -1;
        const bool known = fd >= 0 ? sys_.fstat(fd, sink) == 0 : statOfSpec(port.printerSpec, sink);
        if (known && sameFile(sink, st)) return portLabel(i, port.printerSpec);
    }
    return std::nullopt;
}

PortDelivery HostPrinter::delivery(std::uint8_t printer) const {
    if (printer >= ports_.size()) return {};
    const Port& port = ports_[printer];
    if (port.state == Port::State::Finished) return port.delivery;
    if (port.sink) return port.sink->delivery();
    PortDelivery delivery;
    delivery.opened = port.state != Port::State::Unopened;
    return delivery;
}

std::uint16_t HostPrinter::portAddress(std::uint8_t printer) {
    if (printer >= ports_.size() || ports_[printer].printerSpec.kind == PrinterSpec::Kind::Absent)
        return 0;
    return kPrinterPortWords[printer];
}

PrinterStatus HostPrinter::initialise(std::uint8_t) {
    signals_.poll();
    return PrinterStatus{kReady};
}

std::unique_ptr<PortSink> HostPrinter::makeSink(int index, const PrinterSpec& printerSpec) {
    const base::SinkWaits waits = signals_.sinkWaits(timeout_);
    if (printerSpec.kind == PrinterSpec::Kind::Command) {
        auto sink = std::make_unique<CommandSink>(sys_, waits);
        sink->open(printerSpec.target);
        return sink;
    }
    if (printerSpec.kind == PrinterSpec::Kind::File) {
        auto sink = std::make_unique<RawFileSink>(sys_, waits);
        sink->open(printerSpec, inputs_, waitNote_);
        return sink;
    }
    // A page printer: a set-up without the page printers, or a print job already used, has no
    // document and never starts.
    std::unique_ptr<PageDocument> document;
    if (pages_.printers) {
        const PageDate date = pages_.date ? pages_.date() : PageDate{1980, 1, 1, 0, 0, 0};
        document = pages_.printers->open(index, date, pages_.jobName ? pages_.jobName() : "");
    }
    if (!document) return nullptr;
    return std::make_unique<PageSink>(printerSpec, std::move(document), sys_, waits, inputs_,
                                      waitNote_);
}

bool HostPrinter::open(int index, Port& port) {
    port.delivery.opened = true;
    port.sink = makeSink(index, port.printerSpec);
    if (!port.sink || port.sink->failure() != 0) {
        port.state = Port::State::Failed;
        if (port.sink)
            noteFailure(port);
        else
            port.status = kDeviceFault;
        return false;
    }
    port.buffer = std::make_unique<std::uint8_t[]>(kBufferBytes);
    port.fill = 0;
    port.state = Port::State::Open;
    return true;
}

void HostPrinter::noteFailure(Port& port) {
    if (port.status != 0 || !port.sink || port.sink->failure() == 0) return;
    port.status = statusForError(port.sink->failure());
    port.detail = port.sink->detail();
    if (port.state == Port::State::Open) port.state = Port::State::Failed;
}

void HostPrinter::take(Port& port) {
    if (port.sink->take(port.buffer.get(), port.fill) != 0) noteFailure(port);
}

PrinterStatus HostPrinter::answer(Port& port) {
    if (port.status != 0) {
        port.reported = true;
        return PrinterStatus{port.status};
    }
    return PrinterStatus{kReady};
}

void HostPrinter::settle() {
    const LaneWindow::Stored stored = lane_.close();
    if (stored.printer == PrinterLane::kNone) return;
    ports_[stored.printer].fill += stored.bytes;
    signals_.countBytes(static_cast<int>(stored.bytes));
}

void HostPrinter::arm(std::uint8_t printer) {
    if (printer >= ports_.size()) return;
    Port& port = ports_[printer];
    if (port.state != Port::State::Open) return;
    const std::size_t room =
        std::min(kBufferBytes - 1 - port.fill, static_cast<std::size_t>(signals_.untilPoll() - 1));
    lane_.open(printer, port.buffer.get() + port.fill, room);
}

void HostPrinter::renewLane(std::uint8_t printer) {
    settle();
    signals_.pollNow();
    arm(printer);
}

PrinterStatus HostPrinter::send(std::uint8_t printer, std::uint8_t byte) {
    settle();
    const PrinterStatus status = put(printer, byte);
    arm(printer);
    return status;
}

PrinterStatus HostPrinter::put(std::uint8_t printer, std::uint8_t byte) {
    if (printer >= ports_.size()) return PrinterStatus{kTimeOut};
    signals_.countByte();
    Port& port = ports_[printer];
    if (port.state != Port::State::Open) {
        if (port.printerSpec.kind == PrinterSpec::Kind::Absent) return PrinterStatus{kTimeOut};
        if (port.state != Port::State::Unopened || !open(printer, port)) return answer(port);
    }
    port.buffer[port.fill] = byte;
    if (++port.fill == kBufferBytes) take(port);
    return answer(port);
}

PrinterStatus HostPrinter::flush(std::uint8_t printer) {
    settle();
    if (printer >= ports_.size()) return PrinterStatus{kReady};
    Port& port = ports_[printer];
    if (port.state == Port::State::Open && port.fill != 0) take(port);
    if (port.state == Port::State::Open && port.sink->flush() != 0) noteFailure(port);
    return answer(port);
}

std::string HostPrinter::finishPort(int index, Port& port) {
    if (port.state == Port::State::Finished) return "";
    std::string report;
    std::string tail;
    if (port.sink) {
        if (port.state == Port::State::Open && port.fill != 0) take(port);
        port.fill = 0;  // after a failure the rest is dropped
        tail = port.sink->finish(signals_.endingAtOnce(), report);
        noteFailure(port);
        port.delivery = port.sink->delivery();
        if (port.status != 0) port.delivery.failure = port.detail;
    }
    port.state = Port::State::Finished;
    std::string note;
    if (port.status != 0 && !port.reported) {
        // No send or flush reported it: the run never showed it, so the line says what and why.
        note = "printer LPT" + std::to_string(index + 1) + " failed: " + failureName(port.status);
        if (!port.detail.empty()) note += ": " + port.detail;
        port.reported = true;
    }
    // A print job's line that says what its failure says: the run was told of that failure and
    // it is explained in the host's terms (detail), here or after the run, so not again.
    if (!tail.empty() && tail == port.detail) tail.clear();
    join(note, tail);
    if (!report.empty()) reports_.push_back(std::move(report));
    return note;
}

std::string HostPrinter::finish() {
    settle();
    std::string notes;
    for (std::size_t i = 0; i < ports_.size(); ++i)
        join(notes, finishPort(static_cast<int>(i), ports_[i]));
    return notes;
}

}  // namespace brenk::platform::host
