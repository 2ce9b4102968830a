// Faults from outside, against the real program: printers that fill up, break off or were never
// there, a score file that changes underneath the run or is no plain file, signals that end the
// run in the middle of a report, and key streams of random bytes. Every case must end with its
// defined message and exit status, leave the score file as it was, and lose no byte that the
// printer had accepted. Printer sinks are shell commands that act after the first byte arrives,
// so each fault strikes at a known point of the run without any timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/linux/disk/host_files.hpp"
#include "support/real_run.hpp"

namespace {

using namespace brenk::test;
namespace fs = std::filesystem;

// ------------------------------------------------------------ printer faults

struct PrinterFault {
    const char* name;
    int records;
    std::string printer;  // --printer value; WORK stands for the workspace
    const char* message;
    const char* explained = "";  // what standard error says of it, when the case says
};

// Printed by its name, so test names stay the same from run to run.
void PrintTo(const PrinterFault& p, std::ostream* os) {
    *os << p.name;
}

class PrinterFaults : public ::testing::TestWithParam<PrinterFault> {};

TEST_P(PrinterFaults, EndWithTheFaultsMessageAndLeaveTheScoreFile) {
    const PrinterFault& fault = GetParam();
    Workspace w;
    const std::string scores = scoreFile(fault.records);
    writeAll(w / "SCORES.DAT", scores);
    ASSERT_EQ(::mkfifo((w / "unread.fifo").c_str(), 0600), 0);

    std::string printer = fault.printer;
    if (const auto at = printer.find("WORK"); at != std::string::npos)
        printer.replace(at, 4, w.dir().string());
    const Outcome o = w.run({"--printer", printer}, kTypedName);

    expectErrorEnd(o, fault.message);
    EXPECT_EQ(readAll(w / "SCORES.DAT"), scores);
    EXPECT_NE(o.errors.find(fault.explained), std::string::npos) << o.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, PrinterFaults,
    ::testing::Values(
        // A full device: the failure surfaces at the end of a short report at the latest, in
        // place of the closing message, and at once in a long one.
        PrinterFault{"FullDeviceShortReport", 10, "/dev/full", "Out of Paper"},
        PrinterFault{"FullDeviceLongReport", 2000, "/dev/full", "Out of Paper"},
        // The page printers fail as the raw printer does, in place of the closing message at
        // the latest, and say where and why.
        PrinterFault{"PdfFullDeviceShortReport", 10, "pdf:/dev/full", "Out of Paper",
                     "Out of Paper: /dev/full: No space left on device"},
        PrinterFault{"PdfFullDeviceLongReport", 2000, "pdf:/dev/full", "Out of Paper",
                     "Out of Paper: /dev/full: No space left on device"},
        PrinterFault{"TextFullDeviceShortReport", 10, "text:/dev/full", "Out of Paper",
                     "Out of Paper: /dev/full: No space left on device"},
        // A reader that takes a little and goes away: the pipe breaks in mid-report.
        PrinterFault{"ReaderExits", 2000, "|head -c 1000 >/dev/null", "Device Fault"},
        // A named pipe that nobody opened for reading cannot take a byte.
        PrinterFault{"FifoWithoutReader", 10, "WORK/unread.fifo", "Device Fault"},
        PrinterFault{"PdfFifoWithoutReader", 10, "pdf:WORK/unread.fifo", "Device Fault"},
        PrinterFault{"TextFifoWithoutReader", 10, "text:WORK/unread.fifo", "Device Fault"},
        // A short report fits in the pipe; a command that never reads it (not found, or one
        // that ends at once) is found before "REPORT FINISHED" is shown.
        PrinterFault{"CommandNotFound", 10, "|nosuchcommand-of-brenk", "Device Fault"},
        PrinterFault{"CommandThatReadsNothing", 10, "|true", "Device Fault"}),
    [](const ::testing::TestParamInfo<PrinterFault>& p) { return std::string(p.param.name); });

// A reader that takes the first 1000 bytes and then takes no more, without going away: once the
// sink has taken nothing for the printer's time-out the run ends with "Device Timeout", what the
// reader took is the start of the report, and the stuck command is stopped a grace period later
// instead of being waited for.
TEST(PrinterFaults, SinkThatStopsTakingBytes) {
    Workspace w;
    const std::string scores = scoreFile(2000);
    writeAll(w / "SCORES.DAT", scores);
    const fs::path taken = w / "TAKEN.OUT";
    const auto start = std::chrono::steady_clock::now();
    // The time-out is one second here (the hidden test option) rather than the usual 30.
    const Outcome o = w.run({"--printer", "|head -c 1000 >'" + taken.string() + "'; exec sleep 600",
                             "--printer-timeout-ms", "1000"},
                            kTypedName);
    const auto took = std::chrono::steady_clock::now() - start;

    expectErrorEnd(o, "Device Timeout");
    EXPECT_EQ(readAll(taken), report(2000, 2000).substr(0, 1000));
    EXPECT_EQ(readAll(w / "SCORES.DAT"), scores);
    EXPECT_NE(o.errors.find("printer command did not end after its port failed and was stopped"),
              std::string::npos)
        << o.errors;
    // The time-out, then the command's grace and SIGTERM; its 600 seconds are not waited for.
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(20));
}

// A printer command that takes its time to read is waited for before the closing message, and
// gets every byte.
TEST(PrinterSink, ASlowCommandIsWaitedForUntilItHasReadEverything) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(10));
    const Outcome o =
        w.run({"--printer", "|sleep 1; cat >'" + (w / "LPT1.OUT").string() + "'"}, kTypedName);
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    EXPECT_TRUE(showsRowStarting(o, "REPORT FINISHED"));
    EXPECT_EQ(readAll(w / "LPT1.OUT"), report(10, 10));
}

TEST(PrinterSink, TakesTheWholeReportWhenNothingFails) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(40));
    const Outcome o = w.run({"--printer", (w / "LPT1.OUT").string()}, kTypedName);
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    EXPECT_TRUE(showsRowStarting(o, "REPORT FINISHED"));
    EXPECT_EQ(readAll(w / "LPT1.OUT"), report(40, 40));
}

// ------------------------------------------------------------ the score file underneath

// The sink command takes the first byte, changes the score file while the run is in the
// middle of its record loop, then takes the rest.
std::string sinkThatFirst(const Workspace& w, const std::string& action) {
    const std::string out = (w / "LPT1.OUT").string();
    return "|dd bs=1 count=1 of='" + out + "' 2>/dev/null; " + action + "; cat >>'" + out + "'";
}

// The file service reads the score file a window at a time: 1,024 records of 80 bytes. A score
// file of 5,000 records is five windows, more than the run can read before the full pipe holds
// it up (about 1,100 students fill the pipe and the printer's buffer).
constexpr int kRecordsPerWindow =
    static_cast<int>(brenk::platform::host::HostFiles::kWindowBytes / 80);
constexpr int kUnderneathRecords = 5000;

TEST(ScoreFileUnderneath, TruncatedRecordsReadAsZeroBytes) {
    Workspace w;
    constexpr int kRecords = kUnderneathRecords;
    constexpr int kKept = 10;  // the file is cut to 10 whole records
    writeAll(w / "SCORES.DAT", scoreFile(kRecords));
    // The cut waits until the run is held up by the full pipe, in the middle of printing a
    // student.
    const std::string cut = "sleep 0.3; truncate -s " + std::to_string(kKept * 80) + " SCORES.DAT";
    const Outcome o = w.run({"--printer", sinkThatFirst(w, cut)}, kTypedName);

    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    EXPECT_TRUE(showsRowStarting(o, "REPORT FINISHED"));
    // The record count was taken at the open; the students of the windows read before the cut
    // are real, all later ones zero bytes: the cut shows from the next window on, and a window
    // never ends inside a record. Which record the cut met is found from the first zero name.
    const std::string printed = readAll(w / "LPT1.OUT");
    const std::size_t firstZero = printed.find(std::string(30, '\0'));
    ASSERT_NE(firstZero, std::string::npos) << "no record was read after the cut";
    int readBeforeCut = 0;  // student lines: "STUDENT " and a number (not "STUDENT NAME")
    for (std::size_t at = printed.find("\nSTUDENT "); at < firstZero;
         at = printed.find("\nSTUDENT ", at + 1))
        readBeforeCut += std::isdigit(static_cast<unsigned char>(printed[at + 9])) ? 1 : 0;
    EXPECT_GE(readBeforeCut, kRecordsPerWindow);
    EXPECT_LT(readBeforeCut, kRecords);
    EXPECT_EQ(readBeforeCut % kRecordsPerWindow, 0) << readBeforeCut << " records before the cut";
    EXPECT_EQ(printed, report(kRecords, readBeforeCut));
}

TEST(ScoreFileUnderneath, RemovedFileIsStillReadThroughTheOpenFile) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(kUnderneathRecords));
    // The windows after the second are read once the file is gone.
    const Outcome o = w.run({"--printer", sinkThatFirst(w, "rm -f SCORES.DAT")}, kTypedName);
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    EXPECT_EQ(readAll(w / "LPT1.OUT"), report(kUnderneathRecords, kUnderneathRecords));
}

// A score file that is no plain readable file: the open finds no file it may take and cannot
// create one in its place ("Too many files"), or the host refuses access ("Disk Write
// Protect"). Nothing is printed and the object stays as it was.
struct OddScoreFile {
    const char* name;
    void (*make)(const fs::path& path);
    const char* message;
    bool needsPermissions;  // root reads a file whatever its mode
};

// Printed by its name, so test names stay the same from run to run.
void PrintTo(const OddScoreFile& p, std::ostream* os) {
    *os << p.name;
}

class OddScoreFiles : public ::testing::TestWithParam<OddScoreFile> {};

TEST_P(OddScoreFiles, EndAtTheOpenAndStayUnchanged) {
    const OddScoreFile& odd = GetParam();
    if (odd.needsPermissions && ::geteuid() == 0)
        GTEST_SKIP() << "running as root, where an unreadable file can still be read";
    Workspace w;
    const fs::path path = w / "SCORES.DAT";
    odd.make(path);
    const fs::file_status before = fs::symlink_status(path);
    const Outcome o = w.run({"--printer", (w / "LPT1.OUT").string()}, kTypedName);

    expectErrorEnd(o, odd.message);
    EXPECT_FALSE(fs::exists(w / "LPT1.OUT")) << "the printer received bytes";
    const fs::file_status after = fs::symlink_status(path);
    EXPECT_EQ(after.type(), before.type());
    EXPECT_EQ(after.permissions(), before.permissions());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddScoreFiles,
    ::testing::Values(
        OddScoreFile{"Directory", [](const fs::path& p) { fs::create_directory(p); },
                     "Too many files", false},
        OddScoreFile{"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                     "Too many files", false},
        OddScoreFile{"Unreadable",
                     [](const fs::path& p) {
                         writeAll(p, scoreFile(3));
                         fs::permissions(p, fs::perms::none);
                     },
                     "Disk Write Protect", true}),
    [](const ::testing::TestParamInfo<OddScoreFile>& p) { return std::string(p.param.name); });

// ------------------------------------------------------------ signals in mid-report

struct EndSignal {
    const char* name;
    int signal;
};

// Printed by its name, so test names stay the same from run to run.
void PrintTo(const EndSignal& p, std::ostream* os) {
    *os << p.name;
}

class EndSignals : public ::testing::TestWithParam<EndSignal> {};

TEST_P(EndSignals, EndAtOnceAndKeepEveryAcceptedByte) {
    const EndSignal& s = GetParam();
    Workspace w;
    const std::string scores = scoreFile(2000);
    writeAll(w / "SCORES.DAT", scores);
    // The sink signals the program (its parent) after the first byte arrives.
    const std::string kill = "kill -" + std::string(s.name) + " $PPID";
    const Outcome o = w.run({"--printer", sinkThatFirst(w, kill)}, kTypedName);

    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.signal == s.signal || (o.exited && o.exitStatus == 128 + s.signal))
        << "exit " << o.exitStatus << " signal " << o.signal;
    EXPECT_EQ(readAll(w / "SCORES.DAT"), scores);
    const std::string printed = readAll(w / "LPT1.OUT");
    const std::string whole = report(2000, 2000);
    EXPECT_FALSE(printed.empty());
    EXPECT_LT(printed.size(), whole.size()) << "the run was not ended in mid-report";
    EXPECT_EQ(printed, whole.substr(0, printed.size())) << "the printer holds no prefix";
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndSignals,
                         ::testing::Values(EndSignal{"TERM", SIGTERM}, EndSignal{"HUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<EndSignal>& p) {
                             return std::string(p.param.name);
                         });

// ------------------------------------------------------------ random key streams

TEST(RandomKeyStreams, AlwaysEndAsTheBreakKeyOrNormally) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Workspace w;
        const std::string scores = scoreFile(3);
        writeAll(w / "SCORES.DAT", scores);
        std::mt19937 random(seed);
        std::string keys(2048, '\0');
        for (char& c : keys) c = static_cast<char>(random() & 0xFF);
        const Outcome o = w.run({"--printer", (w / "LPT1.OUT").string()}, keys);
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && (o.exitStatus == 0 || o.exitStatus == 3))
            << "exit " << o.exitStatus << " signal " << o.signal << "\n"
            << o.errors;
        EXPECT_EQ(readAll(w / "SCORES.DAT"), scores);
    }
}

}  // namespace
