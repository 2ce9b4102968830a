// The lock of a file that several runs write to: each takes it for as long as it writes, so
// their output comes out one after the other, each whole.
#pragma once

#include <functional>

#include "base/file_sink.hpp"

namespace brenk::base {

// Takes an exclusive lock (flock) on the file open on `fd` for as long as it stays open, so
// that runs writing to one file write one after the other: while another holds it, `firstWait`
// is called once and the lock is tried again every 100 ms, signals delivered as a sink's waits
// deliver them, until it is taken or waiting has stopped. A file system without locks is
// written all the same. Returns whether the lock is held.
bool lockForWriting(int fd, SinkCalls& calls, const SinkWaits& waits,
                    const std::function<void()>& firstWait);

}  // namespace brenk::base
