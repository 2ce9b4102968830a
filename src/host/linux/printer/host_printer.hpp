// The printer ports on the Linux host: each of LPT1..LPT3 is a file that bytes are appended to,
// a pipe into a shell command, a page printer, or no port at all. A port's bytes collect in a
// buffer of its own that its sink takes when it is full and at every flush; a failure of the
// sink is sorted into the firmware's three printer failure classes.
#pragma once

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_sink.hpp"
#include "base/output_timeout.hpp"
#include "host/linux/disk/run_inputs.hpp"
#include "host/linux/host_config.hpp"
#include "host/linux/printer/page_printer_module.hpp"
#include "host/linux/printer/port_sink.hpp"
#include "host/linux/printer/printer_file.hpp"
#include "host/linux/printer/printer_lane.hpp"
#include "host/linux/printer/printer_signals.hpp"
#include "host/linux/printer/printer_syscalls.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

// The page printers (pdf:, text:, cups), loaded and checked at start-up, and the date their
// documents are stamped with, read when a document is begun.
struct PageSetup {
    std::unique_ptr<PagePrinters> printers;
    std::function<PageDate()> date;
    // What a print job holds, as its name (UTF-8), when its document begins; none: the
    // report's title.
    std::function<std::string()> jobName;
};

// Which of the ports writes to the file of `st`, as "LPT1 (PATH)", if one does, before any of
// them is opened: the file its path names now (a default path that is a symbolic link names no
// file the port would write to, since it is never opened through one), or standard output's.
std::optional<std::string> printerWritingTo(const std::array<PrinterSpec, 3>& ports,
                                            const struct stat& st);

class HostPrinter final : public PrinterService {
  public:
    // A port's buffer, which its sink writes out as a file sink writes its own.
    static constexpr std::size_t kBufferBytes = base::FileSink::kBufferBytes;
    static constexpr std::uint8_t kReady = 0x90;  // selected, not busy
    // Out of paper with the I/O error bit, as a printer out of paper reports it.
    static constexpr std::uint8_t kOutOfPaper =
        PrinterStatus::kOutOfPaper | PrinterStatus::kIoError;
    static constexpr std::uint8_t kDeviceFault = PrinterStatus::kIoError;
    static constexpr std::uint8_t kTimeOut = PrinterStatus::kTimeOut;
    static constexpr int kPollEvery = PrinterSignals::kPollEvery;

    // sinks: what stands for LPT1, LPT2 and LPT3. A sink is opened (a command started) when
    // its first byte is sent, so a run that prints nothing leaves no trace. timeout: how long a
    // sink may take no byte at all before the port reports a time-out.
    explicit HostPrinter(const std::array<PrinterSpec, 3>& sinks,
                         std::chrono::milliseconds timeout = base::kOutputTimeout,
                         PrinterSyscalls& sys = hostPrinterSyscalls());
    ~HostPrinter() override;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;

    std::uint16_t portAddress(std::uint8_t printer) override;
    PrinterStatus initialise(std::uint8_t printer) override;
    PrinterStatus send(std::uint8_t printer, std::uint8_t byte) override;
    // Every byte accepted so far goes to the sink, and then whatever the sink waits for before
    // the display shows more: a printer command's or a FIFO's reader (within the time-out, a
    // reader gone with bytes unread is a device fault), a page printer's sheets written.
    PrinterStatus flush(std::uint8_t printer) override;
    PrinterLane* lane() override { return lane_.lane(); }
    // The bytes in the lane are counted, the signals looked for at once (the count of bytes to
    // the next look starts again) and the lane opened again: its room is then bounded by the
    // port's buffer alone.
    void renewLane(std::uint8_t printer) override;

    // The end of the run: every port flushed and closed, a printer command waited for (see
    // PrinterCommand::finish), a document completed. Returns "" or one line for standard error
    // ("printer command exited with status 3"; a failure of the sink that no send or flush had
    // reported yet). A second call returns "".
    std::string finish();

    // See PrinterSignals: the host's poll, its wake descriptor, whether the run ends at once,
    // the break key's count and what draws the display before a wait.
    void setPoll(std::function<void()> poll) { signals_.setPoll(std::move(poll)); }
    void setSignals(int wakeFd, std::function<bool()> ending,
                    std::function<unsigned long()> breaks = {},
                    std::function<void()> beforeWait = {}) {
        signals_.setSignals(wakeFd, std::move(ending), std::move(breaks), std::move(beforeWait));
    }
    // Told, in one line, when a printer file is locked by another run and this run waits for
    // it to finish.
    void setWaitNote(WaitNote note) { waitNote_ = std::move(note); }
    // The files the run reads, which no port prints into.
    void setInputs(const RunInputs* inputs) { inputs_ = inputs; }

    // The page printers' setup; needed before the first byte of a pdf:, text: or cups port.
    void setPages(PageSetup setup) { pages_ = std::move(setup); }
    // Lines for standard error that report without a failure (the print system's job id), for
    // the end of the run after finish().
    const std::vector<std::string>& reports() const { return reports_; }

    // Which port writes to the file of `st`, as "LPT1 (PATH)", if one does: the file it appends
    // or renders to, whether it is open yet or not.
    std::optional<std::string> printerWritingTo(const struct stat& st) const;

    // What port `printer` did with the report; meaningful after finish().
    PortDelivery delivery(std::uint8_t printer) const;

    // The first failure of a port in the host's terms ("/dev/full: No space left on device"),
    // "" when it has not failed.
    std::string failureDetail(std::uint8_t printer) const;

    // The errno of a failed write or open as a printer status: ENOSPC, EDQUOT, EFBIG out of
    // paper; ETIMEDOUT (a sink or print server that took nothing for the time-out) a time-out;
    // anything else a device fault.
    static std::uint8_t statusForError(int error);

  private:
    struct Port {
        enum class State : std::uint8_t {
            Unopened,  // no byte yet
            Open,      // a byte just goes into the buffer
            Failed,    // the sink failed: every send and flush reports it
            Finished,  // the end of the run
        };
        PrinterSpec printerSpec;
        State state = State::Unopened;
        std::unique_ptr<PortSink> sink;          // from the first byte
        std::unique_ptr<std::uint8_t[]> buffer;  // kBufferBytes, made with the sink
        std::size_t fill = 0;
        std::uint8_t status = 0;  // the status of the first failure, kept for good
        std::string detail;       // that failure in the host's terms: "PATH: reason"
        bool reported = false;    // a send or flush has returned that failure
        PortDelivery delivery;    // the sink's, once it is finished
    };

    // Counts the bytes the lane took into their port before anything looks at its buffer, and
    // opens the lane again after a call (see printer_lane.hpp).
    void settle();
    void arm(std::uint8_t printer);
    PrinterStatus put(std::uint8_t printer, std::uint8_t byte);
    bool open(int index, Port& port);
    std::unique_ptr<PortSink> makeSink(int index, const PrinterSpec& printerSpec);
    void take(Port& port);
    void noteFailure(Port& port);
    PrinterStatus answer(Port& port);
    std::string finishPort(int index, Port& port);

    // Before the ports, which outlive neither: their documents are the page printers', and
    // their sinks wait as the signals say.
    PageSetup pages_;
    PrinterSignals signals_;
    WaitNote waitNote_;
    const RunInputs* inputs_ = nullptr;
    std::array<Port, 3> ports_;
    std::vector<std::string> reports_;
    LaneWindow lane_;
    std::chrono::milliseconds timeout_;
    PrinterSyscalls& sys_;
};

}  // namespace brenk::platform::host
