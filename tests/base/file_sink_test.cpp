// The file sink on real descriptors: a FIFO whose reader stops reading, leaves, or leaves with
// bytes unread; a signal that comes while the sink waits; the lock another holder has.
#include "base/file_sink.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/file_lock.hpp"
#include "support/temp_dir.hpp"

namespace brenk::base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A FIFO with a reader that reads when told to, and the sink's end of it.
class Fifo : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string path = (dir / "lp.fifo").string();
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        sink.attach(writer, "lp.fifo");
    }
    void TearDown() override {
        if (reader >= 0) ::close(reader);
        ::close(writer);
    }
    std::size_t readSome(std::size_t most) const {
        std::vector<char> buffer(most);
        const ssize_t n = ::read(reader, buffer.data(), most);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    void closeReader() {
        ::close(reader);
        reader = -1;
    }

    brenk::test::TempDir dir{"file-sink"};
    int reader = -1;
    int writer = -1;
    FileSink sink;
};

TEST_F(Fifo, AReaderThatStopsReadingIsATimeOut) {
    sink.setWaits(SinkWaits{200ms, -1, {}, {}, {}, {}});
    const auto start = Clock::now();
    int result = sink.write(bytesOf(std::string(1 << 20, 'x')));
    if (result == 0) result = sink.flush();
    EXPECT_EQ(result, ETIMEDOUT);
    EXPECT_EQ(sink.detail(), "lp.fifo took no byte for 1 seconds");
    EXPECT_LT(Clock::now() - start, 10s);
    // Kept: the next call fails at once, with the same failure.
    EXPECT_EQ(sink.write(bytesOf("more")), ETIMEDOUT);
}

TEST_F(Fifo, AReaderThatHasGoneIsEPIPEWithoutASignal) {
    EXPECT_EQ(sink.write(bytesOf("A")), 0);
    closeReader();
    // The process is still here: no SIGPIPE.
    EXPECT_EQ(sink.flush(), EPIPE);
    EXPECT_EQ(sink.detail(), "lp.fifo stopped reading (Broken pipe)");
}

// The FIFO takes the bytes at once; a reader that reads everything lets the flush return, one
// that leaves with some unread makes it fail, however little it left.
TEST_F(Fifo, AFlushWaitsForTheReaderAndAReaderGoneWithBytesUnreadIsEPIPE) {
    EXPECT_TRUE(sink.isPipe());
    EXPECT_EQ(sink.write(bytesOf(std::string(3471, 'r'))), 0);
    std::thread everything([this] {
        std::this_thread::sleep_for(50ms);
        for (std::size_t got = 0; got < 3471;) got += readSome(3471);
    });
    EXPECT_EQ(sink.flush(), 0);
    everything.join();

    EXPECT_EQ(sink.write(bytesOf(std::string(3471, 'r'))), 0);
    std::thread some([this] {
        std::this_thread::sleep_for(50ms);
        while (readSome(100) == 0) std::this_thread::sleep_for(1ms);
        closeReader();
    });
    EXPECT_EQ(sink.flush(), EPIPE);
    some.join();
    EXPECT_EQ(sink.detail(), "lp.fifo stopped reading with 3371 bytes unread");
}

TEST_F(Fifo, AReaderThatReadsNothingIsATimeOutOfTheFlush) {
    sink.setWaits(SinkWaits{200ms, -1, {}, {}, {}, {}});
    EXPECT_EQ(sink.write(bytesOf("ABC")), 0);
    EXPECT_EQ(sink.flush(), ETIMEDOUT);
    EXPECT_EQ(sink.detail(), "lp.fifo read nothing for 1 seconds");
}

// A signal that comes while the sink waits is delivered at once. When that ends the run, the
// bytes not yet taken are first in the buffer, counted; once waiting has stopped, a descriptor
// that takes nothing gets nothing more and nothing fails.
TEST_F(Fifo, ASignalWhileWaitingIsDeliveredAndKeepsTheBytesNotTaken) {
    int wake[2];
    ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::write(wake[1], "s", 1), 1);
    bool ending = false;
    int wakes = 0;
    sink.setWaits(SinkWaits{30s,
                            wake[0],
                            [&] {
                                ++wakes;
                                ending = true;
                                throw std::runtime_error("the run ends at once");
                            },
                            [&] { return ending; },
                            {},
                            {}});
    std::vector<std::uint8_t> bytes(1 << 20, 'x');
    std::size_t fill = bytes.size();
    EXPECT_THROW(sink.writeOut(bytes.data(), fill), std::runtime_error);
    EXPECT_EQ(wakes, 1);
    EXPECT_GT(fill, 0u);
    EXPECT_LT(fill, bytes.size());  // the FIFO took a part
    const auto start = Clock::now();
    EXPECT_EQ(sink.writeOut(bytes.data(), fill), 0);
    EXPECT_EQ(sink.flush(), 0);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(fill, 0u);
    ::close(wake[0]);
    ::close(wake[1]);
}

// The host's calls, counting which of the two writes the sink asks for.
class CountingCalls final : public SinkCalls {
  public:
    ssize_t write(int fd, const void* data, std::size_t size) override {
        ++guarded;
        return hostSinkCalls().write(fd, data, size);
    }
    ssize_t writeFile(int fd, const void* data, std::size_t size) override {
        ++plain;
        return hostSinkCalls().writeFile(fd, data, size);
    }
    int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
        return hostSinkCalls().poll(fds, count, timeout_ms);
    }
    int unread(int fd) override { return hostSinkCalls().unread(fd); }
    int fstat(int fd, struct stat& st) override { return hostSinkCalls().fstat(fd, st); }
    int flock(int fd, int operation) override { return hostSinkCalls().flock(fd, operation); }
    int guarded = 0;
    int plain = 0;
};

// Only a pipe or a socket can raise SIGPIPE: a regular file and a device are written with the
// plain call, and a socket whose peer has gone is EPIPE without a signal (one would end this
// test program).
TEST(FileSinkWrites, OnlyAPipeOrASocketIsWrittenWithSIGPIPEHeldBack) {
    brenk::test::TempDir dir{"file-sink-writes"};
    const std::string path = (dir / "LPT1.PRN").string();
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    ::close(sockets[1]);
    struct Case {
        const char* what;
        int fd;
        bool plain;
        int failure;
    };
    const Case cases[] = {
        {"a regular file", ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), true, 0},
        {"a device", ::open("/dev/null", O_WRONLY | O_CLOEXEC), true, 0},
        {"a socket whose peer has gone", sockets[0], false, EPIPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.fd, 0);
        CountingCalls calls;
        FileSink sink(calls);
        sink.attach(c.fd, c.what);
        EXPECT_EQ(sink.write(bytesOf("PAGE\r\n")), 0);
        EXPECT_EQ(sink.drain(), c.failure);
        EXPECT_EQ(calls.plain > 0, c.plain);
        EXPECT_EQ(calls.guarded > 0, !c.plain);
        ::close(c.fd);
    }
    std::string written(6, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::read(fd, written.data(), written.size()), 6);
    ::close(fd);
    EXPECT_EQ(written, "PAGE\r\n");
}

TEST(FileLock, WaitsForAnotherHolderAndSaysSoOnce) {
    brenk::test::TempDir dir{"file-lock"};
    const std::string path = (dir / "SHARED.PRN").string();
    const int holder = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int waiter = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_GE(waiter, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread release([holder] {
        std::this_thread::sleep_for(300ms);
        ::close(holder);
    });
    int notes = 0;
    int drawn = 0;
    SinkWaits waits;
    waits.beforeWait = [&] { ++drawn; };
    EXPECT_EQ(lockForWriting(waiter, hostSinkCalls(), waits, [&] { ++notes; }), LockWait::Locked);
    release.join();
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(drawn, 1);
    // Held now: a third open file gives up once waiting has stopped.
    const int third = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(lockForWriting(third, hostSinkCalls(),
                             SinkWaits{30s, -1, {}, [] { return true; }, {}, {}}, [] {}),
              LockWait::Stopped);
    ::close(third);
    ::close(waiter);
}

// A lock that another holds for good is waited for no longer than the time-out, and the break
// key pressed while it waits (its count grows) ends the wait at once.
TEST(FileLock, TheWaitEndsAfterTheTimeOutOrAtTheBreakKey) {
    brenk::test::TempDir dir{"file-lock"};
    const std::string path = (dir / "SHARED.PRN").string();
    const int holder = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    struct Row {
        const char* what;
        bool pressBreak;
        LockWait ended;
    };
    // clang-format off
    const Row rows[] = {
        {"the time-out passes",    false, LockWait::TimedOut},
        {"the break key is pressed", true, LockWait::Broken},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int waiter = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(waiter, 0);
        std::atomic<unsigned long> breaks{0};
        SinkWaits waits;
        waits.timeout = row.pressBreak ? 30s : 300ms;
        waits.breaks = [&breaks] { return breaks.load(); };
        std::thread press;
        if (row.pressBreak)
            press = std::thread([&breaks] {
                std::this_thread::sleep_for(200ms);
                ++breaks;
            });
        const auto start = Clock::now();
        EXPECT_EQ(lockForWriting(waiter, hostSinkCalls(), waits, [] {}), row.ended);
        const auto took = Clock::now() - start;
        if (press.joinable()) press.join();
        EXPECT_GE(took, row.pressBreak ? 200ms : 300ms);
        EXPECT_LT(took, 5s);
        ::close(waiter);
    }
    ::close(holder);
}

// The break key pressed while a sink waits for a reader that takes nothing ends the wait, as
// a failure that names the break key; before the wait the owner is told, once.
TEST_F(Fifo, TheBreakKeyEndsTheWaitForAReader) {
    // The break key comes as a signal: counted, and the wake descriptor made readable.
    int wake[2];
    ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
    std::atomic<unsigned long> breaks{0};
    int drawn = 0;
    SinkWaits waits;
    waits.wakeFd = wake[0];
    waits.onWake = [&wake] {
        char byte;
        while (::read(wake[0], &byte, 1) > 0) {
        }
    };
    waits.breaks = [&breaks] { return breaks.load(); };
    waits.beforeWait = [&drawn] { ++drawn; };
    sink.setWaits(waits);
    std::thread press([&breaks, &wake] {
        std::this_thread::sleep_for(200ms);
        ++breaks;
        EXPECT_EQ(::write(wake[1], "i", 1), 1);
    });
    std::vector<std::uint8_t> bytes(1 << 20, 'x');
    std::size_t fill = bytes.size();
    const auto start = Clock::now();
    EXPECT_EQ(sink.writeOut(bytes.data(), fill), EINTR);
    press.join();
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(sink.detail(), "the break key ended the wait for lp.fifo");
    EXPECT_EQ(drawn, 1);
    ::close(wake[0]);
    ::close(wake[1]);
}

}  // namespace
}  // namespace brenk::base
