// Every host call the printer ports make, in one place, so that a test can make a call fail
// (EINTR, EPIPE, ENOSPC, a short write, a sink that takes nothing) and check what comes out.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace brenk::platform::host {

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

}  // namespace brenk::platform::host
