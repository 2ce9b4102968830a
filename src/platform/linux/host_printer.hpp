// The printer ports on the Linux host: each of LPT1..LPT3 is a file that bytes are appended to,
// a pipe into a shell command, or no port at all. Output is buffered; a failure of the sink is
// sorted into the firmware's three printer failure classes.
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

#include "platform/linux/host_config.hpp"
#include "platform/linux/page_printers.hpp"
#include "platform/linux/printer_command.hpp"
#include "platform/linux/printer_syscalls.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

// The page printers (pdf:, text:, cups), loaded and checked at start-up, and the date their
// documents are stamped with, read when a document is begun.
struct PageSetup {
    std::unique_ptr<PagePrinters> printers;
    std::function<PageDate()> date;
};

// Which of the ports writes to the file of `st`, as "LPT1 (PATH)", if one does, before any of them
// is opened: the file its path names now (a default path that is a symbolic link names no file
// the port would write to, since it is never opened through one), or standard output's.
std::optional<std::string> printerWritingTo(const std::array<PrinterSpec, 3>& ports,
                                            const struct stat& st);

// What a port did with the report, for the line that says where it went.
struct PortDelivery {
    bool opened = false;      // a byte was sent: the sink was opened (the command started)
    std::uint64_t bytes = 0;  // the bytes the sink took
    // A file the bytes or the sheets were appended to: its size when it was opened, 0 for a
    // new or empty file.
    std::uint64_t sizeBefore = 0;
    int sheets = 0;     // a page printer's sheets
    std::string job;    // a print job's line ("request id is ..."), "" for none
    std::string queue;  // its queue
    bool jobQueued = false;
};

class HostPrinter final : public PrinterService {
  public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::uint8_t kReady = 0x90;  // selected, not busy
    // Out of paper with the I/O error bit, as a printer out of paper reports it.
    static constexpr std::uint8_t kOutOfPaper =
        PrinterStatus::kOutOfPaper | PrinterStatus::kIoError;
    static constexpr std::uint8_t kDeviceFault = PrinterStatus::kIoError;
    static constexpr std::uint8_t kTimeOut = PrinterStatus::kTimeOut;
    // Bytes sent between two looks for signals.
    static constexpr int kPollEvery = 4096;

    // sinks: what stands for LPT1, LPT2 and LPT3. A sink is opened (a command started) when
    // its first byte is sent, so a run that prints nothing leaves no trace. timeout: how long a
    // sink may take no byte at all before the port reports a time-out.
    explicit HostPrinter(const std::array<PrinterSpec, 3>& sinks,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30),
                         PrinterSyscalls& sys = hostPrinterSyscalls());
    ~HostPrinter() override;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;

    std::uint16_t portAddress(std::uint8_t printer) override;
    PrinterStatus initialise(std::uint8_t printer) override;
    PrinterStatus send(std::uint8_t printer, std::uint8_t byte) override;
    // Every byte accepted so far goes to the sink; for a printer command, the flush then waits
    // (within the time-out) until the command has read them all, and a command whose reader
    // has gone with bytes unread is a device fault.
    PrinterStatus flush(std::uint8_t printer) override;
    PrinterLane* lane() override { return &lane_; }

    // The end of the run: every port flushed and closed, a printer command waited for (see
    // PrinterCommand::finish). Returns "" or one line for standard error ("printer command
    // exited with status 3"; a failure of the sink that no send or flush had reported yet). A
    // second call returns "".
    std::string finish();

    // Called before the port is initialised, every kPollEvery bytes sent and whenever a signal
    // comes while a sink or a printer file's lock is waited for, so the host can deliver the
    // signal (SIGTERM in the middle of a long report ends it at once).
    void setPoll(std::function<void()> poll) { poll_ = std::move(poll); }
    // The host's signals as the printer sees them: a descriptor that becomes readable when a
    // signal has come (-1 for none), and whether the run ends at once (an ending signal came).
    // Once it does, a port no longer waits for a sink that takes no bytes (what is still in
    // the buffer is dropped) and a printer command is stopped instead of waited for.
    void setSignals(int wakeFd, std::function<bool()> ending);
    // Told, in one line, when a printer file is locked by another run and this run waits for
    // it to finish.
    void setWaitNote(std::function<void(const std::string&)> note) { waitNote_ = std::move(note); }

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
        explicit Port(PrinterSyscalls& sys) : command(sys) {}
        PrinterSpec sink;
        PrinterCommand command;
        int fd = -1;
        bool opened = false;
        bool finished = false;
        std::uint8_t failed = 0;  // the status of the first failure, kept for good
        std::string detail;       // that failure in the host's terms: "PATH: reason"
        bool reported = false;    // a send or flush has returned that failure
        bool accepting = false;   // open, not failed, not finished: a byte just goes in
        std::unique_ptr<std::uint8_t[]> buffer;  // kBufferBytes, made at the open
        std::size_t fill = 0;
        // A page printer's document, begun at the first byte.
        std::unique_ptr<PageDocument> document;
        PortDelivery delivery;
    };

    // While the lane is open to a port, the bytes stored in it are the next bytes of the port's
    // buffer, as many as fit before the buffer must go out (its last byte is left for send) or
    // the next look for signals is due (likewise). settle() counts them in before anything
    // else looks at the buffer or the count; arm() opens the lane again.
    void settle();
    void arm(std::uint8_t printer);
    PrinterStatus put(std::uint8_t printer, std::uint8_t byte);
    bool ensureOpen(Port& port);
    void lockFile(Port& port);
    bool endingAtOnce() const { return endingAtOnce_ && endingAtOnce_(); }
    void drain(Port& port);
    // A page printer's document returned `error` (0 for none): the port's failure, unless the
    // run ends at once (a print job's wait that the end cut short); the port takes bytes again
    // only while there is none.
    void documentFailed(Port& port, int error);
    void awaitReader(Port& port);
    PrinterStatus answer(Port& port);
    std::string finishPort(int index, Port& port);
    bool openDocument(int index, Port& port);
    std::string sinkName(const Port& port) const;
    std::string timeoutText() const;
    std::string finishDocument(Port& port);

    PageSetup pages_;  // before the ports: their documents are the page printers'
    std::array<Port, 3> ports_;
    std::function<void()> poll_;
    int wakeFd_ = -1;
    std::function<bool()> endingAtOnce_;
    std::function<void(const std::string&)> waitNote_;
    std::vector<std::string> reports_;
    // Bytes that may still be sent before the next look for signals, the one that looks
    // included: at least 1, so the first byte looks.
    int untilPoll_ = 1;
    PrinterLane lane_;
    std::chrono::milliseconds timeout_;
    PrinterSyscalls& sys_;
};

}  // namespace brenk::platform::host
