// The files of the real brenk-scores program: what a replacing write may replace (only a
// regular file the user may write; a replaced file keeps its mode, a new one gets 0666 less the
// umask), an output that is its own input, a write past the file size limit, the temporary
// file on every ending signal, check on what is no regular file, and text that cannot be
// written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scores/cli_fixture.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Result;
using Files = test::ToolTest;

using test::kRow;

// A socket bound at a path, closed at the end.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return;
        std::strcpy(address.sun_path, path.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { ::close(fd_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

TEST_F(Files, OnlyARegularFileIsReplaced) {
    write("class.csv", kRow);
    dir_.write("S.DAT", test::record("A", "B", "C", "D", {}));
    write("REAL.DAT", "real");
    fs::create_directory(dir_ / "DIR.DAT");
    fs::create_symlink("REAL.DAT", dir_ / "LINK.DAT");
    ASSERT_EQ(::mkfifo((dir_ / "FIFO.DAT").c_str(), 0600), 0);
    const BoundSocket socket((dir_ / "SOCK.DAT").string());

    struct Case {
        std::string target;
        std::string kind;
    };
    std::vector<Case> cases{
        {"DIR.DAT", "a directory"},
        {"LINK.DAT", "a symbolic link"},
        {"FIFO.DAT", "a FIFO"},
        {"/dev/null", "a character device"},
    };
    if (socket.bound()) cases.push_back({"SOCK.DAT", "a socket"});
    const std::vector<std::string> before = names();
    for (const Case& c : cases) {
        const std::string why = c.target + " is " + c.kind + ": only a regular file is replaced";
        Result r = run({"import", "--force", "class.csv", c.target});
        EXPECT_EQ(r.status, 1) << c.target;
        EXPECT_EQ(r.err, "brenk-scores: " + why + "\n");
        r = run({"export", "--force", "S.DAT", c.target});
        EXPECT_EQ(r.status, 1) << c.target;
        EXPECT_EQ(r.err, "brenk-scores: " + why + " (\"-\" writes to standard output)\n");
        // Without --force the reason is the same: --force would not help.
        r = run({"import", "class.csv", c.target});
        EXPECT_EQ(r.err, "brenk-scores: " + why + "\n");
    }
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.DAT"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "FIFO.DAT"));
    EXPECT_EQ(text("REAL.DAT"), "real");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Files, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasksMode) {
    write("class.csv", kRow);
    Result r = run({"import", "class.csv", "NEW.DAT"}, "", "umask 027;");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf("NEW.DAT"), 0640u);
    r = run({"export", "NEW.DAT", "new.csv"}, "", "umask 077;");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf("new.csv"), 0600u);

    for (const mode_t mode : {0600u, 0640u, 0664u}) {
        write("OLD.DAT", "old");
        write("old.csv", "old");
        ::chmod((dir_ / "OLD.DAT").c_str(), mode);
        ::chmod((dir_ / "old.csv").c_str(), mode);
        r = run({"import", "--force", "class.csv", "OLD.DAT"}, "", "umask 022;");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir_.read("OLD.DAT").size(), 80u);
        EXPECT_EQ(modeOf("OLD.DAT"), mode) << std::oct << mode;
        r = run({"export", "--force", "OLD.DAT", "old.csv"}, "", "umask 022;");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(text("old.csv"), "old");
        EXPECT_EQ(modeOf("old.csv"), mode) << std::oct << mode;
    }
}

TEST_F(Files, AFileTheUserMayNotWriteIsNotReplaced) {
    // In a directory anyone may write in, a file only its owner may write; as root the tool
    // runs as nobody (root may write any file).
    char pattern[] = "/tmp/brenk-scores-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ::chmod(dir.c_str(), 0777);
    const auto put = [&](const std::string& name, const std::string& s, mode_t mode) {
        dir_.write("tmp", Bytes(s.begin(), s.end()));
        fs::copy_file(dir_ / "tmp", dir / name);
        fs::remove(dir_ / "tmp");
        ::chmod((dir / name).c_str(), mode);
    };
    put("class.csv", kRow, 0644);
    put("THEIRS.DAT", "theirs", 0444);
    // A copy of the program where nobody may run it (the build tree may lie under a private
    // directory).
    fs::copy_file(BRENK_SCORES, dir / "brenk-scores");
    const std::string user =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = "cd " + test::quoted(dir.string()) + " && " + user +
                                "./brenk-scores import --force class.csv THEIRS.DAT 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, p);
    const int status = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(std::string(buffer, n),
              "brenk-scores: THEIRS.DAT may not be written by this user, so it is not replaced\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"THEIRS.DAT", "brenk-scores", "class.csv"}));
    fs::remove_all(dir);
}

TEST_F(Files, AnOutputThatIsTheInputIsRefused) {
    write("class.csv", kRow);
    Result r = run({"import", "--force", "--any-name", "class.csv", "class.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: class.csv is the input class.csv: it is not written\n");
    EXPECT_EQ(text("class.csv"), kRow);
    ASSERT_EQ(run({"import", "class.csv", "S.DAT"}).status, 0);
    const Bytes before = dir_.read("S.DAT");
    r = run({"export", "S.DAT"}, "", "", ">> S.DAT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: the standard output is the input S.DAT: it is not written\n");
    EXPECT_EQ(dir_.read("S.DAT"), before);
    r = run({"export", "--force", "S.DAT", "S.DAT"});
    EXPECT_EQ(r.err, "brenk-scores: S.DAT is the input S.DAT: it is not written\n");
    EXPECT_EQ(dir_.read("S.DAT"), before);
}

// With standard input, output or error closed, a file the command opens never takes its
// place: the score file, the PDF and the CSV get none of the messages and none of the table,
// and a closed standard input reads as empty.
TEST_F(Files, AClosedStandardDescriptorGetsNothingOfTheOutput) {
    // A header of one score: a warning on standard error, the file written all the same.
    write("warned.csv", "Name,Detail 1,Detail 2,Detail 3,Test 1\r\nBAKER,A,B,C,85\r\n");
    const auto shell = [&](const std::string& line) {
        const std::string command = "cd " + test::quoted(dir_.path().string()) + " && " +
                                    test::quoted(BRENK_SCORES) + " " + line;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(shell("import warned.csv WANTED.DAT 2> /dev/null"), 0);
    const Bytes wanted = dir_.read("WANTED.DAT");
    ASSERT_EQ(wanted.size(), 80u);
    ASSERT_EQ(shell("summary WANTED.DAT > table.txt"), 0);
    const std::string table = text("table.txt");
    ASSERT_EQ(shell("export WANTED.DAT wanted.csv"), 0);
    const Bytes wantedCsv = dir_.read("wanted.csv");

    EXPECT_EQ(shell("import warned.csv OUT.DAT 2>&-"), 0);
    EXPECT_EQ(dir_.read("OUT.DAT"), wanted);
    EXPECT_EQ(shell("summary --pdf s.pdf WANTED.DAT >&-"), 0);
    const std::string pdf = text("s.pdf");
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pdf.find(table.substr(0, 20)), std::string::npos) << "the table went into the PDF";
    EXPECT_EQ(shell("export WANTED.DAT out.csv >&- 2>&-"), 0);
    EXPECT_EQ(dir_.read("out.csv"), wantedCsv);
    EXPECT_EQ(shell("check - <&- > checked.txt"), 0);
    EXPECT_EQ(text("checked.txt").rfind("(standard input): 0 bytes", 0), 0u) << text("checked.txt");
}

// Every command that writes to standard output refuses a standard output that is its input
// (appended to with >>, or the same file on both sides of a pipe-less redirection), and leaves
// the score file as it was; a pipe or another file is written as ever.
TEST_F(Files, EveryCommandRefusesAStandardOutputThatIsItsInput) {
    write("class.csv", kRow);
    ASSERT_EQ(run({"import", "class.csv", "S.DAT"}).status, 0);
    const Bytes before = dir_.read("S.DAT");
    struct Case {
        std::vector<std::string> args;
        std::string redirection;
        std::string line;
    };
    const std::string named =
        "brenk-scores: the standard output is the input S.DAT: it is not written\n";
    const Case cases[] = {
        {{"check", "S.DAT"}, ">> S.DAT", named},
        {{"summary", "S.DAT"}, ">> S.DAT", named},
        {{"summary", "--pdf", "s.pdf", "S.DAT"}, ">> S.DAT", named},
        {{"export", "S.DAT"}, ">> S.DAT", named},
        {{"check", "-"},
         "< S.DAT >> S.DAT",
         "brenk-scores: the standard output is the input (standard input): it is not written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.redirection);
        const Result r = run(c.args, "", "", c.redirection);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(dir_.read("S.DAT"), before);
        EXPECT_FALSE(fs::exists(dir_ / "s.pdf"));
    }
    for (const char* command : {"check", "summary"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run({command, "S.DAT"}).status, 0);
        EXPECT_EQ(run({command, "S.DAT"}, "", "", ">> other.txt").status, 0);
    }
}

TEST_F(Files, AWritePastTheFileSizeLimitIsAnErrorAndLeavesNothing) {
    std::string csv;
    for (int i = 0; i < 3000; ++i) csv += kRow;  // 240,000 bytes of records
    write("big.csv", csv);
    write("OLD.DAT", "old");
    // dash counts the limit in 512-byte blocks, bash in 1024-byte ones: 25,600 or 51,200 bytes.
    Result r = run({"import", "big.csv", "BIG.DAT"}, "", "ulimit -f 50;");
    EXPECT_EQ(r.status, 1) << "killed by SIGXFSZ?";
    EXPECT_EQ(r.err, "brenk-scores: BIG.DAT: File too large\n");
    r = run({"import", "--force", "big.csv", "OLD.DAT"}, "", "ulimit -f 50;");
    EXPECT_EQ(r.err, "brenk-scores: OLD.DAT: File too large\n");
    EXPECT_EQ(text("OLD.DAT"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"OLD.DAT", "big.csv"}));
}

// brenk-scores import from a pipe the test holds open, so that it waits with its temporary
// file made; the signal then ends it.
TEST_F(Files, EveryEndingSignalRemovesTheTemporaryFile) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT}) {
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
            ::close(input[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (::chdir(dir_.path().c_str()) != 0) ::_exit(90);
            // No core file of SIGQUIT in the test's directory.
            ::execl(
                "/bin/sh", "sh", "-c",
                ("ulimit -c 0; exec " + test::quoted(BRENK_SCORES) + " import - OUT.DAT").c_str(),
                static_cast<char*>(nullptr));
            ::_exit(91);
        }
        ::close(input[0]);
        [[maybe_unused]] const ssize_t n = ::write(input[1], kRow.data(), kRow.size());
        // Looked for often, so that the signal comes as soon after the file's making as it can:
        // a handler that did not know of the file yet would leave it.
        bool made = false;
        for (int i = 0; i < 200000 && !made; ++i) {
            made = names().size() == 1;
            if (!made) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        EXPECT_TRUE(made) << strsignal(sig);
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(input[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << strsignal(sig) << ": status " << status;
        EXPECT_TRUE(names().empty()) << strsignal(sig) << ": " << ::testing::PrintToString(names());
        for (const std::string& name : names()) fs::remove(dir_ / name);
    }
}

TEST_F(Files, CheckTakesOnlyWhatTheReportCouldOpenOrUse) {
    ASSERT_EQ(::mkfifo((dir_ / "FIFO.DAT").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string kind;
    };
    for (const Case& c : {Case{"/dev/zero", "a character device"}, Case{"FIFO.DAT", "a FIFO"}}) {
        const Result r = run({"check", c.path}, "", "timeout 20");
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err, "brenk-scores: " + c.path + " is " + c.kind +
                             ", not a regular file: the report opens only a regular file as its "
                             "score file\n");
        EXPECT_EQ(r.out, "");
    }
    // Standard input is read only as far as the report could use it.
    const Result endless = run({"check", "-"}, "", "timeout 20", "< /dev/zero > stdout");
    EXPECT_EQ(endless.status, 1);
    EXPECT_EQ(endless.out,
              "(standard input): at least 2,621,401 bytes (read no further).\n"
              "The file is at or past 2,621,400 bytes (32,767.5 records), too long for the report "
              "to count its records: the report ends at once with \"Overflow\", before printing "
              "anything.\n"
              "Verdict: the report ends with \"Overflow\".\n");
    const Result piped = run({"check", "-"}, std::string(80, 'A'));
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.out.find("(standard input): 80 bytes, 1 whole record of 80 bytes."),
              std::string::npos)
        << piped.out;
}

TEST_F(Files, TextThatCannotBeWrittenExitsWith2) {
    dir_.write("S.DAT", test::record("A", "B", "C", "D", {}));
    const std::vector<std::vector<std::string>> commands{
        {"--help"}, {"--version"}, {"import", "--help"}, {"check", "S.DAT"}, {"summary", "S.DAT"}};
    for (const auto& args : commands) {
        const Result r = run(args, "", "", "> /dev/full");
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err,
                  "brenk-scores: cannot write the standard output: No space left on device\n")
            << args[0];
    }
    // The data of export is its work: a failure to write it is a failure (1).
    const Result r = run({"export", "S.DAT"}, "", "", "> /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: cannot write the standard output: No space left on device\n");
}

}  // namespace
}  // namespace brenk::scores
