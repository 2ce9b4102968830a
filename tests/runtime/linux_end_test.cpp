// The real program on Linux: its exit status for every end, the break interrupt from outside,
// the ending signals, and the screen dump of a whole run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime_fixture.hpp"

namespace brenk::testing {
namespace {

// A started program and the only handle on its keys. Each one must be passed to waitStatus(),
// which collects the process and closes the pipe.
struct Child {
    pid_t pid = -1;
    int stdinFd = -1;  // write end of the child's standard input
};

// Starts the program in `dir` with `args`; standard output and error go to files there.
Child start(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    int in[2];
    // O_CLOEXEC closes both pipe ends when the program is executed, while the copy dup2() makes as
    // standard input stays open. Without it the child would hold a write end of its own pipe and
    // never see the end of input.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        // 120 here and 121 after a failed execv() differ from the statuses the tests expect (0, 2
        // and 3), so a failed start cannot pass for a run. _exit() leaves the test program's exit
        // handlers and buffered output alone.
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        ::dup2(in[0], STDIN_FILENO);
        // Opened after chdir(), so the name is relative to `dir`. O_TRUNC drops the text of an
        // earlier child started in the same directory.
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        std::string binary = BRENK_BINARY;
        argv.push_back(binary.data());
        // execv() wants pointers to writable characters, so the arguments are copied; `copy` must
        // not change once its pointers are in `argv`.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(121);
    }
    ::close(in[0]);
    c.stdinFd = in[1];
    return c;
}

// The texts sent are far smaller than a pipe's buffer, so one write takes them whole, even before
// the child reads.
void send(Child& c, const std::string& bytes) {
    EXPECT_EQ(::write(c.stdinFd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// The child still reads the bytes already sent and only then meets the end of input. Setting -1
// makes a second call harmless, which waitStatus() relies on.
void closeInput(Child& c) {
    if (c.stdinFd >= 0) ::close(c.stdinFd);
    c.stdinFd = -1;
}

// Blocks until the child ends and closes the input only afterwards, so the caller must already
// have closed it or sent a signal. The result is the raw status, to be read with the WIFEXITED
// family.
int waitStatus(Child& c) {
    int status = 0;
    EXPECT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    closeInput(c);
    return status;
}

// The program waits at the prompt once it sleeps for good (bounded wait, no fixed sleep).
bool waitsForKeys(pid_t pid) {
    // Three samples in a row must show state S, as a single one may catch a short sleep during
    // start-up. 500 samples 10 ms apart bound the wait to about five seconds.
    int sleeping = 0;
    for (int i = 0; i < 500 && sleeping < 3; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The state letter follows the command name, as in "123 (name) S 1". The name may itself
        // contain ")", so the last one is sought. An unreadable file gives "?", which counts as
        // not sleeping.
        const auto close = text.rfind(')');
        const char state =
            close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
        sleeping = state == 'S' ? sleeping + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sleeping >= 3;
}

std::vector<std::string> dumpLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A dump row without its trailing blanks.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// S and P are relative names, which the child resolves in `dir` because start() changes there
// first.
struct LinuxEnd : ::testing::Test {
    std::filesystem::path dir = scratchDir();
    std::vector<std::string> args{"--screen-dump", "S", "--printer", "P"};
};

TEST_F(LinuxEnd, NormalRunEndsWithStatusZeroAndTheDesignedScreen) {
    writeFile(dir / "SCORES.DAT", {});
    Child c = start(dir, args);
    send(c, "SCORES.DAT\r");
    closeInput(c);
    const int status = waitStatus(c);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto l = dumpLines(dir / "S");
    // 25 screen rows, then one line for the cursor; row n is l[n - 1].
    ASSERT_EQ(l.size(), 26u);
    // The box at columns 20 to 60 of rows 1 to 7.
    std::string top = std::string(19, ' ') + "╔";
    std::string bottom = std::string(19, ' ') + "╚";
    // The corner stands at column 20, 39 bars fill columns 21 to 59, and the other corner lands on
    // column 60.
    for (int i = 0; i < 39; ++i) top += "═", bottom += "═";
    EXPECT_EQ(trimmed(l[0]), top + "╗");
    EXPECT_EQ(trimmed(l[2]), std::string(19, ' ') + "║    BRENK STUDENT REPORT GENERATOR     ║");
    EXPECT_EQ(trimmed(l[6]), bottom + "╝");
    EXPECT_EQ(trimmed(l[12]), kPrompt + "SCORES.DAT");
    EXPECT_EQ(trimmed(l[13]), "REPORT FINISHED");
    EXPECT_EQ(trimmed(l[14]), "");
    EXPECT_EQ(l[25], "cursor 16 1 shown");
}

TEST_F(LinuxEnd, ErrorAndEndOfInputEndWithStatusThree) {
    struct Case {
        std::string typed;
        int messageRow;  // from 1
        std::string message;
    };
    // clang-format off
    const Case cases[] = {
        {"Q:X.DAT\r", 15, "Disk not Ready at address "},
        {"ABC", 14, "*Break*"},  // the key source ends: the run ends as the break key does
    };
    // clang-format on
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        Child c = start(dir, args);
        send(c, k.typed);
        closeInput(c);
        const int status = waitStatus(c);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        const auto l = dumpLines(dir / "S");
        ASSERT_EQ(l.size(), 26u);
        // Only the start is compared, since the address after "at address " is not fixed here.
        EXPECT_EQ(l[k.messageRow - 1].substr(0, k.message.size()), k.message);
    }
}

TEST_F(LinuxEnd, InterruptSignalAtThePromptIsTheBreakKey) {
    Child c = start(dir, args);
    send(c, "AB");
    // A signal sent before the program is ready could end it by the default action, and "AB" might
    // not be on the screen yet. The input stays open, so the break can only come from the signal.
    ASSERT_TRUE(waitsForKeys(c.pid));
    ::kill(c.pid, SIGINT);
    const int status = waitStatus(c);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const auto l = dumpLines(dir / "S");
    ASSERT_EQ(l.size(), 26u);
    EXPECT_EQ(trimmed(l[12]), kPrompt + "AB");
    EXPECT_EQ(trimmed(l[13]), "*Break*");
    EXPECT_EQ(l[25], "cursor 15 1 shown");
}

TEST_F(LinuxEnd, TerminateAndHangUpEndTheProcessByTheirSignal) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Otherwise the dump left by the first signal would satisfy the check for the second.
        std::filesystem::remove(dir / "S");
        Child c = start(dir, args);
        ASSERT_TRUE(waitsForKeys(c.pid));
        ::kill(c.pid, sig);
        const int status = waitStatus(c);
        // The process must die of the signal itself, not exit with a number, and must still have
        // written its dump.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);  // a shell shows 128 + signal: 143, 129
        EXPECT_EQ(dumpLines(dir / "S").size(), 26u);
    }
}

// A printer file that another run holds locked (one that is stopped or hangs) is waited for,
// said once on standard error, no longer than the printer time-out; the break key (SIGINT)
// ends the wait at once. Either way the port is "Device Timeout", status 3, and nothing of
// this run is in the file.
TEST_F(LinuxEnd, APrinterFileLockedByAnotherRunIsWaitedForNoLongerThanTheTimeOut) {
    writeFile(dir / "SCORES.DAT", scoreRecord("ALPHA", 7));
    struct Row {
        const char* what;
        bool pressBreak;
        const char* reason;  // how standard error names the failure
    };
    // clang-format off
    const Row rows[] = {
        {"the time-out passes",      false, "P: another run held it locked for 2 seconds"},
        {"the break key is pressed", true,  "the break key ended the wait for P, which another run is printing to"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int other =
            ::open((dir / "P").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        std::vector<std::string> withTimeOut = args;
        withTimeOut.insert(withTimeOut.end(),
                           {"--printer-timeout-ms", row.pressBreak ? "30000" : "2000"});
        std::filesystem::remove(dir / "stderr.txt");
        Child c = start(dir, withTimeOut);
        send(c, "SCORES.DAT\r");
        const auto started = std::chrono::steady_clock::now();
        if (row.pressBreak) {
            // Into the wait: the note is written when it begins.
            for (int i = 0; i < 500 && readText(dir / "stderr.txt").find('\n') == std::string::npos;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(c.pid, SIGINT);
        }
        const int status = waitStatus(c);
        const auto took = std::chrono::steady_clock::now() - started;
        ::close(other);
        ASSERT_TRUE(WIFEXITED(status)) << readText(dir / "stderr.txt");
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_LT(took, std::chrono::seconds(row.pressBreak ? 5 : 10));
        if (!row.pressBreak) {
            EXPECT_GE(took, std::chrono::seconds(2));
        }
        const std::string errors = readText(dir / "stderr.txt");
        EXPECT_EQ(errors,
                  "brenk-report: waiting for P, which another run is printing to\n"
                  "brenk-report: Device Timeout: " +
                      std::string(row.reason) + "\n");
        const auto l = dumpLines(dir / "S");
        ASSERT_EQ(l.size(), 26u);
        EXPECT_EQ(trimmed(l[14]).rfind("Device Timeout at address ", 0), 0u) << trimmed(l[14]);
        EXPECT_EQ(readText(dir / "P"), "");
    }
}

// The pid of a process of `words` (its command line) whose grandparent is `ancestor`; -1 for
// none.
pid_t grandchildRunning(pid_t ancestor, const std::vector<std::string>& words) {
    std::string wanted;
    for (const std::string& w : words) wanted += w + '\0';
    const auto parentOf = [](const std::string& pid) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        return close == std::string::npos ? -1 : std::atoi(text.c_str() + close + 4);
    };
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (readText(entry.path() / "cmdline") != wanted) continue;
        if (parentOf(std::to_string(parentOf(pid))) == ancestor) return std::stoi(pid);
    }
    return -1;
}

// The break key (SIGINT) while the end of the run waits for a printer command that has read
// everything and goes on: the command is stopped, and standard error says the break ended the
// wait; the run had ended normally, so the status is 3 (a printer that failed at the end).
TEST_F(LinuxEnd, TheBreakKeyEndsTheWaitForAPrinterCommandAtTheEnd) {
    writeFile(dir / "SCORES.DAT", scoreRecord("ALPHA", 7));
    Child c = start(dir, {"--screen-dump", "S", "--printer", "|cat >/dev/null; sleep 7013"});
    send(c, "SCORES.DAT\r");
    pid_t sleeping = -1;
    for (int i = 0; i < 1000 && sleeping < 0; ++i) {
        sleeping = grandchildRunning(c.pid, {"sleep", "7013"});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(sleeping, 0) << "the printer command never reached its sleep";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the wait
    const auto pressed = std::chrono::steady_clock::now();
    ::kill(c.pid, SIGINT);
    const int status = waitStatus(c);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5));
    ASSERT_TRUE(WIFEXITED(status)) << readText(dir / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readText(dir / "stderr.txt"),
              "brenk-report: the break key ended the wait for the printer command, which was "
              "stopped\n");
    const auto l = dumpLines(dir / "S");
    ASSERT_EQ(l.size(), 26u);
    EXPECT_EQ(trimmed(l[13]), "REPORT FINISHED");
    // Stopped with its whole group.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ::kill(sleeping, 0) != 0 ||
               readText("/proc/" + std::to_string(sleeping) + "/cmdline").empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST_F(LinuxEnd, CommandLineRefusalAndHelp) {
    Child bad = start(dir, {"--video-mode", "9"});
    closeInput(bad);
    int status = waitStatus(bad);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = readText(dir / "stderr.txt");
    EXPECT_NE(err.find("--video-mode"), std::string::npos);
    // The first newline is also the last character. Empty text would match too, npos on both
    // sides, but the check before this one fails on it.
    EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line

    Child help = start(dir, {"--help"});
    closeInput(help);
    status = waitStatus(help);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readText(dir / "stdout.txt").find("--screen-dump"), std::string::npos);
}

}  // namespace
}  // namespace brenk::testing
