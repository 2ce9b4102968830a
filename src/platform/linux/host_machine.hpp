// The stand-in PC on Linux, built from the command line's options: video memory (mirrored to
// the terminal when there is one), the key source on standard input, the printer ports, the
// speaker, the disk files of the drive map, the clock and the system service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/host_signals.hpp"
#include "platform/linux/host_system.hpp"
#include "platform/linux/options.hpp"
#include "platform/services.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {

class HostMachine {
  public:
    // Throws std::runtime_error with a one-line message when a host resource cannot be set up.
    HostMachine(const Options& options, HostSignals& signals);
    ~HostMachine();
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    Machine& machine();
    const VideoMemory& screen() const;
    HostSystem& system();

    // The run is over: the display's last state drawn, the terminal given back, the printers
    // flushed and closed (a printer command waited for), the tones written out. Returns the
    // notes for standard error; a failure among them makes a normal end's status 3.
    struct Finish {
        std::vector<std::string> notes;
        bool failed = false;
    };
    Finish finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brenk::platform::host
