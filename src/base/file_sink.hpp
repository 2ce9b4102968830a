// A descriptor that bytes are written to through a buffer: the one way every output of the
// system is written (printer files, printer commands, the page printers' files, the sound file,
// the screen dump, brenk-printout's output).
//
//  - Bytes collect in a 64 KiB buffer that goes out when it is full and at every drain.
//  - A write that would block (a non-blocking descriptor: a FIFO, a pipe) waits in poll() for
//    at most the time-out, counted afresh after every byte the descriptor takes; one that takes
//    nothing in that time is a time-out (ETIMEDOUT).
//  - A short write is resumed where it stopped and EINTR is retried, so every byte the
//    descriptor took is there once. No write raises SIGPIPE: a reader that has gone is EPIPE.
//  - A pipe or a FIFO holds what was written until its reader reads it: flush() waits (within
//    the time-out, counted afresh whenever the reader reads some) until it has, and a reader
//    gone with bytes unread is EPIPE, so a lost byte shows no later than the flush.
//  - A signal that comes while the sink waits is handed to the owner at once (SinkWaits); once
//    the owner says waiting has stopped (the run ends at once), a descriptor that takes nothing
//    now gets nothing more; the break key pressed during a wait ends it as a failure (EINTR).
//    Before a wait the owner is told (beforeWait), so that the display is drawn as it stands.
//  - The first failure is kept, with one line naming the sink and the reason ("/dev/full: No
//    space left on device"), and every later call returns it; the bytes after it are dropped.
// A file that runs write to one after the other is locked with file_lock.hpp.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/output_timeout.hpp"

namespace brenk::base {

// Every call a sink makes of the system, so that a test can make one fail.
class SinkCalls {
  public:
    virtual ~SinkCalls() = default;
    // write(2) that never raises SIGPIPE (see quiet_write.hpp).
    virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
    // write(2) to a descriptor that cannot raise SIGPIPE (a regular file or a device): the
    // plain call, without write()'s two changes of the signal mask; write() where a caller's
    // calls are all one.
    virtual ssize_t writeFile(int fd, const void* data, std::size_t size) {
        return write(fd, data, size);
    }
    virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
    // The bytes written into a pipe that its reader has not read yet; -1 when that cannot be
    // told.
    virtual int unread(int fd) = 0;
    virtual int fstat(int fd, struct stat& st) = 0;
    virtual int flock(int fd, int operation) = 0;
};

// The system's own calls.
SinkCalls& hostSinkCalls();

// How a sink waits for a descriptor that takes nothing now.
struct SinkWaits {
    std::chrono::milliseconds timeout = kOutputTimeout;
    // Readable when a signal has come (-1: none is looked at).
    int wakeFd = -1;
    // Called when wakeFd becomes readable during a wait, to deliver the signal; it may throw
    // (the run ends at once), and the sink is then left with exactly the bytes not yet taken
    // in its buffer. Waiting goes on when it returns.
    std::function<void()> onWake;
    // True once waiting has stopped for good (the run ends at once).
    std::function<bool()> stopped;
    // How many times the break key has been pressed so far (none: never): a wait during which
    // the count grows gives up, as after the time-out, with the break key named as the reason
    // (EINTR).
    std::function<unsigned long()> breaks;
    // Called once when a wait begins, before the sink blocks: what shows the run's state is
    // brought up to date.
    std::function<void()> beforeWait;
};

// "the break key ended the wait for NAME": a wait's failure when the break key ended it.
std::string breakEndedWaitFor(const std::string& name);

// "30 seconds": the time-out as failures name it.
std::string timeoutText(std::chrono::milliseconds timeout);

class FileSink {
  public:
    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

    explicit FileSink(SinkCalls& calls = hostSinkCalls());
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void setWaits(SinkWaits waits) { waits_ = std::move(waits); }
    const SinkWaits& waits() const { return waits_; }

    // Writes to `fd` from now on; the descriptor stays the owner's to close. `name` is how the
    // failures name it (a path, "the printer command 'lp'", "standard output"). A pipe or FIFO
    // is found out here (flush() waits for its reader), and so is a descriptor that cannot
    // raise SIGPIPE (a regular file or a device, written with writeFile).
    void attach(int fd, std::string name);
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    bool isPipe() const { return pipe_; }

    // Bytes through the buffer; returns 0 or the first failure.
    int write(std::span<const std::uint8_t> bytes);
    // The buffer's free part, for a producer that puts its bytes straight in (then added());
    // written out first when it is full.
    std::span<std::uint8_t> space();
    void added(std::size_t count) { fill_ += count; }
    std::size_t buffered() const { return fill_; }
    // The bytes the descriptor has taken so far.
    std::uint64_t written() const { return written_; }
    // The buffer written out.
    int drain();
    // drain(), then for a pipe or FIFO the wait for its reader.
    int flush();
    // For a pipe or FIFO: waits until its reader has read every byte written (nothing to do
    // for anything else).
    int awaitReader();

    // A caller's own buffer written out, as drain() writes the sink's: the first `fill` bytes
    // of `data`. `fill` becomes 0; when onWake throws, the bytes not yet taken are first in
    // `data` and `fill` counts them.
    int writeOut(std::uint8_t* data, std::size_t& fill);

    int failure() const { return failure_; }
    // The first failure in one line, "" while there is none.
    const std::string& detail() const { return detail_; }
    // Records a failure of the owner's (an open that failed, a refusal): kept as the sink's own.
    void fail(int error, std::string detail);

  private:
    bool stopped() const { return waits_.stopped && waits_.stopped(); }
    unsigned long breaks() const { return waits_.breaks ? waits_.breaks() : 0; }
    void beforeWait() const {
        if (waits_.beforeWait) waits_.beforeWait();
    }
    void failWrite(int error);

    SinkCalls& calls_;
    SinkWaits waits_;
    int fd_ = -1;
    std::string name_;
    bool pipe_ = false;
    bool signalFree_ = false;  // a regular file or a device: no write can raise SIGPIPE
    std::unique_ptr<std::uint8_t[]> buffer_;  // kBufferBytes, made when first used
    std::size_t fill_ = 0;
    std::uint64_t written_ = 0;
    int failure_ = 0;
    std::string detail_;
};

}  // namespace brenk::base
