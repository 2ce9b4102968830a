/*
 * Polls for the lock with non-blocking tries, so signals are still delivered during the wait.
 */
#include "base/file_lock.hpp"

#include <poll.h>
#include <sys/file.h>

#include <cerrno>

namespace brenk::base {

bool lockForWriting(int fd, SinkCalls& calls, const SinkWaits& waits,
                    const std::function<void()>& firstWait) {
    bool told = false;
    while (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;  // no locks here: written all the same
        if (!told && firstWait) firstWait();
        told = true;
        // Asked only after a failed try: a free lock is taken even once waiting has stopped.
        if (waits.stopped && waits.stopped()) return false;
        pollfd wake{waits.wakeFd, POLLIN, 0};
        // Without a wakeFd the count is 0 and poll just sleeps 100 ms.
        if (calls.poll(&wake, waits.wakeFd >= 0 ? 1 : 0, 100) > 0 && waits.onWake) waits.onWake();
    }
    return true;
}

}  // namespace brenk::base
