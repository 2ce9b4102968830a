#include "base/file_sink.hpp"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/quiet_write.hpp"

namespace brenk::base {

namespace {

class HostCalls final : public SinkCalls {
  public:
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return writeQuietly(fd, data, size);
    }
    ssize_t writeFile(int fd, const void* data, std::size_t size) override {
        return ::write(fd, data, size);
    }
    int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
        return ::poll(fds, count, timeout_ms);
    }
    int unread(int fd) override {
        int bytes = 0;
        return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    int fstat(int fd, struct stat& st) override { return ::fstat(fd, &st); }
    int flock(int fd, int operation) override { return ::flock(fd, operation); }
};

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the break key was pressed, where nothing wakes it for that.
constexpr int kBreakLookMs = 100;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

}  // namespace

SinkCalls& hostSinkCalls() {
    static HostCalls calls;  // stateless
    return calls;
}

std::string breakEndedWaitFor(const std::string& name) {
    return "the break key ended the wait for " + name;
}

std::string timeoutText(std::chrono::milliseconds timeout) {
    return std::to_string((timeout.count() + 999) / 1000) + " seconds";
}

FileSink::FileSink(SinkCalls& calls) : calls_(calls) {}

void FileSink::attach(int fd, std::string name) {
    fd_ = fd;
    name_ = std::move(name);
    struct stat st {};
    const bool known = calls_.fstat(fd_, st) == 0;
    pipe_ = known && S_ISFIFO(st.st_mode);
    signalFree_ = known && (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

void FileSink::fail(int error, std::string detail) {
    if (failure_ != 0) return;
    failure_ = error != 0 ? error : EIO;
    detail_ = std::move(detail);
}

void FileSink::failWrite(int error) {
    fail(error, error == EPIPE ? name_ + " stopped reading (" + std::strerror(error) + ")"
                               : name_ + ": " + std::strerror(error));
}

std::span<std::uint8_t> FileSink::space() {
    if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kBufferBytes);
    if (fill_ == kBufferBytes) drain();
    return {buffer_.get() + fill_, kBufferBytes - fill_};
}

int FileSink::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && failure_ == 0) {
        const std::span<std::uint8_t> room = space();
        const std::size_t n = std::min(room.size(), bytes.size());
        std::memcpy(room.data(), bytes.data(), n);
        fill_ += n;
        bytes = bytes.subspan(n);
    }
    return failure_;
}

int FileSink::drain() {
    if (fill_ == 0) return failure_;
    return writeOut(buffer_.get(), fill_);
}

int FileSink::flush() {
    if (drain() == 0) awaitReader();
    return failure_;
}

int FileSink::writeOut(std::uint8_t* data, std::size_t& fill) {
    std::size_t done = 0;
    auto deadline = Clock::now() + waits_.timeout;
    const unsigned long breaksBefore = breaks();
    bool waited = false;
    while (done < fill && failure_ == 0) {
        const ssize_t n = signalFree_ ? calls_.writeFile(fd_, data + done, fill - done)
                                      : calls_.write(fd_, data + done, fill - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
            deadline = Clock::now() + waits_.timeout;
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            failWrite(error);
            break;
        }
        // Waiting has stopped: a descriptor that takes nothing now gets nothing more.
        if (stopped()) break;
        if (breaks() != breaksBefore) {
            fail(EINTR, breakEndedWaitFor(name_));
            break;
        }
        if (!waited) beforeWait();
        waited = true;
        pollfd ready[2] = {{fd_, POLLOUT, 0}, {waits_.wakeFd, POLLIN, 0}};
        // The break key is looked for at least every kBreakLookMs.
        const int left = remainingMs(deadline);
        const int slice = waits_.breaks ? std::min(left, kBreakLookMs) : left;
        const int r = calls_.poll(ready, waits_.wakeFd >= 0 ? 2 : 1, slice);
        if (r < 0 && errno != EINTR) {
            fail(errno, name_ + ": " + std::strerror(errno));
        } else if (r == 0 && slice < left) {
            // A slice of the wait has passed: the break key is looked for again.
        } else if (r == 0) {
            fail(ETIMEDOUT, name_ + " took no byte for " + timeoutText(waits_.timeout));
        } else if (r > 0 && waits_.wakeFd >= 0 && ready[1].revents != 0 && waits_.onWake) {
            // A signal came: it is delivered now, which may end the run at once. The bytes the
            // descriptor has not taken are moved first, so nothing goes out twice.
            std::memmove(data, data + done, fill - done);
            fill -= done;
            done = 0;
            waits_.onWake();
        }
        // Ready, hung up or in error: the next write tells which.
    }
    fill = 0;  // what the descriptor took is there; after a failure the rest is dropped
    return failure_;
}

int FileSink::awaitReader() {
    // The bytes sit in the pipe until the reader reads them: a reader that never came or has
    // gone would otherwise only show at the end, or never. POLLERR comes without asking once
    // the pipe has no reader.
    if (!pipe_ || failure_ != 0) return failure_;
    auto deadline = Clock::now() + waits_.timeout;
    const unsigned long breaksBefore = breaks();
    bool waited = false;
    int before = -1;
    int pauseMs = 1;
    for (;;) {
        const int unread = calls_.unread(fd_);
        if (unread <= 0) return failure_;
        pollfd pipe{fd_, 0, 0};
        if (calls_.poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLERR) != 0) {
            fail(EPIPE,
                 name_ + " stopped reading with " + std::to_string(unread) + " bytes unread");
            return failure_;
        }
        const auto now = Clock::now();
        if (unread != before) {
            before = unread;
            deadline = now + waits_.timeout;
        } else if (now >= deadline) {
            fail(ETIMEDOUT, name_ + " read nothing for " + timeoutText(waits_.timeout));
            return failure_;
        }
        if (stopped()) return failure_;
        if (breaks() != breaksBefore) {
            fail(EINTR, breakEndedWaitFor(name_));
            return failure_;
        }
        if (!waited) beforeWait();
        waited = true;
        pollfd wake{waits_.wakeFd, POLLIN, 0};
        if (calls_.poll(&wake, waits_.wakeFd >= 0 ? 1 : 0, pauseMs) > 0 && waits_.onWake)
            waits_.onWake();
        pauseMs = std::min(2 * pauseMs, 20);
    }
}

}  // namespace brenk::base
