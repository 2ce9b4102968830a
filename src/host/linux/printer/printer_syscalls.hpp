// Every host call the printer ports make, in one place, so that a test can make a call fail
// (EINTR, EPIPE, ENOSPC, a short write, a sink that takes nothing) and check what comes out:
// those of the file sink (base/file_sink.hpp: write, poll, the bytes a pipe holds, fstat, flock)
// and those of opening files and running printer commands.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/file_sink.hpp"

namespace brenk::platform::host {

class PrinterSyscalls : public base::SinkCalls {
  public:
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    // Starts /bin/sh -c COMMAND in a process group of its own (its pid), with its standard
    // input the read end of a new pipe; returns the write end (non-blocking, close-on-exec)
    // and the child's pid, or -1 with errno set.
    virtual int spawn(const std::string& command, pid_t& pid) = 0;
    // Waits for the child, for at most `limit` when one is given, and no longer than until
    // `stop` says so (it is asked every few milliseconds); returns its wait status,
    // kStillRunning when the limit passed or `stop` said so first, or -1 with errno set.
    static constexpr int kStillRunning = -2;
    virtual int wait(pid_t pid, std::optional<std::chrono::milliseconds> limit,
                     const std::function<bool()>& stop) = 0;
    // Sends a signal to the process group `group` (the child and whatever it started).
    virtual int killGroup(pid_t group, int signal) = 0;
};

// The real calls of this host.
PrinterSyscalls& hostPrinterSyscalls();

}  // namespace brenk::platform::host
