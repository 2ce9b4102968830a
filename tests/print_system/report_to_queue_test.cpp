// The real program printing through the host's print system (--printer cups[:QUEUE]) to the
// tests' private print server: the job's document is the PDF the pdf: printer makes for the
// same run and clock, an empty report makes no job, a destination that cannot be used ends the
// program before the title screen, a server that goes away in the middle is "Device Fault", one
// that stops taking the document is "Device Timeout" and prints nothing of it when it goes on,
// SIGTERM ends a run that waits for its server at once, a refusal is explained once, a job to
// an instance is named as lp names it, and job options reach the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "print_support.hpp"
#include "support/cups_server.hpp"
#include "support/print_server_go_between.hpp"

namespace {

namespace fs = std::filesystem;
using brenk::test::CupsServer;
using brenk::test::PrintServerGoBetween;
using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const fs::path& path) {
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A run of the real program in `dir`, the keys on standard input.
struct Running {
    pid_t pid = -1;
    int keys = -1;  // the write end of its standard input
};

Running start(const fs::path& dir, std::vector<std::string> args) {
    int in[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    args.insert(args.begin(), {BRENK_BINARY, "--clock", "2026-03-01 09:05:07.49", "--screen-dump",
                               (dir / "screen.txt").string()});
    Running r;
    r.pid = ::fork();
    if (r.pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        ::dup2(in[0], 0);
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    ::close(in[0]);
    r.keys = in[1];
    return r;
}

void type(Running& r, const std::string& keys) {
    EXPECT_EQ(::write(r.keys, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ::close(r.keys);
    r.keys = -1;
}

int finish(Running& r) {
    if (r.keys >= 0) ::close(r.keys);
    int status = 0;
    ::waitpid(r.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits at most `limit` for the run to end without reaping it; whether it has.
bool endsWithin(const Running& r, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < deadline) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(r.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == r.pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int runWith(const fs::path& dir, std::vector<std::string> args, const std::string& keys) {
    Running r = start(dir, std::move(args));
    type(r, keys);
    return finish(r);
}

class ReportToQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string why = CupsServer::cannotRunHere(); !why.empty())
            GTEST_SKIP() << "no private print server: " << why;
        server_.emplace();
        dir_ = server_->dir() / "drive";
        fs::create_directories(dir_);
    }

    // A score file of the bundled sample class, or of `records` students.
    void scoreFile(int records = -1) {
        if (records < 0) {
            const std::string command = std::string("'") + BRENK_SCORES + "' import '" +
                                        BRENK_SOURCE_DIR + "/samples/class.csv' '" +
                                        (dir_ / "SCORES.DAT").string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            return;
        }
        std::ofstream out(dir_ / "SCORES.DAT", std::ios::binary);
        for (int i = 0; i < records; ++i) {
            std::string record = "STUDENT " + std::to_string(i);
            record.resize(56, ' ');
            for (int s = 0; s < 10; ++s) record += std::string{char((i + s) % 100), '\0'};
            record += std::string(4, '\0');
            out << record;
        }
    }

    // Starts the run of a long report, holds it (SIGSTOP) as soon as its job is on the server,
    // holds the server too, and lets the run go on: it meets a server that takes nothing.
    Running runIntoAHeldServer(const std::string& timeoutMs) {
        scoreFile(32767);
        Running r = start(dir_, {"--printer", "cups:brenk", "--printer-timeout-ms", timeoutMs});
        type(r, "SCORES.DAT\r");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server_->jobIds().empty() && std::chrono::steady_clock::now() < deadline) {
        }
        ::kill(r.pid, SIGSTOP);
        EXPECT_FALSE(server_->jobIds().empty()) << "the job never reached the server";
        ::kill(server_->pid(), SIGSTOP);
        for (int i = 0; i < 1000 && server_->processState() != 'T'; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(server_->processState(), 'T');
        ::kill(r.pid, SIGCONT);
        return r;
    }

    // Lets the held server go on; the job must then end cancelled, nothing of it printed.
    void resumeAndExpectNothingPrinted() {
        ::kill(server_->pid(), SIGCONT);
        const std::vector<int> jobs = server_->jobIds();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(server_->waitForJobEnd(jobs.front()), IPP_JSTATE_CANCELED) << server_->logTail();
        EXPECT_FALSE(server_->deviceFileExists("brenk"));
    }

    // Prints the report once to a PDF file and once to the queue, with the same extra options;
    // the job must complete with the very bytes of the file. Returns the job's id (0 when the
    // runs or the job failed).
    int expectTheQueueGetsThePdf(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> pdf{"--printer", "pdf:" + (dir_ / "report.pdf").string()};
        std::vector<std::string> cups{"--printer", "cups:brenk"};
        pdf.insert(pdf.end(), extra.begin(), extra.end());
        cups.insert(cups.end(), extra.begin(), extra.end());
        EXPECT_EQ(runWith(dir_, pdf, "SCORES.DAT\r"), 0) << readText(dir_ / "stderr.txt");
        EXPECT_EQ(runWith(dir_, cups, "SCORES.DAT\r"), 0) << readText(dir_ / "stderr.txt");
        const std::vector<int> jobs = server_->jobIds();
        EXPECT_EQ(jobs.size(), 1u);
        if (jobs.size() != 1) return 0;
        EXPECT_EQ(server_->waitForJobEnd(jobs.front()), IPP_JSTATE_COMPLETED) << server_->logTail();
        EXPECT_TRUE(server_->deviceBytes("brenk") == readBytes(dir_ / "report.pdf"));
        return jobs.front();
    }

    std::optional<CupsServer> server_;
    fs::path dir_;
};

TEST_F(ReportToQueue, TheJobsDocumentIsThePdfOfThePdfPrinter) {
    scoreFile();
    const int job = expectTheQueueGetsThePdf();
    ASSERT_NE(job, 0);
    EXPECT_EQ(server_->jobString(job, "job-name"), "SCORES.DAT");
    // As the print command says it: the job id and the queue.
    EXPECT_EQ(readText(dir_ / "stderr.txt"),
              "brenk-report: request id is brenk-" + std::to_string(job) + " (1 file(s))\n");
}

// A document of several of the pieces the job is sent in (64 KiB) reaches the server whole and
// in order.
TEST_F(ReportToQueue, ALongDocumentReachesTheJobWhole) {
    scoreFile(6000);
    EXPECT_NE(expectTheQueueGetsThePdf(), 0);
    EXPECT_GT(fs::file_size(dir_ / "report.pdf"), 2u * 64 * 1024);
}

// The page label is drawn by the program: the queue gets the labelled PDF the pdf: printer makes.
TEST_F(ReportToQueue, TheJobsDocumentCarriesThePageLabel) {
    scoreFile(20);
    ASSERT_NE(expectTheQueueGetsThePdf({"--page-label", "Class 4B"}), 0);
    const std::string text =
        "pdftotext '" + (dir_ / "report.pdf").string() + "' - | grep -q '^Class 4B'";
    EXPECT_EQ(std::system(text.c_str()), 0);
}

// A job is named for what it holds: the score file the run opened (as the host found it, typed
// at the prompt or named on the command line) and the page label; a job-name option wins.
TEST_F(ReportToQueue, AJobIsNamedForTheScoreFileAndTheLabel) {
    scoreFile(3);
    fs::rename(dir_ / "SCORES.DAT", dir_ / "8a.dat");
    struct Row {
        std::vector<std::string> args;
        std::string keys;
        std::string name;
    };
    // clang-format off
    const Row rows[] = {
        {{},                                            "8A.DAT\r", "8a.dat"},
        {{"--page-label", "Class 8A"},                  "8a.dat\r", "8a.dat - Class 8A"},
        {{"--page-label", "Class 8A", "8A.DAT"},        "",         "8a.dat - Class 8A"},
        {{"--printer-option", "job-name=Term 2 of 8A"}, "8A.DAT\r", "Term 2 of 8A"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"--printer", "cups:brenk"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        ASSERT_EQ(runWith(dir_, args, row.keys), 0) << readText(dir_ / "stderr.txt");
        const std::vector<int> jobs = server_->jobIds();
        ASSERT_FALSE(jobs.empty());
        const int job = *std::max_element(jobs.begin(), jobs.end());
        EXPECT_EQ(server_->jobString(job, "job-name"), row.name);
        EXPECT_EQ(server_->waitForJobEnd(job), IPP_JSTATE_COMPLETED) << server_->logTail();
    }
}

TEST_F(ReportToQueue, AnEmptyReportMakesNoJob) {
    ASSERT_EQ(runWith(dir_, {"--printer", "cups:brenk"}, "EMPTY.DAT\r"), 0);
    EXPECT_TRUE(server_->jobIds().empty());
    EXPECT_FALSE(server_->deviceFileExists("brenk"));
    EXPECT_EQ(readText(dir_ / "stderr.txt").find("request id"), std::string::npos);
}

TEST_F(ReportToQueue, JobOptionsReachTheJob) {
    scoreFile();
    ASSERT_EQ(runWith(dir_,
                      {"--printer", "cups:brenk", "--printer-option", "copies=2",
                       "--printer-option", "sides=two-sided-long-edge"},
                      "SCORES.DAT\r"),
              0);
    const std::vector<int> jobs = server_->jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(server_->jobInteger(jobs.front(), "copies"), 2);
    EXPECT_EQ(server_->jobString(jobs.front(), "sides"), "two-sided-long-edge");
}

// The paper chosen with --paper is the job's paper too; a media option names the sheets'
// paper. With --verbose the closing line names the pages, the queue and the job.
TEST_F(ReportToQueue, ThePaperOfTheSheetsIsTheJobsAndTheClosingLineNamesTheJob) {
    scoreFile(20);
    ASSERT_EQ(
        runWith(dir_, {"--printer", "cups:brenk", "--paper", "legal", "--verbose"}, "SCORES.DAT\r"),
        0)
        << readText(dir_ / "stderr.txt");
    std::vector<int> jobs = server_->jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(server_->jobString(jobs.front(), "media"), "na_legal_8.5x14in");
    EXPECT_EQ(readText(dir_ / "stderr.txt"),
              "brenk-report: 2 pages (20 students) to the print queue brenk: request id is "
              "brenk-" +
                  std::to_string(jobs.front()) + " (1 file(s))\n");
    ASSERT_EQ(server_->waitForJobEnd(jobs.front()), IPP_JSTATE_COMPLETED) << server_->logTail();
    const Bytes legal = server_->deviceBytes("brenk");
    std::ofstream(dir_ / "job.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(legal.data()),
               static_cast<std::streamsize>(legal.size()));
    const std::string size =
        "pdfinfo '" + (dir_ / "job.pdf").string() + "' | grep -q '^Page size: *612 x 1008 pts'";
    EXPECT_EQ(std::system(size.c_str()), 0);
}

// An option given twice counts as lp counts it, the last, for the sheets as for the job.
TEST_F(ReportToQueue, OfAnOptionGivenTwiceTheLastCountsForTheSheetsAndTheJob) {
    scoreFile(20);
    ASSERT_EQ(runWith(dir_,
                      {"--printer", "cups:brenk", "--printer-option", "media=A4",
                       "--printer-option", "media=Legal"},
                      "SCORES.DAT\r"),
              0)
        << readText(dir_ / "stderr.txt");
    const std::vector<int> jobs = server_->jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(server_->jobString(jobs.front(), "media"), "Legal");
    ASSERT_EQ(server_->waitForJobEnd(jobs.front()), IPP_JSTATE_COMPLETED) << server_->logTail();
    const Bytes pdf = server_->deviceBytes("brenk");
    std::ofstream(dir_ / "job.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    const std::string size =
        "pdfinfo '" + (dir_ / "job.pdf").string() + "' | grep -q '^Page size: *612 x 1008 pts'";
    EXPECT_EQ(std::system(size.c_str()), 0);
}

// Before the title screen: no title, no job, status 2 and one line naming the destination.
TEST_F(ReportToQueue, ADestinationThatCannotBeUsedEndsTheProgramAtStartUp) {
    struct Case {
        const char* what;
        std::string printer;
        std::string server;  // CUPS_SERVER for the run; "" the private one
        std::string says;
        std::vector<std::string> options;  // --printer-option
    };
    const std::string on = "print queue \"brenk\" on the print server " + server_->socket();
    // clang-format off
    const Case cases[] = {
        {"an unknown queue", "cups:nosuch", "", "print queue \"nosuch\"", {}},
        {"a server that cannot be reached", "cups", "/nonexistent/brenk/cups.sock", "cannot reach the print server", {}},
        {"no default destination", "cups", "", "No default destination. Its queues: brenk; name one "
         "with --printer cups:QUEUE, or make one your default with lpoptions -d QUEUE.", {}},
        {"copies not in figures", "cups:brenk", "", on + ": option copies=two: the queue takes "
         "copies from 1 to 9999, in figures", {"copies=two"}},
        {"a hold the queue does not know", "cups:brenk", "", on + ": option job-hold-until=23.59: "
         "the queue holds a job until no-hold, indefinite, day-time, evening, night, "
         "second-shift, third-shift or weekend, or until a time of day HH:MM or HH:MM:SS of the "
         "server's clock (UTC)", {"job-hold-until=23.59"}},
        {"copies saved with lpoptions", "cups:brenk/many", "", "print queue \"brenk/many\" on the "
         "print server " + server_->socket() + ": option copies=10000, saved for the queue with "
         "lpoptions: the queue takes copies from 1 to 9999, in figures (lpoptions -p brenk/many "
         "-r copies removes it)", {}},
    };
    // clang-format on
    fs::create_directories(server_->dir() / "home" / ".cups");
    std::ofstream(server_->dir() / "home" / ".cups" / "lpoptions")
        << "Dest brenk/many copies=10000\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saved = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
        if (!c.server.empty()) ::setenv("CUPS_SERVER", c.server.c_str(), 1);
        std::vector<std::string> args{"--printer", c.printer};
        for (const std::string& option : c.options)
            args.insert(args.end(), {"--printer-option", option});
        const int status = runWith(dir_, args, "SCORES.DAT\r");
        ::setenv("CUPS_SERVER", saved.c_str(), 1);
        EXPECT_EQ(status, 2);
        const std::string errors = readText(dir_ / "stderr.txt");
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(fs::exists(dir_ / "screen.txt"));
        EXPECT_TRUE(server_->jobIds().empty());
    }
}

// The server goes away while a long report streams to it: the run ends with "Device Fault" on
// the screen and status 3, never "REPORT FINISHED". The run is held (SIGSTOP) once its job is
// on the server, the server is stopped, and the run goes on.
TEST_F(ReportToQueue, AServerThatGoesAwayInTheMiddleIsADeviceFault) {
    scoreFile(32767);
    Running r = start(dir_, {"--printer", "cups:brenk", "--printer-timeout-ms", "2000"});
    type(r, "SCORES.DAT\r");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server_->jobIds().empty() && std::chrono::steady_clock::now() < deadline) {
    }
    ::kill(r.pid, SIGSTOP);
    ASSERT_FALSE(server_->jobIds().empty()) << "the job never reached the server";
    server_->stop();
    ::kill(r.pid, SIGCONT);
    EXPECT_EQ(finish(r), 3) << readText(dir_ / "stderr.txt");
    const std::string screen = readText(dir_ / "screen.txt");
    EXPECT_NE(screen.find("Device Fault at address"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("REPORT FINISHED"), std::string::npos) << screen;
}

// The server stops taking the document (held with SIGSTOP) in the middle of a long report:
// after the time-out the run ends with "Device Timeout" on the screen, never "REPORT FINISHED",
// and status 3; when the server goes on, it cancels the job and prints nothing of it.
TEST_F(ReportToQueue, AServerThatStopsTakingTheDocumentIsADeviceTimeoutAndPrintsNothing) {
    Running r = runIntoAHeldServer("1500");
    const auto held = std::chrono::steady_clock::now();
    ASSERT_TRUE(endsWithin(r, std::chrono::seconds(10))) << "the run waits for the held server";
    const auto took = std::chrono::steady_clock::now() - held;
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_EQ(finish(r), 3) << readText(dir_ / "stderr.txt");
    const std::string screen = readText(dir_ / "screen.txt");
    EXPECT_NE(screen.find("Device Timeout at address"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("REPORT FINISHED"), std::string::npos) << screen;
    const std::string errors = readText(dir_ / "stderr.txt");
    EXPECT_NE(errors.find("brenk-report: Device Timeout: print job brenk-"), std::string::npos)
        << errors;
    EXPECT_EQ(server_->processState(), 'T') << "the server was woken while held stopped";
    resumeAndExpectNothingPrinted();
}

// The server is held stopped after the start-up check, while the run waits at the prompt: the
// job's request goes unanswered, and after the time-out the run ends with "Device Timeout".
// The server goes on while the run ends: the job it then makes is found and cancelled before
// the run has ended, so nothing of the failed run stays at the server.
TEST_F(ReportToQueue, AJobAskedForOfAStoppedServerDoesNotStayAtTheServer) {
    scoreFile();
    Running r = start(dir_, {"--printer", "cups:brenk", "--printer-timeout-ms", "3000"});
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the check is made; at the prompt
    ::kill(server_->pid(), SIGSTOP);
    for (int i = 0; i < 1000 && server_->processState() != 'T'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server_->processState(), 'T');
    type(r, "SCORES.DAT\r");
    // Past the time-out, while the end of the run waits for the server's late answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_FALSE(endsWithin(r, std::chrono::milliseconds(0))) << "the run did not wait";
    ::kill(server_->pid(), SIGCONT);
    EXPECT_EQ(finish(r), 3) << readText(dir_ / "stderr.txt");
    const std::string screen = readText(dir_ / "screen.txt");
    EXPECT_NE(screen.find("Device Timeout at address"), std::string::npos) << screen;
    // Once the run has ended, no job of it is left but a cancelled one.
    for (const int id : server_->jobIds())
        EXPECT_EQ(server_->jobState(id), IPP_JSTATE_CANCELED) << id << server_->logTail();
    EXPECT_EQ(server_->jobIds().size(), 1u);
    EXPECT_FALSE(server_->deviceFileExists("brenk"));
}

// A server held stopped at start-up: the start-up check gives up after the time-out, naming the
// server, with status 2 before the title screen; SIGTERM, or the break key (SIGINT), ends the
// wait at once, by the signal.
TEST_F(ReportToQueue, AStartUpCheckWaitsForAHeldServerNoLongerThanTheTimeOut) {
    struct Row {
        const char* what;
        int signal;  // 0: none
        int status;
        std::chrono::milliseconds limit;
    };
    // clang-format off
    const Row rows[] = {
        {"the time-out passes", 0,       2,             std::chrono::seconds(8)},
        {"SIGTERM comes",       SIGTERM, 128 + SIGTERM, std::chrono::seconds(3)},
        {"SIGINT comes",        SIGINT,  128 + SIGINT,  std::chrono::seconds(3)},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const bool signalled = row.signal != 0;
        ::kill(server_->pid(), SIGSTOP);
        Running r = start(dir_, {"--printer", "cups:brenk", "--printer-timeout-ms",
                                 signalled ? "30000" : "1500"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the wait
        if (signalled) ::kill(r.pid, row.signal);
        EXPECT_TRUE(endsWithin(r, row.limit)) << "the start-up check waits for the held server";
        ::kill(r.pid, SIGKILL);  // a run that did not end fails the test, and goes
        EXPECT_EQ(finish(r), row.status);
        const std::string errors = readText(dir_ / "stderr.txt");
        if (signalled) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_EQ(errors,
                      "brenk-report: print queue \"brenk\": cannot reach the print server " +
                          server_->socket() + ": " + std::strerror(ETIMEDOUT) + "\n");
        }
        EXPECT_FALSE(fs::exists(dir_ / "screen.txt"));
        ::kill(server_->pid(), SIGCONT);
        EXPECT_TRUE(server_->jobIds().empty());
    }
}

// SIGTERM while the run waits for a held server ends the run at once, by the signal, with the
// job cancelled: when the server goes on, nothing of it is printed.
TEST_F(ReportToQueue, SigtermEndsARunThatWaitsForItsServerAtOnce) {
    Running r = runIntoAHeldServer("30000");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the wait
    ::kill(r.pid, SIGTERM);
    ASSERT_TRUE(endsWithin(r, std::chrono::seconds(3))) << "SIGTERM did not end the run";
    EXPECT_EQ(finish(r), 128 + SIGTERM) << readText(dir_ / "stderr.txt");
    EXPECT_EQ(server_->processState(), 'T') << "the server was woken while held stopped";
    resumeAndExpectNothingPrinted();
}

// A server that refuses the job (here a queue that stops accepting jobs after the start-up
// check, while the run waits at the prompt) is "Device Fault" on the screen before the next
// output, even for a report shorter than a piece of the document, and its explanation comes
// once.
TEST_F(ReportToQueue, AJobTheServerRefusesIsADeviceFaultExplainedOnce) {
    scoreFile();
    Running r = start(dir_, {"--printer", "cups:brenk"});
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the check is made; at the prompt
    ASSERT_EQ(std::system("cupsreject brenk"), 0);
    type(r, "SCORES.DAT\r");
    EXPECT_EQ(finish(r), 3);
    const std::string screen = readText(dir_ / "screen.txt");
    EXPECT_NE(screen.find("Device Fault at address"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("REPORT FINISHED"), std::string::npos) << screen;
    const std::string errors = readText(dir_ / "stderr.txt");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    const std::string refused =
        "print queue \"brenk\": the print server " + server_->socket() + " refused the job: ";
    EXPECT_EQ(errors.rfind("brenk-report: Device Fault: " + refused, 0), 0u) << errors;
    EXPECT_TRUE(server_->jobIds().empty());
}

// A server that makes the job pending, not held as it was asked (here the go-between answers
// so), would print a report cut short: the job is cancelled at once, the printer is "Device
// Fault" before "REPORT FINISHED", and standard error says why.
TEST_F(ReportToQueue, AServerThatDoesNotHoldTheJobHasItCancelled) {
    scoreFile();
    PrintServerGoBetween between(server_->socket(), (server_->dir() / "between.sock").string());
    between.answerJobsPending();
    const std::string saved = std::getenv("CUPS_SERVER");
    ::setenv("CUPS_SERVER", between.socket().c_str(), 1);
    const int status = runWith(dir_, {"--printer", "cups:brenk"}, "SCORES.DAT\r");
    ::setenv("CUPS_SERVER", saved.c_str(), 1);
    EXPECT_EQ(status, 3);
    const std::string screen = readText(dir_ / "screen.txt");
    EXPECT_NE(screen.find("Device Fault at address"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("REPORT FINISHED"), std::string::npos) << screen;
    const std::vector<int> jobs = server_->jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(server_->waitForJobEnd(jobs.front()), IPP_JSTATE_CANCELED) << server_->logTail();
    EXPECT_EQ(readText(dir_ / "stderr.txt"),
              "brenk-report: Device Fault: print job brenk-" + std::to_string(jobs.front()) +
                  ": the print server did not hold the job until its document is whole (it made "
                  "it \"pending\"), so a report cut short could print: the job was cancelled\n");
    EXPECT_FALSE(server_->deviceFileExists("brenk"));
}

// While the print server leaves the request for the job unanswered (the go-between holds it
// back), the terminal shows the whole display as the run left it: the title, the prompt and
// the name typed from the command line, not only what was drawn before the wait.
TEST_F(ReportToQueue, TheDisplayIsDrawnBeforeTheRunWaitsForTheServer) {
    if (!brenk::test::haveTool("tmux")) GTEST_SKIP() << "tmux is missing";
    scoreFile();
    PrintServerGoBetween between(server_->socket(), (server_->dir() / "between.sock").string());
    between.holdJobRequests();
    const std::string tmux = "tmux -L brenk-printsys-" + std::to_string(::getpid()) + " ";
    const std::string command = "cd '" + dir_.string() + "' && echo $$ > pid && CUPS_SERVER='" +
                                between.socket() + "' exec '" + BRENK_BINARY +
                                "' --printer cups:brenk --printer-timeout-ms 20000 SCORES.DAT";
    ASSERT_EQ(
        std::system((tmux + "-f /dev/null new-session -d -x 80 -y 25 \"" + command + "\"").c_str()),
        0);
    std::string pane;
    bool whole = false;
    for (int i = 0; i < 500 && !whole; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pane = brenk::test::run(tmux + "capture-pane -p -t 0").out;
        whole = between.jobRequestsHeld() > 0 &&
                pane.find("Enter name of Score file to print? SCORES.DAT") != std::string::npos &&
                pane.find("BRENK STUDENT REPORT GENERATOR") != std::string::npos;
    }
    std::system((tmux + "kill-server").c_str());  // the program ends by its SIGHUP
    const pid_t program = std::atoi(readText(dir_ / "pid").c_str());
    for (int i = 0; i < 500 && program > 0 && ::kill(program, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(program > 0 && ::kill(program, 0) != 0) << "the program did not end";
    EXPECT_TRUE(whole) << pane;
    EXPECT_EQ(between.jobRequestsHeld(), 1);
}

// A job to an instance saved with lpoptions is reported as the print command reports one:
// QUEUE-ID, the queue without the instance.
TEST_F(ReportToQueue, AnInstancesJobIsReportedAsLpReportsIt) {
    scoreFile();
    fs::create_directories(server_->dir() / "home" / ".cups");
    std::ofstream(server_->dir() / "home" / ".cups" / "lpoptions")
        << "Dest brenk/duplex sides=two-sided-long-edge\n";
    ASSERT_EQ(runWith(dir_, {"--printer", "cups:brenk/duplex"}, "SCORES.DAT\r"), 0)
        << readText(dir_ / "stderr.txt");
    const std::vector<int> jobs = server_->jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(server_->jobString(jobs.front(), "sides"), "two-sided-long-edge");
    EXPECT_EQ(readText(dir_ / "stderr.txt"), "brenk-report: request id is brenk-" +
                                                 std::to_string(jobs.front()) + " (1 file(s))\n");

    // The closing line names the queue and the job the same way.
    ASSERT_EQ(runWith(dir_, {"--printer", "cups:brenk/duplex", "--verbose"}, "SCORES.DAT\r"), 0)
        << readText(dir_ / "stderr.txt");
    const std::vector<int> both = server_->jobIds();
    ASSERT_EQ(both.size(), 2u);
    const std::string closing = readText(dir_ / "stderr.txt");
    const std::string named = " to the print queue brenk: request id is brenk-" +
                              std::to_string(*std::max_element(both.begin(), both.end())) +
                              " (1 file(s))\n";
    EXPECT_EQ(closing.rfind("brenk-report: ", 0), 0u) << closing;
    ASSERT_GE(closing.size(), named.size()) << closing;
    EXPECT_EQ(closing.substr(closing.size() - named.size()), named) << closing;
    EXPECT_EQ(std::count(closing.begin(), closing.end(), '\n'), 1) << closing;
}

// A score file named on the command line is kept open from its check: removed while the
// start-up waits for a held server, the run still prints the file that was checked (20
// students), and no empty file of its name is made.
TEST_F(ReportToQueue, TheScoreFileCheckedAtStartUpIsTheFileTheRunReads) {
    scoreFile(20);
    const fs::path scores = dir_ / "SCORES.DAT";
    ::kill(server_->pid(), SIGSTOP);
    Running r = start(dir_, {"--printer", "cups:brenk", "--verbose", "SCORES.DAT"});
    // The check has passed once the program holds the file open (while it waits for the server).
    const auto holds = [&] {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(r.pid) + "/fd", ec))
            if (fs::read_symlink(fd.path(), ec) == scores) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(holds()) << "the score file is not held open";
    fs::remove(scores);
    ::kill(server_->pid(), SIGCONT);
    type(r, "");
    EXPECT_EQ(finish(r), 0) << readText(dir_ / "stderr.txt");
    EXPECT_FALSE(fs::exists(scores)) << "the name was looked up again and made empty";
    const std::vector<int> jobs = server_->jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(readText(dir_ / "stderr.txt"),
              "brenk-report: 2 pages (20 students) to the print queue brenk: request id is "
              "brenk-" +
                  std::to_string(jobs.front()) + " (1 file(s))\n");
    EXPECT_EQ(server_->waitForJobEnd(jobs.front()), IPP_JSTATE_COMPLETED) << server_->logTail();
}

}  // namespace
