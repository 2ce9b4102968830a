// Runs of bytes through HostPrinter::sendBytes: a run is one send per byte, stopping after the
// first byte whose status fails. Each case is checked against a second printer on the same
// scripted sink that is given the same bytes one send at a time.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/host_printer.hpp"
#include "support/scripted_printer_syscalls.hpp"

namespace brenk::platform::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kReady = 0x90;
constexpr std::uint8_t kOutOfPaper = 0x28;
constexpr std::uint8_t kFailBits = PrinterStatus::kTimeOut | PrinterStatus::kIoError;

// A sink that is always ready for more, whose files close quietly and which runs no command.
class ReadySyscalls : public PrinterSyscalls {
  public:
    int poll(pollfd* fds, nfds_t, int) override {
        fds[0].revents = POLLOUT;
        return 1;
    }
    int close(int) override { return 0; }
    int spawn(const std::string&, pid_t&) override {
        errno = ENOSYS;
        return -1;
    }
    int wait(pid_t, std::optional<std::chrono::milliseconds>) override { return 0; }
    int kill(pid_t, int) override { return 0; }
};

// A sink whose writes follow a script: take up to `take` bytes, or fail with `error`. Past the
// script every byte is taken.
using ScriptedSink = brenk::test::ScriptedPrinterSyscalls;

std::array<PrinterSpec, 3> lpt1() {
    return {PrinterSpec{PrinterSpec::Kind::File, "x"}, PrinterSpec{}, PrinterSpec{}};
}

// Bytes 0..255 in a pattern that does not repeat with the buffer size.
Bytes pattern(std::size_t n, std::size_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((seed + i) * 37 + i / 7);
    return b;
}

// What a run of bytes gives when each is sent alone, stopping after the first failing status.
PrinterService::Sent sendOneByOne(HostPrinter& printer, const Bytes& run) {
    PrinterService::Sent sent;
    for (const std::uint8_t b : run) {
        sent.status = printer.send(0, b);
        ++sent.count;
        if ((sent.status.value & kFailBits) != 0) break;
    }
    return sent;
}

struct Script {
    const char* name;
    std::deque<ScriptedSink::Step> steps;
};

void PrintTo(const Script& script, std::ostream* os) {
    *os << script.name;
}

class HostPrinterRuns : public testing::TestWithParam<Script> {};

// Run lengths 0 to 40 in turn (the short runs and the longer ones), until well past two
// buffers, so that runs end exactly at, and cross, the end of the buffer.
TEST_P(HostPrinterRuns, RunsAreOneSendPerByte) {
    ScriptedSink runSink(GetParam().steps);
    ScriptedSink byteSink(GetParam().steps);
    HostPrinter runs(lpt1(), std::chrono::seconds(30), runSink);
    HostPrinter bytes(lpt1(), std::chrono::seconds(30), byteSink);

    std::size_t total = 0;
    std::size_t seed = 0;
    bool failed = false;
    for (std::size_t length = 0; total < 2 * HostPrinter::kBufferBytes + 5000;
         length = (length + 1) % 41) {
        const Bytes run = pattern(length, seed++);
        const PrinterService::Sent viaRun = runs.sendBytes(0, run);
        const PrinterService::Sent viaBytes = sendOneByOne(bytes, run);
        ASSERT_EQ(viaRun.count, viaBytes.count) << "run " << seed << " of " << length;
        if (length != 0) {
            ASSERT_EQ(viaRun.status.value, viaBytes.status.value);
        }
        failed = failed || (viaRun.status.value & kFailBits) != 0;
        total += length;
    }
    EXPECT_EQ(runs.flush(0).value, bytes.flush(0).value);
    EXPECT_EQ(runSink.sink, byteSink.sink);
    if (!failed) {
        EXPECT_EQ(runSink.sink.size(), total);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, HostPrinterRuns,
    testing::Values(Script{"TakesAll", {}},
                    Script{"ShortWritesAndRetries",
                           {{1000}, {0, EINTR}, {3}, {0, EAGAIN}, {40000}, {0, EINTR}}},
                    Script{"FullAtTheFirstBuffer", {{0, ENOSPC}}},
                    Script{"FullAtTheSecondBuffer", {{70000}, {0, ENOSPC}}},
                    Script{"BrokenAfterSomeBytes", {{1234}, {0, EIO}}}),
    [](const testing::TestParamInfo<Script>& p) { return std::string(p.param.name); });

TEST(HostPrinterRun, TheRunThatFillsTheBufferStopsAtTheFailingByteAndTheNextFailsAtOnce) {
    ScriptedSink sink({{100}, {0, ENOSPC}});
    HostPrinter printer(lpt1(), std::chrono::seconds(30), sink);
    // Seven-byte runs up to two bytes below the buffer's end.
    const std::size_t runs = (HostPrinter::kBufferBytes - 2) / 7;
    ASSERT_EQ(runs * 7, HostPrinter::kBufferBytes - 2);
    Bytes sent;
    for (std::size_t i = 0; i < runs; ++i) {
        const Bytes run = pattern(7, i);
        const PrinterService::Sent s = printer.sendBytes(0, run);
        ASSERT_EQ(s.count, 7u);
        ASSERT_EQ(s.status.value, kReady);
        sent.insert(sent.end(), run.begin(), run.end());
    }
    // The second byte of this run fills the buffer; its write finds the sink full.
    const PrinterService::Sent crossing = printer.sendBytes(0, pattern(7, runs));
    EXPECT_EQ(crossing.count, 2u);
    EXPECT_EQ(crossing.status.value, kOutOfPaper);
    // Every later run stops at its first byte with the same status.
    const PrinterService::Sent next = printer.sendBytes(0, pattern(5, 0));
    EXPECT_EQ(next.count, 1u);
    EXPECT_EQ(next.status.value, kOutOfPaper);
    // The sink holds what it took before it was full, nothing more.
    EXPECT_EQ(sink.sink, Bytes(sent.begin(), sent.begin() + 100));
}

// Sinks that keep what each port's file received, told apart by the descriptor of the open.
class PortSinks final : public ReadySyscalls {
  public:
    std::map<int, Bytes> files;
    std::map<std::string, int> opened;

    int open(const char* path, int, mode_t) override {
        const int fd = 10 + static_cast<int>(opened.size());
        opened[path] = fd;
        return fd;
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        files[fd].insert(files[fd].end(), p, p + size);
        return static_cast<ssize_t>(size);
    }
};

// Single bytes and runs to two ports in turn, with flushes between: each sink gets its own
// bytes in order, across several buffers, and the host is still asked to look for signals
// every few thousand bytes however the bytes come.
TEST(HostPrinterRun, BytesAndRunsToTwoPortsInTurnKeepEachPortsOrder) {
    PortSinks sinks;
    HostPrinter printer({PrinterSpec{PrinterSpec::Kind::File, "one"},
                         PrinterSpec{PrinterSpec::Kind::File, "two"}, PrinterSpec{}},
                        std::chrono::seconds(30), sinks);
    int polls = 0;
    printer.setPoll([&polls] { ++polls; });
    std::array<Bytes, 2> expected;
    std::size_t total = 0;
    for (std::size_t i = 0; total < 3 * HostPrinter::kBufferBytes; ++i) {
        const auto port = static_cast<std::uint8_t>(i % 7 < 5 ? 0 : 1);
        const Bytes run = pattern(i % 37, i);
        if (i % 3 == 0) {
            for (const std::uint8_t b : run) ASSERT_EQ(printer.send(port, b).value, kReady);
        } else {
            const PrinterService::Sent sent = printer.sendBytes(port, run);
            ASSERT_EQ(sent.count, run.size());
            if (!run.empty()) {
                ASSERT_EQ(sent.status.value, kReady);
            }
        }
        if (i % 101 == 0) {
            ASSERT_EQ(printer.flush(port).value, kReady);
        }
        expected[port].insert(expected[port].end(), run.begin(), run.end());
        total += run.size();
    }
    EXPECT_EQ(printer.flush(0).value, kReady);
    EXPECT_EQ(printer.flush(1).value, kReady);
    EXPECT_EQ(sinks.files[sinks.opened["one"]], expected[0]);
    EXPECT_EQ(sinks.files[sinks.opened["two"]], expected[1]);
    // A look for signals at least every 8 KiB, and not at every few hundred bytes.
    EXPECT_GE(polls, static_cast<int>(total / 8192));
    EXPECT_LE(polls, static_cast<int>(total / 1024));
}

}  // namespace
}  // namespace brenk::platform::host
