// The one loop that writes a whole run of bytes to a descriptor, for the writers that are no file
// sink: the terminal's picture, the terminal's bytes at an emergency end, a tool's output file
// and standard output.
#pragma once

#include <chrono>
#include <cstddef>

namespace brenk::base {

// Writes all `size` bytes of `data` to `fd`: a write cut short is resumed, and one interrupted
// by a signal is made again. A descriptor that takes nothing now (EAGAIN) is waited for, at most
// `stall` each time it stalls (none by default). Returns 0, or the errno of the write that
// failed (EIO for a write that took nothing); `written` (if given) has the bytes that were
// written either way. Safe in a signal handler: it calls only write and poll.
int writeAll(int fd, const void* data, std::size_t size,
             std::chrono::milliseconds stall = std::chrono::milliseconds(0),
             std::size_t* written = nullptr) noexcept;

}  // namespace brenk::base
