// A write to a pipe or file that never raises SIGPIPE, for every sink of printer bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace brenk::base {

// write(2), with SIGPIPE held back for the call; a SIGPIPE the call itself raised is taken away
// again, so a reader that has gone shows only as EPIPE. errno is the write's.
ssize_t writeQuietly(int fd, const void* data, std::size_t size);

}  // namespace brenk::base
