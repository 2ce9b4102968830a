// A file that a printer port appends to: the raw printer file (`--printer PATH`, LPT1.PRN by
// default) and a text: printer's file. It is opened at the port's first byte with O_WRONLY |
// O_APPEND | O_CREAT (mode 0666 less the umask), non-blocking, and the default file never
// through a symbolic link (someone else may have put one in a shared working directory); one
// that is among the run's inputs (the key source) is refused; then it is locked until the end
// of the run, so runs printing to one file print one after the other. A FIFO is written as a
// pipe: its reader is waited for at every flush. Standard output (`-`, `text:-`, `pdf:-`) is
// written as such a file is, but neither created nor locked: a pipe is opened again for a
// description of its own, which can be made non-blocking without touching the one the program
// was given (its other writers share that one); anything else is written through a copy of the
// descriptor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/file_sink.hpp"
#include "host/linux/disk/run_inputs.hpp"
#include "host/linux/host_config.hpp"
#include "host/linux/printer/port_sink.hpp"
#include "host/linux/printer/printer_syscalls.hpp"

namespace brenk::platform::host {

// Told, in one line, when a printer file is locked by another run and this run waits for it,
// and told again when that wait is over (the lock taken, or the wait given up).
struct WaitNote {
    std::function<void(const std::string&)> begins;
    std::function<void()> ends;
};

// Opens the file of `printerSpec` into `fd` and attaches `sink` to it, then locks it; false, with
// fd -1 and the sink's failure set ("PATH: Permission denied"), when it cannot be printed to. The
// descriptor is in `fd` before the lock is waited for (a signal may end the run meanwhile).
bool openPrinterFile(const PrinterSpec& printerSpec, PrinterSyscalls& sys, base::FileSink& sink,
                     const RunInputs* inputs, const WaitNote& note, int& fd);
// What the file of `fd` held before this run printed to it: the size of a regular file, 0 for
// anything else.
std::uint64_t sizeBefore(PrinterSyscalls& sys, int fd);

// A raw printer file: the port's bytes appended as they are.
class RawFileSink final : public PortSink {
  public:
    RawFileSink(PrinterSyscalls& sys, const base::SinkWaits& waits)
        : PortSink(sys, waits), sys_(sys) {}
    ~RawFileSink() override;

    // False with the failure set when the file cannot be printed to.
    bool open(const PrinterSpec& printerSpec, const RunInputs* inputs, const WaitNote& note);

    int take(std::uint8_t* bytes, std::size_t& fill) override { return out_.writeOut(bytes, fill); }
    int flush() override { return out_.awaitReader(); }
    std::string finish(bool atOnce, std::string& report) override;
    int appendedFile() const override { return fd_; }

  private:
    PrinterSyscalls& sys_;
    int fd_ = -1;
};

}  // namespace brenk::platform::host
