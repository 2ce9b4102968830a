// The lock of a file that several runs write to: each takes it for as long as it writes, so
// their output comes out one after the other, each whole.
#pragma once

#include <cstdint>
#include <functional>

#include "base/file_sink.hpp"

namespace brenk::base {

// How the wait for a file's lock ended.
enum class LockWait : std::uint8_t {
    Locked,    // the lock is held
    NoLocks,   // a file system without locks: written all the same
    Stopped,   // waiting has stopped (the run ends at once)
    TimedOut,  // another held it for the whole time-out
    Broken,    // the break key ended the wait
};

// Takes an exclusive lock (flock) on the file open on `fd` for as long as it stays open, so
// that runs writing to one file write one after the other: while another holds it, `firstWait`
// is called once (then the sink's beforeWait) and the lock is tried again every 100 ms, signals
// delivered as a sink's waits deliver them, until it is taken, the time-out has passed since
// the wait began, the break key is pressed, or waiting has stopped.
LockWait lockForWriting(int fd, SinkCalls& calls, const SinkWaits& waits,
                        const std::function<void()>& firstWait);

}  // namespace brenk::base
