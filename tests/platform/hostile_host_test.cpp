// The real program against what another user, an odd start or a hostile host can do to it:
// links planted where names are typed or the printer file is made, a printer file that is the
// score file, closed descriptors, low limits, signals in every phase, a printer command that
// leaves children behind, endless type-ahead, escape sequences split across reads, a full
// standard output, and several runs printing to one file at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/real_run.hpp"

namespace {

using namespace brenk::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the program printed, and that it ended normally.
void expectReport(const Outcome& o, const std::string& printed, int records) {
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 0) << "exit " << o.exitStatus << "\n" << o.errors;
    EXPECT_TRUE(showsRowStarting(o, "REPORT FINISHED"));
    EXPECT_EQ(printed, report(records, records));
}

// The child's openat2 answers ENOSYS, as on a kernel without it.
void withoutOpenat2() {
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(125);
#endif
}

// Whether a process whose command line is exactly `words` is alive.
bool processAlive(const std::vector<std::string>& words) {
    std::string wanted;
    for (const std::string& w : words) wanted += w + '\0';
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (!std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        // A process that ends while it is looked at (ESRCH on the read) is not alive.
        try {
            if (readAll(entry.path() / "cmdline") == wanted) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

// A sleep's length in seconds that no other test program's sleep has: NUMBER.PID, so that a
// look for the process finds this one's alone while other checkouts run the same tests.
std::string ownSeconds(int seconds) {
    return std::to_string(seconds) + "." + std::to_string(::getpid());
}

// Until the program sleeps for good (a bounded look, no fixed wait).
void untilAsleep(pid_t pid) {
    int sleeping = 0;
    for (int i = 0; i < 1000 && sleeping < 5; ++i) {
        const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        sleeping =
            close != std::string::npos && stat.substr(close + 2, 1) == "S" ? sleeping + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ------------------------------------------------------------ typed names and links

struct LinkCase {
    const char* what;
    const char* typed;
    bool followed;  // the link leads to SCORES.DAT and is taken; otherwise "Too many files"
    bool withoutOpenat2;
};

// Links planted in the drive directory: PASSWD leads out of it (to a file a run may read but
// must not print), UP.DAT leads out through "..", INNER.DAT stays inside. Where the kernel has
// no openat2, no link is followed at all.
TEST(TypedNames, ALinkIsFollowedOnlyWhileItStaysInsideTheDrive) {
    // clang-format off
    const LinkCase cases[] = {
        {"a link out of the drive", "PASSWD", false, false},
        {"the same, typed in lower case", "passwd", false, false},
        {"a link out through ..", "UP.DAT", false, false},
        {"a link that stays inside", "INNER.DAT", true, false},
        {"inside, typed in lower case", "inner.dat", true, false},
        {"out of the drive, without openat2", "PASSWD", false, true},
        {"inside, without openat2", "INNER.DAT", false, true},
    };
    // clang-format on
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        const fs::path drive = w / "drive";
        fs::create_directory(drive);
        const std::string scores = scoreFile(5);
        writeAll(drive / "SCORES.DAT", scores);
        writeAll(w / "outside.dat", scoreFile(3));
        fs::create_symlink("/etc/passwd", drive / "PASSWD");
        fs::create_symlink("../outside.dat", drive / "UP.DAT");
        fs::create_symlink("SCORES.DAT", drive / "INNER.DAT");
        const Outcome o =
            w.run({"--printer", (w / "LPT1.OUT").string(), "--drive", "A=" + drive.string()},
                  std::string("A:") + c.typed + "\r", c.withoutOpenat2 ? withoutOpenat2 : nullptr);
        if (c.followed) {
            expectReport(o, readAll(w / "LPT1.OUT"), 5);
        } else {
            expectErrorEnd(o, "Too many files");
            EXPECT_FALSE(fs::exists(w / "LPT1.OUT"));
        }
        EXPECT_EQ(readAll(drive / "SCORES.DAT"), scores);
        EXPECT_EQ(fs::read_symlink(drive / "PASSWD"), "/etc/passwd");
    }
}

TEST(TypedNames, TheDriveDirectoryItselfMayBeALink) {
    Workspace w;
    fs::create_directory(w / "real");
    writeAll(w / "real" / "SCORES.DAT", scoreFile(4));
    fs::create_directory_symlink(w / "real", w / "mapped");
    const Outcome o =
        w.run({"--printer", (w / "LPT1.OUT").string(), "--drive", "B=" + (w / "mapped").string()},
              "B:SCORES.DAT\r");
    expectReport(o, readAll(w / "LPT1.OUT"), 4);
}

// ------------------------------------------------------------ the printer file as score file

struct SamePrinterCase {
    const char* what;
    std::vector<std::string> printer;  // the printer options; empty: the default LPT1.PRN
    const char* typed;
    const char* scoreName;  // the file the typed name finds
    const char* port;
};

// Whatever printer form names the file, the score file is never opened, never written, and
// the run ends as a name that cannot be opened does, with the reason on standard error. The
// start-up check refuses a printer file that holds score records; --force passes it, and the
// run's own guard still holds.
TEST(ScoreFile, IsNeverTheFileAPrinterWritesTo) {
    // clang-format off
    const SamePrinterCase cases[] = {
        {"--printer names the score file", {"--printer", "SCORES.DAT"}, "SCORES.DAT", "SCORES.DAT", "LPT1"},
        {"typed in another case", {"--printer", "SCORES.DAT"}, "scores.dat", "SCORES.DAT", "LPT1"},
        {"the default printer file typed", {}, "LPT1.PRN", "LPT1.PRN", "LPT1"},
        {"a link named on the command line", {"--printer", "link.prn"}, "SCORES.DAT", "SCORES.DAT", "LPT1"},
        {"the second printer", {"--lpt2", "SCORES.DAT"}, "SCORES.DAT", "SCORES.DAT", "LPT2"},
        {"a PDF of the score file", {"--printer", "pdf:SCORES.DAT"}, "SCORES.DAT", "SCORES.DAT", "LPT1"},
        {"a text file of the score file", {"--printer", "text:SCORES.DAT"}, "SCORES.DAT", "SCORES.DAT", "LPT1"},
    };
    // clang-format on
    for (const SamePrinterCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        const std::string scores = scoreFile(3);
        writeAll(w / c.scoreName, scores);
        fs::create_symlink(c.scoreName, w / "link.prn");
        std::vector<std::string> args = c.printer;
        args.emplace_back("--force");
        const Outcome o = w.run(args, std::string(c.typed) + "\r");
        expectErrorEnd(o, "Too many files");
        EXPECT_EQ(readAll(w / c.scoreName), scores);
        EXPECT_NE(o.errors.find(std::string("it is the printer file of ") + c.port),
                  std::string::npos)
            << o.errors;
    }
}

// ------------------------------------------------------------ outputs that are inputs

struct OutputInputCase {
    const char* what;
    std::vector<std::string> args;
    const char* input;    // the file the output names: the score file or the key source
    bool printed;         // the report is printed whole to LPT1.OUT
    const char* screen;   // the row the display ends with ("" when the dump goes elsewhere)
    std::string refusal;  // what standard error says
};

// No output of a run may destroy what it reads: an output that names the score file or the key
// source is refused with one line, the file stays as it was, and a normal end becomes status 3.
// An output that replaces a file is written beside it, so nothing is cut at the start either.
// (--force passes the start-up check of what an existing file holds: the guard here is the
// run's own.)
TEST(Outputs, NeverReplaceOrAppendToWhatTheRunReads) {
    const std::string scoreFileIs = "is not written: it is the score file ";
    const std::string keySourceIs = "is not written: it is the key source (standard input)";
    // clang-format off
    const OutputInputCase cases[] = {
        {"the sound file is the score file", {"--sound", "wav:SCORES.DAT"}, "SCORES.DAT", true, "REPORT FINISHED", "the sound file SCORES.DAT " + scoreFileIs},
        {"the screen dump is the score file", {"--screen-dump", "SCORES.DAT"}, "SCORES.DAT", true, "", "the screen dump SCORES.DAT " + scoreFileIs},
        {"the sound file is the key source", {"--sound", "wav:keys.in"}, "keys.in", true, "REPORT FINISHED", "the sound file keys.in " + keySourceIs},
        {"the screen dump is the key source", {"--screen-dump", "keys.in"}, "keys.in", true, "", "the screen dump keys.in " + keySourceIs},
        {"a PDF is the key source", {"--printer", "pdf:keys.in"}, "keys.in", false, "REPORT FINISHED", "printer LPT1 failed: Device Fault: keys.in " + keySourceIs},
        {"the printer file is the key source", {"--printer", "keys.in"}, "keys.in", false, "Device Fault at address ", "keys.in is the key source (standard input): nothing is printed into it"},
        {"a text file is the key source", {"--printer", "text:keys.in"}, "keys.in", false, "Device Fault at address ", "keys.in is the key source (standard input): nothing is printed into it"},
    };
    // clang-format on
    for (const OutputInputCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        const std::string scores = scoreFile(3);
        writeAll(w / "SCORES.DAT", scores);
        std::vector<std::string> args = {"--printer", (w / "LPT1.OUT").string(), "--force"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = w.run(args, kTypedName);
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 3) << "exit " << o.exitStatus << "\n" << o.errors;
        EXPECT_NE(o.errors.find(c.refusal), std::string::npos) << o.errors;
        EXPECT_EQ(readAll(w / "SCORES.DAT"), scores);
        EXPECT_EQ(readAll(w / "keys.in"), kTypedName);
        if (c.printed) {
            EXPECT_EQ(readAll(w / "LPT1.OUT"), report(3, 3));
        }
        if (*c.screen != '\0') {
            EXPECT_TRUE(showsRowStarting(o, c.screen));
        }
        // Nothing of the refused output is left beside the file.
        for (const auto& entry : fs::directory_iterator(w.dir()))
            EXPECT_NE(entry.path().filename().string().rfind('.', 0), 0u) << entry.path();
    }
}

// ------------------------------------------------------------ the default printer file

// Someone else's link at the default printer file's place is never written through; a path
// the user names on the command line is followed, link or not.
TEST(PrinterFile, TheDefaultOneIsNeverOpenedThroughALink) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(2));
    writeAll(w / "victim.txt", "keep");
    fs::create_symlink("victim.txt", w / "LPT1.PRN");
    const Outcome planted = w.run({}, kTypedName);
    expectErrorEnd(planted, "Device Fault");
    EXPECT_EQ(readAll(w / "victim.txt"), "keep");

    const Outcome named = w.run({"--printer", "LPT1.PRN"}, kTypedName);
    expectReport(named, readAll(w / "victim.txt").substr(4), 2);
}

// A FIFO as the printer's file is a pipe: a reader that leaves with bytes of the report unread
// (`head -c 100 lp.fifo`) is a device fault before the closing message, for the raw file as
// for text: and pdf:.
TEST(PrinterFile, AFifoWhoseReaderLeavesEarlyIsADeviceFault) {
    for (const std::string form : {"", "text:", "pdf:"}) {
        SCOPED_TRACE(form);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(27));
        const fs::path fifo = w / "lp.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string head =
            "exec head -c 100 '" + fifo.string() + "' >'" + (w / "taken").string() + "'";
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::execl("/bin/sh", "sh", "-c", head.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        untilAsleep(reader);  // waiting in the FIFO's open for a writer
        const Outcome o = w.run({"--printer", form + fifo.string()}, kTypedName);
        expectErrorEnd(o, "Device Fault");
        EXPECT_NE(o.errors.find(fifo.string() + " stopped reading"), std::string::npos) << o.errors;
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(reader, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::kill(reader, 0) == 0) {
            ::kill(reader, SIGKILL);
            ::waitpid(reader, &status, 0);
        }
        EXPECT_EQ(fs::file_size(w / "taken"), 100u);
    }
}

// Several runs printing to one file at the same time print one after the other: the file
// holds each report whole.
TEST(PrinterFile, RunsPrintingToOneFileAtOnceEachPrintWhole) {
    Workspace w;
    const std::vector<int> sizes = {900, 700, 1100, 500};
    std::vector<std::unique_ptr<Workspace>> runs;
    std::vector<pid_t> pids;
    for (const int records : sizes) {
        runs.push_back(std::make_unique<Workspace>());
        writeAll(*runs.back() / "SCORES.DAT", scoreFile(records));
        pids.push_back(runs.back()->start({"--printer", (w / "SHARED.PRN").string()}, kTypedName));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Outcome o = runs[i]->finish(pids[i]);
        EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    }
    std::string rest = readAll(w / "SHARED.PRN");
    // The longest first: a shorter report is the start of a longer one.
    std::vector<int> left = sizes;
    std::sort(left.rbegin(), left.rend());
    while (!left.empty()) {
        const auto whole = std::find_if(left.begin(), left.end(), [&](int records) {
            return rest.rfind(report(records, records), 0) == 0;
        });
        ASSERT_NE(whole, left.end())
            << "a report is not whole where " << rest.size() << " bytes are left";
        rest.erase(0, report(*whole, *whole).size());
        left.erase(whole);
    }
    EXPECT_EQ(rest, "");
}

// ------------------------------------------------------------ descriptors and limits

TEST(StartUp, AClosedKeySourceEndsAsTheEndOfInputDoes) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(2));
    const Outcome o = w.run({"--printer", "none"}, "", [] { ::close(0); });
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 3) << o.errors;
    EXPECT_TRUE(showsRowStarting(o, "*Break*"));
}

TEST(StartUp, TooFewDescriptorsEndWithOneLineAndStatusTwo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own runtime needs more descriptors than the limit leaves";
#endif
    Workspace w;
    const Outcome o = w.run({"--printer", "none"}, kTypedName, [] {
        const rlimit few{4, 4};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 2) << "signal " << o.signal;
    EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
    EXPECT_EQ(o.errors.rfind("brenk-report: ", 0), 0u) << o.errors;
}

// A printer file that reaches the file size limit is a printer out of paper, not a run killed
// by SIGXFSZ.
TEST(PrinterFile, TheFileSizeLimitIsOutOfPaper) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(2000));
    const Outcome o = w.run({"--printer", (w / "LPT1.OUT").string()}, kTypedName, [] {
        const rlimit small{rlim_t{20} * 1024, rlim_t{20} * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    expectErrorEnd(o, "Out of Paper");
    EXPECT_EQ(readAll(w / "LPT1.OUT"), report(2000, 2000).substr(0, std::size_t{20} * 1024));
}

// With few descriptors left, an existing score file that cannot be opened is explained by the
// host's reason, not as a file that "could not be made".
TEST(StartUp, AScoreFileThatFindsNoDescriptorIsExplainedAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own runtime needs more descriptors than the limit leaves";
#endif
    Workspace w;
    const std::string scores = scoreFile(2);
    writeAll(w / "SCORES.DAT", scores);
    const Outcome o = w.run({"--printer", "none"}, kTypedName, [] {
        const rlimit few{6, 6};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    ASSERT_FALSE(o.hung);
    EXPECT_TRUE(o.exited && o.exitStatus == 3) << o.errors;
    EXPECT_NE(
        o.errors.find((w / "SCORES.DAT").string() + " could not be opened: Too many open files"),
        std::string::npos)
        << o.errors;
    EXPECT_EQ(o.errors.find("could not be made"), std::string::npos) << o.errors;
    EXPECT_EQ(readAll(w / "SCORES.DAT"), scores);
}

TEST(StartUp, HelpThatCannotBeWrittenIsAFailure) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        Workspace w;
        const Outcome o = w.run({option}, "", [] {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, 1);
        });
        EXPECT_TRUE(o.exited && o.exitStatus == 2);
    }
}

// ------------------------------------------------------------ signals and printer commands

struct EndCase {
    const char* what;
    int records;
    std::string printer;
    int signal;
};

// An ending signal ends the run within a fraction of a second in whatever it waits for: a
// printer sink that takes nothing (the time-out is 30 seconds), the printer command at the end
// of the run. The command's whole group is stopped, not waited for.
TEST(Signals, EndTheRunAtOnceWhateverItWaitsFor) {
    // clang-format off
    const EndCase cases[] = {
        {"a sink that takes nothing, SIGTERM", 2000, "|exec sleep " + ownSeconds(7001), SIGTERM},
        {"a sink that takes nothing, SIGHUP", 2000, "|exec sleep " + ownSeconds(7002), SIGHUP},
        {"the end's wait for the command, SIGTERM", 3, "|cat >/dev/null; exec sleep " + ownSeconds(7003), SIGTERM},
        {"the end's wait for the command, SIGUSR1", 3, "|cat >/dev/null; exec sleep " + ownSeconds(7004), SIGUSR1},
    };
    // clang-format on
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(c.records));
        const pid_t pid = w.start({"--printer", c.printer}, kTypedName);
        untilAsleep(pid);
        const auto sent = Clock::now();
        ::kill(pid, c.signal);
        const Outcome o = w.finish(pid);
        const auto took = Clock::now() - sent;
        EXPECT_EQ(o.signal, c.signal) << "exit " << o.exitStatus << "\n" << o.errors;
        EXPECT_LT(took, std::chrono::milliseconds(500));
        const std::string seconds = c.printer.substr(c.printer.rfind(' ') + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(processAlive({"sleep", seconds}));
    }
}

// An output that replaces a file is written beside it: the file is as it was while the run goes
// on, and a signal that kills the program at once (a fault, SIGQUIT) removes what was written
// beside it.
TEST(Signals, AKillingSignalLeavesNoTemporaryFileAndTheTargetAsItWas) {
    for (const int signal : {SIGQUIT, SIGABRT, SIGSEGV}) {
        SCOPED_TRACE(signal);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(2000));
        // An older sound file (a WAV's first bytes), which the run may replace.
        const std::string old("RIFF\x04\0\0\0WAVE", 12);
        writeAll(w / "OUT.wav", old);
        // A FIFO whose reader reads nothing: the run waits in mid-report, the sound file begun
        // beside its place.
        const fs::path fifo = w / "lp.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const pid_t pid =
            w.start({"--printer", fifo.string(), "--sound", "wav:" + (w / "OUT.wav").string()},
                    kTypedName, [] {
                        const rlimit noCore{0, 0};
                        ::setrlimit(RLIMIT_CORE, &noCore);
                    });
        untilAsleep(pid);
        EXPECT_EQ(readAll(w / "OUT.wav"), old);
        bool beside = false;
        for (const auto& entry : fs::directory_iterator(w.dir()))
            beside = beside || entry.path().filename().string().rfind(".OUT.wav.", 0) == 0;
        EXPECT_TRUE(beside);
        ::kill(pid, signal);
        const Outcome o = w.finish(pid);
        EXPECT_EQ(o.signal, signal) << "exit " << o.exitStatus << "\n" << o.errors;
        EXPECT_EQ(readAll(w / "OUT.wav"), old);
        for (const auto& entry : fs::directory_iterator(w.dir()))
            EXPECT_NE(entry.path().filename().string().rfind(".OUT.wav.", 0), 0u) << entry.path();
        ::close(reader);
    }
}

// A run ended by SIGTERM while its PDF is written leaves the file it would have replaced as it
// was: the document was cut short, and nothing says so after a signal. The signal is sent once
// the document is begun beside the file; a run that ended before it came is tried again.
TEST(Signals, ATerminatedPdfRunKeepsTheOldFile) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(32767));
    const std::string old = "%PDF-1.4\n%the old report\n";
    bool cutShort = false;
    for (int attempt = 0; attempt < 20 && !cutShort; ++attempt) {
        writeAll(w / "report.pdf", old);
        const pid_t pid = w.start({"--printer", "pdf:report.pdf"}, kTypedName);
        bool begun = false;
        for (int i = 0; i < 20000 && !begun; ++i) {
            for (const auto& entry : fs::directory_iterator(w.dir()))
                begun = begun || (entry.path().filename().string().rfind(".report.pdf.", 0) == 0 &&
                                  fs::file_size(entry.path()) > 0);
            if (!begun) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::kill(pid, SIGTERM);
        const Outcome o = w.finish(pid);
        if (o.signal != SIGTERM) continue;  // the run was over first
        cutShort = true;
        EXPECT_TRUE(readAll(w / "report.pdf") == old) << "the old file was replaced";
        for (const auto& entry : fs::directory_iterator(w.dir()))
            EXPECT_NE(entry.path().filename().string().rfind(".report.pdf.", 0), 0u);
    }
    EXPECT_TRUE(cutShort) << "no run was ended while its PDF was written";
}

// A printer command whose port failed is stopped with everything it started.
TEST(PrinterCommand, StoppingItStopsItsChildrenToo) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(2000));
    const Outcome o = w.run(
        {"--printer", "|sleep " + ownSeconds(7011) + "; echo hi", "--printer-timeout-ms", "300"},
        kTypedName);
    expectErrorEnd(o, "Device Timeout");
    EXPECT_NE(o.errors.find("was stopped"), std::string::npos) << o.errors;
    // The group was sent SIGKILL; on a busy machine the kernel may take a moment to end it.
    bool alive = true;
    for (int i = 0; i < 250 && alive; ++i) {
        alive = processAlive({"sleep", ownSeconds(7011)});
        if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(alive);
}

// ------------------------------------------------------------ keys

// Keys past the line's 255 characters are refused with the warning; where nobody hears it
// (no sound, the bell with keys from a pipe, a WAV file), their tones take no wall time (100 KB
// of keys would take three hours), and the run goes on to the name typed after them. The WAV
// file keeps every tone at its length.
TEST(Keys, TypeAheadPastTheLineLimitTakesNoTimeForUnheardTones) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(2));
    // The line is filled, every further key refused, then erased with Esc and the name typed.
    const auto keys = [](int refused) {
        return std::string(255 + refused, 'X') + "\x1b" + kTypedName;
    };
    struct Sound {
        std::string option;
        int refused;
    };
    for (const Sound& sound : {Sound{"none", 100'000}, Sound{"bell", 100'000},
                               Sound{"wav:" + (w / "t.wav").string(), 1000}}) {
        SCOPED_TRACE(sound.option);
        const Outcome o = w.run({"--printer", (w / "LPT1.OUT").string(), "--sound", sound.option},
                                keys(sound.refused));
        ASSERT_FALSE(o.hung);
        expectReport(o, readAll(w / "LPT1.OUT"), 2);
        fs::remove(w / "LPT1.OUT");
    }
    // 1,000 warnings of two tones of 32 ticks (2048 / 1,193,182 s each), one after the other:
    // samples at 22,050 a second, two bytes each, after the 44-byte header.
    const double seconds = 1000 * 64 * 2048 / 1'193'182.0;
    const auto bytes = static_cast<double>(fs::file_size(w / "t.wav") - 44);
    EXPECT_NEAR(bytes / 2 / 22'050, seconds, 0.5);
}

// An escape sequence whose ESC is the last byte of a read (the 256th byte of the key source)
// and whose rest is read only after a warning tone is still one key.
TEST(Keys, ASequenceSplitByAFullReadIsOneKey) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(2));
    const std::string keys = "\x1b[ASCORES.DAT" + std::string(242, ' ') + "\x1b[D\r";
    ASSERT_EQ(keys[255], '\x1b');
    const Outcome o = w.run({"--printer", (w / "LPT1.OUT").string()}, keys);
    expectReport(o, readAll(w / "LPT1.OUT"), 2);
    EXPECT_FALSE(fs::exists(w / "[D"));
}

}  // namespace
