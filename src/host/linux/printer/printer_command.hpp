// A printer command: "|COMMAND" stands for a port whose bytes go into the standard input of
// /bin/sh -c COMMAND. The command is started at the port's first byte and waited for at the
// end of the run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "host/linux/printer/port_sink.hpp"
#include "host/linux/printer/printer_syscalls.hpp"

namespace brenk::platform::host {

class PrinterCommand {
  public:
    // How long a command whose port failed is given to end once its pipe is closed, and then
    // to end after SIGTERM, before SIGKILL.
    static constexpr std::chrono::milliseconds kFailedCommandGrace{2000};

    explicit PrinterCommand(PrinterSyscalls& sys) : sys_(sys) {}
    // Asked while the command is waited for: once it says the run ends at once (an ending
    // signal came), the command is stopped instead of waited for.
    void setStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // How many times the break key has been pressed: pressed while the command is waited for,
    // it is stopped, as when the run ends at once, and that is said.
    void setBreaks(std::function<unsigned long()> breaks) { breaks_ = std::move(breaks); }

    // Starts the command; the write end of its pipe (non-blocking), or -1 with errno set.
    int start(const std::string& command);
    bool started() const { return pid_ > 0; }

    // Waits for the command, its pipe already closed. A healthy command is waited for as long
    // as it takes; one whose port failed (it may have stopped reading and never end) is given
    // kFailedCommandGrace, then SIGTERM, then SIGKILL after as long again; the signals go to
    // its whole process group. When the run ends at once, the group gets SIGTERM and is not
    // waited for. Returns "" or what went wrong, for standard error ("printer command exited
    // with status 3").
    std::string finish(bool portFailed);

  private:
    // The command's wait status once it has ended, and whether it had to be stopped.
    int waitForEnd(bool portFailed, bool& stopped, const std::function<bool()>& stop);

    PrinterSyscalls& sys_;
    std::function<bool()> stop_;
    std::function<unsigned long()> breaks_;
    pid_t pid_ = -1;
};

// A port printing into a command's pipe: a flush waits until the command has read every byte
// (base::FileSink::awaitReader), so a command that cannot run or stops reading is a failure
// before the next screen output; the end closes the pipe and waits for the command.
class CommandSink final : public PortSink {
  public:
    CommandSink(PrinterSyscalls& sys, const base::SinkWaits& waits);
    ~CommandSink() override;

    // Starts the command; false with the failure set when it cannot be.
    bool open(const std::string& command);

    int take(std::uint8_t* bytes, std::size_t& fill) override { return out_.writeOut(bytes, fill); }
    int flush() override { return out_.awaitReader(); }
    std::string finish(bool atOnce, std::string& report) override;

  private:
    PrinterSyscalls& sys_;
    PrinterCommand command_;
    int fd_ = -1;
};

}  // namespace brenk::platform::host
