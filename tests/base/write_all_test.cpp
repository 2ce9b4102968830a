// The one write-everything loop: every byte reaches a reader that is slow to take them, a
// descriptor that stays full is given up with what was written, and a failed write is its errno.
#include "base/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace {

using brenk::base::writeAll;
using namespace std::chrono_literals;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        // The smallest buffer the pipe takes, a page, so that a few KiB fill it.
        ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    }
    ~Pipe() {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

TEST(WriteAll, EveryByteReachesAReaderThatTakesThemSlowly) {
    Pipe pipe;
    const std::string bytes = pattern(std::size_t{256} * 1024);
    std::string read;
    std::thread reader([&] {
        char buffer[1000];
        for (;;) {
            std::this_thread::sleep_for(100us);
            const ssize_t n = ::read(pipe.fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            read.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::size_t written = 0;
    EXPECT_EQ(writeAll(pipe.fds[1], bytes.data(), bytes.size(), 5000ms, &written), 0);
    ::close(pipe.fds[1]);
    pipe.fds[1] = -1;
    reader.join();
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(read, bytes);
}

TEST(WriteAll, AFullDescriptorIsGivenUpWithWhatWasWritten) {
    Pipe pipe;
    const std::string bytes = pattern(std::size_t{64} * 1024);
    for (const auto stall : {0ms, 20ms}) {
        std::size_t written = 0;
        EXPECT_EQ(writeAll(pipe.fds[1], bytes.data(), bytes.size(), stall, &written), EAGAIN);
        // What the pipe took, and no more: drain it and count.
        std::size_t taken = 0;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe.fds[0], buffer, sizeof buffer)) > 0) {
            taken += static_cast<std::size_t>(n);
            if (taken >= written) break;
        }
        EXPECT_GT(written, 0U);
        EXPECT_LT(written, bytes.size());
        EXPECT_EQ(taken, written);
    }
}

TEST(WriteAll, AFailedWriteIsItsErrno) {
    Pipe pipe;
    ::close(pipe.fds[0]);
    pipe.fds[0] = -1;
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);
    std::size_t written = 99;
    EXPECT_EQ(writeAll(pipe.fds[1], "abc", 3, 0ms, &written), EPIPE);
    EXPECT_EQ(written, 0U);
    ::sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(writeAll(-1, "abc", 3), EBADF);
    EXPECT_EQ(writeAll(-1, "", 0), 0);  // nothing to write, nothing asked of the descriptor
}

}  // namespace
