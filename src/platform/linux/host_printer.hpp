// The printer ports on the Linux host: each of LPT1..LPT3 is a file that bytes are appended to,
// a pipe into a shell command, or no port at all. Output is buffered; a failure of the sink is
// sorted into the firmware's three printer failure classes.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/options.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

// Every host call the printers make, in one place, so that a test can make a call fail (EINTR,
// EPIPE, ENOSPC, a short write, a sink that takes nothing) and check what comes out.
class PrinterSyscalls {
  public:
    virtual ~PrinterSyscalls() = default;
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    // A write that never raises SIGPIPE: a reader that has gone answers EPIPE.
    virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
    virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
    virtual int close(int fd) = 0;
    // Starts /bin/sh -c COMMAND with its standard input the read end of a new pipe; returns
    // the write end (non-blocking, close-on-exec) and the child's pid, or -1 with errno set.
    virtual int spawn(const std::string& command, pid_t& pid) = 0;
    // Waits for the child, for at most `limit` when one is given; returns its wait status,
    // kStillRunning when the limit passed first, or -1 with errno set.
    static constexpr int kStillRunning = -2;
    virtual int wait(pid_t pid, std::optional<std::chrono::milliseconds> limit) = 0;
    // Sends the child a signal.
    virtual int kill(pid_t pid, int signal) = 0;
};

// The real calls of this host.
PrinterSyscalls& hostPrinterSyscalls();

class HostPrinter final : public PrinterService {
  public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    // How long a command whose port failed is given to end at the finish, and then to end after
    // SIGTERM.
    static constexpr std::chrono::milliseconds kFailedCommandGrace{2000};
    static constexpr std::uint8_t kReady = 0x90;  // selected, not busy
    // Out of paper with the I/O error bit, as a printer out of paper reports it.
    static constexpr std::uint8_t kOutOfPaper =
        PrinterStatus::kOutOfPaper | PrinterStatus::kIoError;
    static constexpr std::uint8_t kDeviceFault = PrinterStatus::kIoError;
    static constexpr std::uint8_t kTimeOut = PrinterStatus::kTimeOut;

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
    Sent sendBytes(std::uint8_t printer, std::span<const std::uint8_t> bytes) override;
    PrinterStatus flush(std::uint8_t printer) override;
    PrinterLane* lane() override { return &lane_; }

    // The end of the run: every port flushed and closed, a printer command waited for (one
    // whose port failed, which may never end by itself, for kFailedCommandGrace; then it is
    // stopped with SIGTERM, and SIGKILL after as long again). Returns
    // "" or one line for standard error ("printer command exited with status 3"; a failure of
    // the sink that no send or flush had reported yet). A second call returns "".
    std::string finish();

    // Called before the port is initialised and every few thousand bytes sent, so the host can
    // deliver a signal (SIGTERM in the middle of a long report ends it at once).
    void setPoll(std::function<void()> poll) { poll_ = std::move(poll); }

    // The errno of a failed write or open as a printer status: ENOSPC, EDQUOT, EFBIG out of
    // paper; anything else a device fault.
    static std::uint8_t statusForError(int error);

  private:
    struct Port {
        PrinterSpec sink;
        int fd = -1;
        pid_t pid = -1;
        bool opened = false;
        bool finished = false;
        std::uint8_t failed = 0;  // the status of the first failure, kept for good
        bool reported = false;    // a send or flush has returned that failure
        bool accepting = false;   // open, not failed, not finished: a byte just goes in
        std::unique_ptr<std::uint8_t[]> buffer;  // kBufferBytes, made at the open
        std::size_t fill = 0;
    };

    // While a port is armed, the lane is open to it: bytes sent to it, or stored in the lane by
    // the caller, go straight into its buffer, as many as fit before the buffer must go out or
    // the next look for signals is due. Its fill and untilPoll_ are brought up to date
    // (settled) before anything else looks at them.
    void settle();
    void arm(std::uint8_t printer);
    [[gnu::noinline]] PrinterStatus sendAndArm(std::uint8_t printer, std::uint8_t byte);
    [[gnu::noinline]] Sent sendBytesAndArm(std::uint8_t printer,
                                           std::span<const std::uint8_t> bytes);
    PrinterStatus sendUnarmed(std::uint8_t printer, std::uint8_t byte);
    Sent sendBytesUnarmed(std::uint8_t printer, std::span<const std::uint8_t> bytes);
    [[gnu::noinline]] PrinterStatus sendSlowly(std::uint8_t printer, std::uint8_t byte);
    [[gnu::noinline]] Sent sendBytesSlowly(std::uint8_t printer,
                                           std::span<const std::uint8_t> bytes);
    bool ensureOpen(Port& port);
    void drain(Port& port);
    PrinterStatus answer(Port& port);
    std::string finishPort(int index, Port& port);
    // The command's wait status once it has ended, and whether it had to be stopped.
    int waitForCommand(const Port& port, bool& stopped);

    static constexpr int kPollEvery = 4096;
    static constexpr std::size_t kShortRun = 32;  // the longest run sendBytes copies in place

    std::array<Port, 3> ports_;
    std::function<void()> poll_;
    int untilPoll_ = 1;
    PrinterLane lane_;
    std::chrono::milliseconds timeout_;
    PrinterSyscalls& sys_;
};

}  // namespace brenk::platform::host
