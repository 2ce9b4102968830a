#include "base/file_lock.hpp"

#include <poll.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace brenk::base {

LockWait lockForWriting(int fd, SinkCalls& calls, const SinkWaits& waits,
                        const std::function<void()>& firstWait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + waits.timeout;
    const unsigned long breaks = waits.breaks ? waits.breaks() : 0;
    bool told = false;
    while (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LockWait::NoLocks;
        if (waits.stopped && waits.stopped()) return LockWait::Stopped;
        if (waits.breaks && waits.breaks() != breaks) return LockWait::Broken;
        const auto now = Clock::now();
        if (now >= deadline) return LockWait::TimedOut;
        if (!told) {
            if (firstWait) firstWait();
            if (waits.beforeWait) waits.beforeWait();
        }
        told = true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd wake{waits.wakeFd, POLLIN, 0};
        if (calls.poll(&wake, waits.wakeFd >= 0 ? 1 : 0,
                       static_cast<int>(std::min<long long>(left, 100))) > 0 &&
            waits.onWake)
            waits.onWake();
    }
    return LockWait::Locked;
}

}  // namespace brenk::base
