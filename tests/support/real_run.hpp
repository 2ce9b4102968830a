// Runs of the real program in a scratch directory, for the tests that act on it from outside:
// a score file of well-behaved students and its report worked out from the layout, the program
// started with keys on standard input and its screen dump, exit status and standard error read
// back afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace brenk::test {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the score file and its report

inline constexpr const char* kClock = "2026-03-01 09:05:07.49";
inline constexpr const char* kDateText = "03-01-2026";
inline constexpr const char* kTimeText = "09:05:07";

struct Student {
    std::string name, detail1, detail2, detail3;  // 30, 10, 8 and 8 bytes
    int scores[10];
};

inline std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Student i (from 1): printable fields and scores from 0 to 999, so that every line of the
// report is laid out without overflow marks or line breaks of the printer's own.
inline Student student(int i) {
    Student s;
    s.name = padded("STUDENT " + std::to_string(i), 30);
    s.detail1 = padded("CLASS " + std::to_string(i % 7), 10);
    s.detail2 = padded("ROOM " + std::to_string(i % 13), 8);
    s.detail3 = padded("TERM " + std::to_string(i % 3), 8);
    for (int j = 0; j < 10; ++j) s.scores[j] = (i * 37 + j * 11) % 1000;
    return s;
}

// A student whose record lies past the end of the file: every byte zero.
inline Student zeroStudent() {
    Student s{std::string(30, '\0'),
              std::string(10, '\0'),
              std::string(8, '\0'),
              std::string(8, '\0'),
              {}};
    return s;
}

inline std::string scoreFile(int records) {
    std::string bytes;
    for (int i = 1; i <= records; ++i) {
        const Student s = student(i);
        bytes += s.name + s.detail1 + s.detail2 + s.detail3;
        for (int score : s.scores) {
            bytes.push_back(static_cast<char>(score & 0xFF));
            bytes.push_back(static_cast<char>((score >> 8) & 0xFF));
        }
        bytes += "\xAA\xBB\xCC\xDD";  // never read
    }
    return bytes;
}

// The counted width of a text on the printer: bytes below 32 take no column.
inline std::size_t columns(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += static_cast<unsigned char>(c) >= 32 ? 1 : 0;
    return n;
}

inline std::string pageHeader() {
    const std::string b(1, ' ');
    return "\x8C" + std::string(28, ' ') + "BRENK STUDENT REPORT" + std::string(5, ' ') +
           kDateText + std::string(5, ' ') + kTimeText + "\r\n" + b + "\r\n" + b + "\r\n" +
           "STUDENT NAME" + std::string(17, ' ') + "    0   1   2   3   4   5   6   7   8   9" +
           "\r\n" + std::string(29, ' ') + "   ___ ___ ___ ___ ___ ___ ___ ___ ___ ___" + "\r\n" +
           b + "\r\n" + b + "\r\n";
}

inline std::string studentBlock(const Student& s) {
    // The tab to column 32 fills the blanks the name's counted width leaves, then one blank.
    std::string line = s.name + std::string(31 - columns(s.name), ' ') + " ";
    for (int score : s.scores) {
        char field[8];
        std::snprintf(field, sizeof field, "%3d ", score);
        line += field;
    }
    return line + " \r\n" + s.detail1 + "  " + s.detail2 + " - " + s.detail3 + "\r\n \r\n";
}

// The whole report of `records` students, those after `lastReal` read as zero bytes.
inline std::string report(int records, int lastReal) {
    std::string out;
    for (int i = 1; i <= records; ++i) {
        if ((i - 1) % 17 == 0) out += pageHeader();
        out += studentBlock(i <= lastReal ? student(i) : zeroStudent());
    }
    return out;
}

// ------------------------------------------------------------ running the program

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct Outcome {
    bool hung = false;
    bool exited = false;
    int exitStatus = -1;
    int signal = 0;
    std::vector<std::string> screen;  // the dump's 25 rows, trailing blanks dropped
    std::string errors;               // standard error
};

class Workspace {
  public:
    explicit Workspace(TempPlace place = TempPlace::Scratch)
        : tmp_("fault", place), dir_(tmp_.path()) {}
    ~Workspace() {
        // An unreadable score file is made readable again so the directory can be removed.
        std::error_code ec;
        fs::permissions(dir_ / "SCORES.DAT", fs::perms::owner_all, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& dir() const { return dir_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // The program the runs start: the build's, or a copy of it where another user can run it.
    void setProgram(fs::path program) { program_ = std::move(program); }

    // Runs the program in the workspace with the keys on standard input. The wait is only a
    // guard against a hang; no result depends on how long the run takes. `inChild` runs in
    // the child just before the program starts (to set a limit, close a descriptor, ...).
    Outcome run(std::vector<std::string> args, const std::string& keys,
                const std::function<void()>& inChild = {}) const {
        return finish(start(std::move(args), keys, inChild));
    }

    // The same in two steps, for a test that acts on the running program.
    pid_t start(std::vector<std::string> args, const std::string& keys,
                const std::function<void()>& inChild = {}) const {
        writeAll(dir_ / "keys.in", keys);
        args.insert(args.begin(), {program_.string(), "--clock", kClock, "--screen-dump",
                                   (dir_ / "screen.txt").string()});
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            const int in = ::open("keys.in", O_RDONLY);
            const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // Nothing else of the test's is inherited.
            ::close_range(3, ~0u, 0);
            if (inChild) inChild();
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    Outcome finish(pid_t pid) const {
        Outcome o;
        int status = 0;
        for (int waited_ms = 0;; waited_ms += 10) {
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            if (waited_ms > 60'000) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                o.hung = true;
                break;
            }
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
        o.exited = WIFEXITED(status);
        o.exitStatus = o.exited ? WEXITSTATUS(status) : -1;
        o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        std::ifstream dump(dir_ / "screen.txt");
        for (std::string row; o.screen.size() < 25 && std::getline(dump, row);) {
            while (!row.empty() && row.back() == ' ') row.pop_back();
            o.screen.push_back(row);
        }
        o.errors = readAll(dir_ / "stderr.txt");
        return o;
    }

  private:
    brenk::test::TempDir tmp_;
    fs::path dir_;
    fs::path program_ = BRENK_BINARY;
};

// For a test of a file's mode: as root, the runs are made by nobody, for whom the mode counts,
// with a copy of the program where nobody can run it (nobody may not reach the build tree: a
// checkout beneath a directory only root may enter). The workspace must be one that every user
// can reach.
class AsNobody {
  public:
    explicit AsNobody(Workspace& w) : bin_("program", TempPlace::ReachableByAll) {
        if (!root_) return;
        ::chmod(w.dir().c_str(), 0777);
        ::chmod(bin_.path().c_str(), 0755);
        fs::copy_file(BRENK_BINARY, bin_ / "brenk-report");
        fs::permissions(bin_ / "brenk-report", fs::perms(0755));
        w.setProgram(bin_ / "brenk-report");
    }
    // What the child does before the program starts.
    std::function<void()> inChild() const {
        return [root = root_] {
            if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
        };
    }

  private:
    bool root_ = ::geteuid() == 0;
    TempDir bin_;
};

inline bool showsRowStarting(const Outcome& o, const std::string& text) {
    for (const std::string& row : o.screen)
        if (row.rfind(text, 0) == 0) return true;
    return false;
}

// The display shows the run-time error's message line: the message, " at address " and the
// place as two groups of four hexadecimal digits.
inline void expectErrorEnd(const Outcome& o, const std::string& message) {
    ASSERT_FALSE(o.hung) << "the run did not end";
    EXPECT_TRUE(o.exited && o.exitStatus == 3)
        << "exit " << o.exitStatus << " signal " << o.signal << "\n"
        << o.errors;
    EXPECT_TRUE(showsRowStarting(o, message + " at address ")) << "no '" << message << "' row";
    EXPECT_FALSE(showsRowStarting(o, "REPORT FINISHED"));
}

inline const std::string kTypedName = "SCORES.DAT\r";

}  // namespace brenk::test
