#include "base/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace brenk::base {

int writeAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds stall,
             std::size_t* written) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stall.count() > 0) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, static_cast<int>(stall.count())) > 0) continue;
            error = EAGAIN;
            break;
        }
        error = n < 0 ? errno : EIO;
        break;
    }
    if (written != nullptr) *written = done;
    return error;
}

}  // namespace brenk::base
