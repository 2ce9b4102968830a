#include "host/linux/printer/host_printer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_printer_syscalls.hpp"
#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The status of a port that has not failed; failures are compared with their own values, such as
// 0x28 or 0x08.
constexpr std::uint8_t kReady = 0x90;

class Dir : public brenk::test::TempDir {
  public:
    Dir() : TempDir("brenk-printer") {}
};

// Only the first port gets a target. The other two keep the default spec, which makes a port
// absent.
std::array<PrinterSpec, 3> lpt1(PrinterSpec::Kind kind, std::string target) {
    return {PrinterSpec{kind, std::move(target)}, PrinterSpec{}, PrinterSpec{}};
}

// A sink whose every write answers from a script: take up to n bytes, or fail with an errno.
// Past the script, every byte is taken. The bytes taken are kept, to check that none is lost
// or doubled.
using ScriptedSyscalls = brenk::test::ScriptedPrinterSyscalls;

// Each value depends on its index alone, so numbered(3) is the start of numbered(50). The i / 256
// term shifts each block by one: index 0 gives 0, while index 256 gives 7936 + 1, which is 1 as a
// byte. Losing or doubling a whole block of 256 therefore still shows in a comparison.
Bytes numbered(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    return b;
}

TEST(HostPrinter, PortsArePresentUnlessNone) {
    HostPrinter printer({PrinterSpec{PrinterSpec::Kind::File, "/dev/null"}, PrinterSpec{},
                         PrinterSpec{PrinterSpec::Kind::Command, "cat >/dev/null"}});
    EXPECT_NE(printer.portAddress(0), 0);
    EXPECT_EQ(printer.portAddress(1), 0);
    EXPECT_NE(printer.portAddress(2), 0);
    EXPECT_EQ(printer.initialise(0).value, kReady);
}

TEST(HostPrinter, WriteFailuresSortIntoThePrinterClasses) {
    struct Case {
        int error;
        std::uint8_t status;
    };
    for (const Case& c : std::vector<Case>{{ENOSPC, 0x28},
                                           {EDQUOT, 0x28},
                                           {EFBIG, 0x28},
                                           {EPIPE, 0x08},
                                           {EIO, 0x08},
                                           {EBADF, 0x08}}) {
        ScriptedSyscalls sys;
        // One failing step only: a second write would succeed, so the repeated status and the
        // single entry in writeSizes show that the failed byte is not tried again.
        sys.script = {{0, c.error}};
        HostPrinter printer(lpt1(PrinterSpec::Kind::File, "x"), std::chrono::seconds(30), sys);
        EXPECT_EQ(printer.send(0, 'A').value, kReady);  // still in the buffer
        EXPECT_EQ(printer.flush(0).value, c.status) << std::strerror(c.error);
        // Once failed, always failed, and nothing further reaches the sink.
        EXPECT_EQ(printer.send(0, 'B').value, c.status);
        EXPECT_EQ(printer.flush(0).value, c.status);
        EXPECT_EQ(sys.writeSizes.size(), 1u);
        EXPECT_EQ(printer.finish(), "");  // already reported
    }
}

TEST(HostPrinter, ShortWritesAndInterruptionsLoseAndDoubleNothing) {
    ScriptedSyscalls sys;
    // Each round takes 8 bytes in two pieces, with an interruption after the first and a full sink
    // after the second, so the writer must resume at the right offset both times.
    for (int i = 0; i < 2000; ++i) {
        sys.script.push_back({7});
        sys.script.push_back({0, EINTR});
        sys.script.push_back({1});
        sys.script.push_back({0, EAGAIN});  // then poll says ready
    }
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, "x"), std::chrono::seconds(30), sys);
    // Two full buffers and a tail: the sends write out the full ones, and the flush has to write
    // the last 1000 bytes.
    const Bytes sent = numbered(HostPrinter::kBufferBytes * 2 + 1000);
    for (std::uint8_t b : sent) ASSERT_EQ(printer.send(0, b).value, kReady);
    EXPECT_EQ(printer.flush(0).value, kReady);
    EXPECT_EQ(sys.sink, sent);
    EXPECT_EQ(printer.finish(), "");
    EXPECT_EQ(sys.opened.size(), 1u);
    // Counted while the printer still exists, so it is finish() that closes the file, not the
    // destructor.
    EXPECT_EQ(sys.closes, 1);
}

TEST(HostPrinter, FailureAfterSomeBytesKeepsExactlyThoseBytes) {
    ScriptedSyscalls sys;
    // Two short writes take 10 + 5 = 15 bytes before the error, so the other 85 of the 100 never
    // reach the sink.
    sys.script = {{10}, {5}, {0, ENOSPC}};
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, "x"), std::chrono::seconds(30), sys);
    const Bytes sent = numbered(100);
    for (std::uint8_t b : sent) printer.send(0, b);
    EXPECT_EQ(printer.flush(0).value, 0x28);
    EXPECT_EQ(sys.sink, Bytes(sent.begin(), sent.begin() + 15));
}

TEST(HostPrinter, SinkThatTakesNothingWithinTheTimeOutIsATimeOut) {
    ScriptedSyscalls sys;
    sys.script = {{3}, {0, EAGAIN}, {0, EAGAIN}};
    // The first EAGAIN leads to a poll that answers ready and a retry; the second leads to a poll
    // that answers 0, which ends the write as a time-out with 3 bytes taken.
    sys.pollResults = {1, 0};  // ready once, then nothing within the time-out
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, "x"), std::chrono::milliseconds(5), sys);
    for (std::uint8_t b : numbered(50)) printer.send(0, b);
    EXPECT_EQ(printer.flush(0).value, 0x01);
    EXPECT_EQ(printer.send(0, 'z').value, 0x01);
    EXPECT_EQ(sys.sink, Bytes(numbered(3)));
}

TEST(HostPrinter, UnreportedFailureIsTheFinishNote) {
    ScriptedSyscalls sys;
    sys.script = {{0, ENOSPC}};
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, "x"), std::chrono::seconds(30), sys);
    // No flush follows, so the write happens inside finish() and no earlier status could report
    // the error. The note is given once; the second finish() is empty.
    printer.send(0, 'A');
    EXPECT_EQ(printer.finish(), "printer LPT1 failed: Out of Paper: x: No space left on device");
    EXPECT_EQ(printer.finish(), "");
}

TEST(HostPrinter, DevFullIsOutOfPaper) {
    // On Linux this device opens normally and fails each write with ENOSPC, so the real system
    // calls are tested without filling a disk.
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, "/dev/full"));
    EXPECT_EQ(printer.send(0, 'A').value, kReady);
    EXPECT_EQ(printer.flush(0).value, 0x28);
    EXPECT_EQ(printer.send(0, 'B').value, 0x28);
}

TEST(HostPrinter, FileGetsRawBytesAppended) {
    Dir dir;
    const fs::path out = dir.path() / "LPT1.PRN";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the printer opens the file.
    std::ofstream(out) << "old";
    Bytes expected = {'o', 'l', 'd'};
    // Includes 0, CR LF, 26 and values above 127, which a text conversion or a string end would
    // change or cut.
    const Bytes sent = {140, 0, 13, 10, 255, 'A', 26};
    {
        HostPrinter printer(lpt1(PrinterSpec::Kind::File, out.string()));
        for (std::uint8_t b : sent) printer.send(0, b);
        EXPECT_EQ(printer.flush(0).value, kReady);
        EXPECT_EQ(printer.finish(), "");
    }
    expected.insert(expected.end(), sent.begin(), sent.end());
    EXPECT_EQ(dir.read("LPT1.PRN"), expected);
}

// The file is opened for the first byte, not by the constructor, so an unused port leaves no empty
// file behind.
TEST(HostPrinter, NothingSentOpensNothing) {
    Dir dir;
    const fs::path out = dir.path() / "UNUSED.PRN";
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, out.string()));
    EXPECT_EQ(printer.flush(0).value, kReady);
    EXPECT_EQ(printer.finish(), "");
    EXPECT_FALSE(fs::exists(out));
}

TEST(HostPrinter, UnwritablePathIsADeviceFault) {
    Dir dir;
    HostPrinter printer(lpt1(PrinterSpec::Kind::File, (dir.path() / "no" / "such").string()));
    // The directory is missing, so the open fails. Because the first send opens the file, that
    // send already returns the fault, unlike a write error, which waits for the flush.
    EXPECT_EQ(printer.send(0, 'A').value, 0x08);
}

TEST(HostPrinter, PipeCommandGetsTheBytesAndIsWaitedFor) {
    Dir dir;
    const fs::path out = dir.path() / "piped";
    HostPrinter printer(lpt1(PrinterSpec::Kind::Command, "cat > '" + out.string() + "'"));
    const Bytes sent = numbered(HostPrinter::kBufferBytes + 123);
    for (std::uint8_t b : sent) ASSERT_EQ(printer.send(0, b).value, kReady);
    // Sends the 123 bytes still in the buffer, closes the pipe so that cat sees the end of its
    // input, and waits for it. Without the wait the file could be read too early.
    EXPECT_EQ(printer.finish(), "");
    EXPECT_EQ(dir.read("piped"), sent);
}

TEST(HostPrinter, PipeCommandsExitStatusIsTheFinishNote) {
    HostPrinter printer(lpt1(PrinterSpec::Kind::Command, "cat >/dev/null; exit 3"));
    printer.send(0, 'A');
    // The command reads all its input, so the port stays ready; its exit status can only be known
    // after finish() has closed the pipe and waited.
    EXPECT_EQ(printer.flush(0).value, kReady);
    EXPECT_EQ(printer.finish(), "printer command exited with status 3");
}

TEST(HostPrinter, PipeWhoseReaderIsGoneIsADeviceFaultWithoutASignal) {
    HostPrinter printer(lpt1(PrinterSpec::Kind::Command, "exec 0<&-; exit 0"));
    printer.send(0, 'A');
    // The reader closes its end; the writes then meet EPIPE (SIGPIPE is not delivered).
    std::uint8_t status = kReady;
    // The shell may not have closed its end yet, and a pipe accepts bytes until then, so the first
    // flushes can succeed. The loop repeats until one fails, with a bound so that a missing fault
    // ends the test.
    for (int i = 0; i < 2000 && status == kReady; ++i) {
        for (std::uint8_t b : numbered(4096)) printer.send(0, b);
        status = printer.flush(0).value;
    }
    EXPECT_EQ(status, 0x08);
    EXPECT_EQ(printer.finish(), "");
}

// How a printer command is ended at the finish: a healthy port's command is waited for without
// a limit; one whose port failed gets a grace period after its pipe closed, then SIGTERM, then
// SIGKILL, each after as long again.
TEST(HostPrinter, CommandOfAFailedPortIsStoppedWhenItDoesNotEnd) {
    constexpr int kStill = PrinterSyscalls::kStillRunning;
    constexpr auto kGrace = PrinterCommand::kFailedCommandGrace;
    using Limits = std::vector<std::optional<std::chrono::milliseconds>>;
    struct Case {
        const char* what;
        bool fails;                // the write of the first byte fails with EPIPE
        // Raw wait statuses: 3 << 8 is an exit with status 3, a bare signal number is an end by
        // that signal, and kStill means the limit ran out first.
        std::deque<int> waits;     // the answers of the waits, in turn
        // An empty limit waits until the command ends. It is used for a healthy port, and after
        // SIGKILL, which a process cannot ignore.
        Limits limits;             // the limits the waits were given
        std::vector<int> signals;  // the signals sent
        std::string note;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"healthy: waited for without a limit", false, {0}, {std::nullopt}, {}, ""},
        {"healthy and slow: still waited for", false, {3 << 8}, {std::nullopt}, {}, "printer command exited with status 3"},
        {"failed, ends by itself", true, {0}, {kGrace}, {}, "printer LPT1 failed: Device Fault: the printer command 'lp' stopped reading (Broken pipe)"},
        {"failed, ends at SIGTERM", true, {kStill, SIGTERM}, {kGrace, kGrace}, {SIGTERM}, "printer LPT1 failed: Device Fault: the printer command 'lp' stopped reading (Broken pipe); printer command did not end after its port failed and was stopped"},
        {"failed, ends only at SIGKILL", true, {kStill, kStill, SIGKILL}, {kGrace, kGrace, std::nullopt}, {SIGTERM, SIGKILL}, "printer LPT1 failed: Device Fault: the printer command 'lp' stopped reading (Broken pipe); printer command did not end after its port failed and was stopped"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSyscalls sys;
        sys.commandPid = 4321;
        sys.waitResults = c.waits;
        if (c.fails) sys.script = {{0, EPIPE}};
        HostPrinter printer(lpt1(PrinterSpec::Kind::Command, "lp"), std::chrono::seconds(30), sys);
        // The byte stays in the buffer, so in the failing cases EPIPE is met inside finish() and
        // the port's failure comes first in the note.
        printer.send(0, 'A');
        EXPECT_EQ(printer.finish(), c.note);
        EXPECT_EQ(sys.waitLimits, c.limits);
        EXPECT_EQ(sys.signals, c.signals);
        EXPECT_EQ(sys.opened, std::vector<std::string>{"|lp"});
    }
}

}  // namespace
}  // namespace brenk::platform::host
