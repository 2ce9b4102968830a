// The stand-in PC on Linux, built from a host configuration: video memory (mirrored to
// the terminal when there is one), the key source on standard input, the printer ports, the
// speaker, the disk files of the drive map, the clock and the system service.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/disk/host_files.hpp"
#include "host/linux/disk/run_inputs.hpp"
#include "host/linux/host_config.hpp"
#include "host/linux/host_system.hpp"
#include "host/linux/printer/host_printer.hpp"
#include "host/linux/signals/host_signals.hpp"
#include "platform/services.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {

// The drives of a configuration: drive 0 the working directory, the letters as mapped.
DriveMap drivesOf(const HostConfig& config);

// What the run's disk would find for `fcb`'s name, looked up before the run as the run's open
// looks it up (see HostFiles::findExisting), a file one of the configuration's printers writes
// to refused. Nothing is made.
ExistingFile findScoreFile(const HostConfig& config, const Fcb& fcb, std::uint64_t recordBytes);

// What a print job is named for what it holds: the name of the score file opened (the last
// part of its host path) and the page label (UTF-8), "NAME - LABEL"; a control character or a
// byte that is not UTF-8 shows as '?'.
std::string printJobName(const std::string& scoreFile, const std::string& label);

class HostMachine {
  public:
    // Throws std::runtime_error with a one-line message when a host resource cannot be set up.
    HostMachine(const HostConfig& config, HostSignals& signals);
    ~HostMachine();
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    Machine& machine();
    const VideoMemory& screen() const;
    HostSystem& system();
    // The files the run reads (the key source, the score files), which no output replaces.
    const RunInputs& inputs() const;

    // The run is over: the display's last state drawn, the terminal given back, the printers
    // flushed and closed (a printer command waited for), the tones written out. Returns the
    // notes for standard error; a failure among them makes a normal end's status 3.
    struct Finish {
        std::vector<std::string> notes;
        // Lines that report without a failure: a queued print job's request id.
        std::vector<std::string> reports;
        bool failed = false;
    };
    Finish finish();

    // What the host can tell afterwards about the files and printers of the run, for
    // explanations in its own terms.
    struct Facts {
        DiskFacts disk;
        std::array<std::string, 3> printerFailures;  // "PATH: reason", "" for none
        std::array<bool, 3> printerAbsent{};         // the port is "none"
        std::vector<std::pair<char, std::string>> mappedDrives;
        std::array<PortDelivery, 3> deliveries;  // after finish()
        bool keySourceEnded = false;             // no key will come from it again
    };
    Facts facts() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brenk::platform::host
