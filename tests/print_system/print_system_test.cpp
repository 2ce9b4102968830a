// The print-system client against a real, private print server (see support/cups_server.hpp):
// the start-up check, a streamed PDF job, options, a server that goes away, and raw jobs from
// the real `lp`.
//
#include "print_system/print_system.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/output_timeout.hpp"
#include "print_support.hpp"
#include "support/cups_server.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using brenk::test::Bytes;
using brenk::test::CupsServer;
using brenk::test::haveTool;
using brenk::test::makePdf;
using brenk::test::onFreshThread;
using brenk::test::Ran;
using brenk::test::reportPages;
using brenk::test::run;
using namespace std::chrono_literals;
using namespace brenk::page_printers;

// The start-up check as a new process makes it (libcups reads the environment per thread).
FoundPrintDestination find(std::optional<std::string> queue, std::vector<PrintOption> options = {},
                           std::chrono::milliseconds timeout = base::kOutputTimeout) {
    return onFreshThread([&] { return findPrintDestination(queue, options, timeout); });
}

PrintDestination mustFind(std::optional<std::string> queue, std::vector<PrintOption> options = {}) {
    FoundPrintDestination found = find(std::move(queue), std::move(options));
    if (!found.destination) throw std::runtime_error("start-up check failed: " + found.error);
    return std::move(*found.destination);
}

// Writes the bytes in pieces of the sizes given, round and round; the first failure or 0.
int writeInPieces(PrintJob& job, const Bytes& bytes, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
        if (int error = job.write(std::span(bytes).subspan(at, n))) return error;
        at += n;
    }
    return 0;
}

std::string requestLine(const std::string& queue, int id) {
    return "request id is " + queue + "-" + std::to_string(id) + " (1 file(s))";
}

class PrintSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string why = CupsServer::cannotRunHere(); !why.empty())
            GTEST_SKIP() << "no private print server: " << why;
    }
};

TEST_F(PrintSystem, StartUpCheckNamesTheQueueAndWhatTheServerSaid) {
    CupsServer server({{"brenk"}, {"closed", false}, {"rawonly", true, false}});
    const std::string on = " on the print server " + server.socket();
    struct Row {
        std::optional<std::string> queue;
        std::string line;  // the whole line, or its start when `said` is given
        const char* said;  // words of the server's own message that end the line
    };
    // clang-format off
    const Row rows[] = {
        {"nosuch",          "print queue \"nosuch\"" + on + ": ",     "does not exist"},
        {std::nullopt,      "the default print destination" + on + ": ", "No default destination"},
        {"closed",          "print queue \"closed\"" + on + " is not accepting jobs", nullptr},
        {"rawonly",         "print queue \"rawonly\"" + on + " does not take PDF documents", nullptr},
        {"two words",       "print queue \"two words\": not a queue name", nullptr},
        {"a/b/c",           "print queue \"a/b/c\": not a queue name", nullptr},
        {"/inst",           "print queue \"/inst\": not a queue name", nullptr},
        {"",                "print queue \"\": not a queue name", nullptr},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue.value_or("(default)"));
        const FoundPrintDestination found = find(row.queue);
        EXPECT_FALSE(found.destination.has_value());
        EXPECT_EQ(found.error.substr(0, row.line.size()), row.line) << found.error;
        const std::string rest = found.error.substr(std::min(row.line.size(), found.error.size()));
        if (row.said) {
            EXPECT_NE(rest.find(row.said), std::string::npos) << found.error;
        } else {  // only the server's own reason, if any, may follow
            EXPECT_TRUE(rest.empty() || rest.rfind(": ", 0) == 0) << found.error;
        }
        EXPECT_EQ(found.error.find('\n'), std::string::npos);
    }
}

// A destination that is not there: the line ends with the queues the server has, how to name
// one and how to make one the default.
TEST_F(PrintSystem, ADestinationNotFoundListsTheQueuesThereAndHowToSetADefault) {
    struct Row {
        std::vector<brenk::test::CupsQueue> queues;
        std::optional<std::string> queue;
        std::string said;  // the server's own words, before the list
        std::string list;
    };
    const std::string howTo =
        "; name one with --printer cups:QUEUE, or make one your default with lpoptions -d QUEUE.";
    // clang-format off
    const Row rows[] = {
        {{{"zeta"}, {"alpha"}, {"mid"}}, std::nullopt, "No default destination.",               "Its queues: alpha, mid, zeta" + howTo},
        {{{"zeta"}, {"alpha"}, {"mid"}}, "nosuch",     "The printer or class does not exist.", "Its queues: alpha, mid, zeta" + howTo},
        {{{"only"}},                     "nosuch",     "The printer or class does not exist.", "Its queues: only" + howTo},
        {{},                             std::nullopt, "No default destination.",               "The server has no queues."},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue.value_or("(default)") + " of " + std::to_string(row.queues.size()));
        CupsServer server(row.queues);
        const FoundPrintDestination found = find(row.queue);
        const std::string what = row.queue ? "print queue \"" + *row.queue + "\""
                                           : std::string("the default print destination");
        EXPECT_EQ(found.error, what + " on the print server " + server.socket() + ": " + row.said +
                                   " " + row.list);
    }
}

// Options the server would refuse only when the job is made (at the end of a short report) are
// refused by the start-up check, with the values the queue takes; the values it takes pass.
// The ranges and values are the private server's own (cupsd's defaults).
TEST_F(PrintSystem, JobOptionsTheServerChecksAreCheckedAtStartUp) {
    CupsServer server;
    const std::string on = "print queue \"brenk\" on the print server " + server.socket() + ": ";
    const std::string holds =
        "the queue holds a job until no-hold, indefinite, day-time, evening, night, "
        "second-shift, third-shift or weekend, or until a time of day HH:MM or HH:MM:SS of the "
        "server's clock (UTC)";
    struct Row {
        PrintOption option;
        std::string why;  // "" when the option passes
    };
    // clang-format off
    const Row rows[] = {
        {{"copies", "two"},            "the queue takes copies from 1 to 9999, in figures"},
        {{"copies", "0"},              "the queue takes copies from 1 to 9999, in figures"},
        {{"copies", "10000"},          "the queue takes copies from 1 to 9999, in figures"},
        {{"copies", "9999"},           ""},
        {{"number-up", "3"},           "the queue takes number-up 1, 2, 4, 6, 9 or 16, in figures"},
        {{"number-up", "4"},           ""},
        {{"job-sheets", "bogus"},      "the queue takes job-sheets none only, or none,none for the job's start and end"},
        {{"job-sheets", "none,none"},  ""},
        {{"page-ranges", "5-2"},       "the queue takes page-ranges as pages from 1 and ranges from a lower page to a higher one, such as 1-3,5"},
        {{"page-ranges", "0"},         "the queue takes page-ranges as pages from 1 and ranges from a lower page to a higher one, such as 1-3,5"},
        {{"page-ranges", "1-3,5"},     ""},
        {{"job-hold-until", "tonight"}, holds},
        {{"job-hold-until", "24:00"},  holds},
        {{"job-hold-until", "23:59"},  ""},
        {{"job-hold-until", "07:30:15"}, ""},
        {{"job-hold-until", "weekend"}, ""},
        {{"sides", "two-sided-long-edge"}, ""},  // a keyword: the server's to take as given
        {{"Copies", "0"},              ""},      // an option of the queue's own, not copies
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option.name + "=" + row.option.value);
        const FoundPrintDestination found = find("brenk", {row.option});
        if (row.why.empty()) {
            EXPECT_TRUE(found.destination.has_value()) << found.error;
        } else {
            EXPECT_EQ(found.error,
                      on + "option " + row.option.name + "=" + row.option.value + ": " + row.why);
        }
    }
}

// Options saved for the queue with lpoptions are checked as the command line's are, and the
// refusal says where the option came from and how to take it away; an option of the command
// line takes the place of a saved one, and the queue's own defaults pass.
TEST_F(PrintSystem, SavedOptionsAreCheckedAsTheCommandLinesAre) {
    CupsServer server;
    fs::create_directories(server.dir() / "home" / ".cups");
    std::ofstream(server.dir() / "home" / ".cups" / "lpoptions")
        << "Dest brenk/many copies=10000\n"
           "Dest brenk/tonight job-hold-until=tonight sides=two-sided-long-edge\n"
           "Dest brenk/pages page-ranges=5-2\n"
           "Dest brenk/fine copies=3 number-up=4 job-sheets=none,none\n";
    const auto on = [&server](const std::string& queue) {
        return "print queue \"" + queue + "\" on the print server " + server.socket() + ": ";
    };
    const auto remove = [](const std::string& queue, const std::string& name) {
        return " (lpoptions -p " + queue + " -r " + name + " removes it)";
    };
    struct Row {
        std::string queue;
        std::vector<PrintOption> typed;
        std::string error;  // "" when the destination is found
    };
    // clang-format off
    const Row rows[] = {
        {"brenk/many",    {},                 on("brenk/many") + "option copies=10000, saved for the queue with lpoptions: the queue takes copies from 1 to 9999, in figures" + remove("brenk/many", "copies")},
        {"brenk/tonight", {},                 on("brenk/tonight") + "option job-hold-until=tonight, saved for the queue with lpoptions: the queue holds a job until no-hold, indefinite, day-time, evening, night, second-shift, third-shift or weekend, or until a time of day HH:MM or HH:MM:SS of the server's clock (UTC)" + remove("brenk/tonight", "job-hold-until")},
        {"brenk/pages",   {},                 on("brenk/pages") + "option page-ranges=5-2, saved for the queue with lpoptions: the queue takes page-ranges as pages from 1 and ranges from a lower page to a higher one, such as 1-3,5" + remove("brenk/pages", "page-ranges")},
        // The command line's option is the one sent, and the one checked.
        {"brenk/many",    {{"copies", "2"}},  ""},
        {"brenk/many",    {{"copies", "0"}},  on("brenk/many") + "option copies=0: the queue takes copies from 1 to 9999, in figures"},
        {"brenk/fine",    {},                 ""},
        {"brenk",         {},                 ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue + (row.typed.empty() ? "" : " -o " + row.typed[0].name));
        const FoundPrintDestination found = find(row.queue, row.typed);
        EXPECT_EQ(found.error, row.error);
        EXPECT_EQ(found.destination.has_value(), row.error.empty());
    }
}

// A loopback port that nobody listens on: one the kernel gave out and that was closed again.
// Without one the test fails: port 0 would be a different case.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool given = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    const int error = errno;
    ::close(fd);
    if (!given) throw std::runtime_error(std::string("a loopback port: ") + std::strerror(error));
    return ntohs(address.sin_port);
}

TEST_F(PrintSystem, AServerThatCannotBeReachedFailsTheStartUpCheck) {
    CupsServer server;
    const std::string missing = (server.dir() / "absent.sock").string();
    const std::string notASocket = (server.dir() / "conf" / "cupsd.conf").string();
    const std::string port = std::to_string(closedLoopbackPort());
    struct Row {
        std::string server;  // CUPS_SERVER
        std::string label;   // how the line names it
        std::optional<std::string> queue;
        int reason;  // the errno the line ends with
    };
    // clang-format off
    const std::vector<Row> rows = {
        {missing,                missing,                "brenk",      ENOENT},
        {missing,                missing,                std::nullopt, ENOENT},
        {notASocket,             notASocket,             "brenk",      ECONNREFUSED},
        {"127.0.0.1:" + port,    "127.0.0.1:" + port,    "brenk",      ECONNREFUSED},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.server);
        ::setenv("CUPS_SERVER", row.server.c_str(), 1);
        const FoundPrintDestination found = find(row.queue);
        EXPECT_FALSE(found.destination.has_value());
        const std::string what = row.queue ? "print queue \"" + *row.queue + "\""
                                           : std::string("the default print destination");
        EXPECT_EQ(found.error, what + ": cannot reach the print server " + row.label + ": " +
                                   std::strerror(row.reason));
    }
    // The socket of a server that has ended: nobody answers on it any more.
    ::setenv("CUPS_SERVER", server.socket().c_str(), 1);
    server.stop();
    const FoundPrintDestination found = find("brenk");
    EXPECT_FALSE(found.destination.has_value());
    const std::string start =
        "print queue \"brenk\": cannot reach the print server " + server.socket() + ": ";
    EXPECT_EQ(found.error.substr(0, start.size()), start) << found.error;
}

TEST_F(PrintSystem, TheDefaultDestinationIsFoundAsThePrintCommandsFindIt) {
    CupsServer server({{"brenk"}, {"second"}, {"third"}}, "second");
    // The server's default.
    EXPECT_EQ(mustFind(std::nullopt).queue(), "second");
    EXPECT_EQ(mustFind(std::nullopt).server(), server.socket());
    // The user's lpoptions default comes before the server's.
    fs::create_directories(server.dir() / "home" / ".cups");
    std::ofstream(server.dir() / "home" / ".cups" / "lpoptions") << "Default third\n";
    EXPECT_EQ(mustFind(std::nullopt).queue(), "third");
    // PRINTER, and LPDEST before it, come before lpoptions.
    ::setenv("PRINTER", "second", 1);
    EXPECT_EQ(mustFind(std::nullopt).queue(), "second");
    ::setenv("LPDEST", "brenk", 1);
    EXPECT_EQ(mustFind(std::nullopt).queue(), "brenk");
    // A queue named outright comes before all of them.
    EXPECT_EQ(mustFind("third").queue(), "third");
}

TEST_F(PrintSystem, CupsServerNamesTheServerAsked) {
    CupsServer first({{"alpha"}});
    CupsServer second({{"beta"}});  // CUPS_SERVER is now the second server's socket
    EXPECT_EQ(mustFind("beta").server(), second.socket());
    EXPECT_NE(find("alpha").error.find("on the print server " + second.socket()),
              std::string::npos);
    ::setenv("CUPS_SERVER", first.socket().c_str(), 1);
    EXPECT_EQ(mustFind("alpha").server(), first.socket());
    EXPECT_FALSE(find("beta").destination.has_value());
}

TEST_F(PrintSystem, CommandLineOptionsComeBeforeSavedOnesAndTheQueueDefaults) {
    CupsServer server;
    fs::create_directories(server.dir() / "home" / ".cups");
    std::ofstream(server.dir() / "home" / ".cups" / "lpoptions")
        << "Dest brenk/duplex sides=two-sided-long-edge copies=3\n";
    auto value = [](const PrintDestination& d, const std::string& name) -> std::string {
        for (const PrintOption& o : d.jobOptions())
            if (o.name == name) return o.value;
        return "(none)";
    };
    const PrintDestination plain = mustFind("brenk");
    EXPECT_EQ(value(plain, "copies"), "1");  // the queue's default
    EXPECT_EQ(value(plain, "sides"), "(none)");
    const PrintDestination saved = mustFind("brenk/duplex");
    EXPECT_EQ(saved.queue(), "brenk/duplex");
    EXPECT_EQ(value(saved, "copies"), "3");
    EXPECT_EQ(value(saved, "sides"), "two-sided-long-edge");
    const PrintDestination typed = mustFind("brenk/duplex", {{"copies", "2"}, {"media", "A4"}});
    EXPECT_EQ(value(typed, "copies"), "2");
    EXPECT_EQ(value(typed, "sides"), "two-sided-long-edge");
    EXPECT_EQ(value(typed, "media"), "A4");
}

TEST_F(PrintSystem, AJobsDocumentReachesTheQueueByteForByte) {
    CupsServer server;
    const Bytes pdf = makePdf(reportPages());
    // clang-format off
    const std::vector<std::vector<std::size_t>> pieceSizes = {
        {pdf.size()},       // one write
        {1},                // a byte at a time
        {7, 100, 3, 4096},  // ragged
    };
    // clang-format on
    for (const auto& sizes : pieceSizes) {
        SCOPED_TRACE(sizes.front());
        PrintJob job(mustFind("brenk"));
        EXPECT_EQ(job.jobId(), 0);
        ASSERT_EQ(writeInPieces(job, pdf, sizes), 0) << job.failure();
        EXPECT_GT(job.jobId(), 0);
        const PrintJobEnd end = job.finish();
        ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
        EXPECT_EQ(end.jobId, job.jobId());
        EXPECT_EQ(end.queue, "brenk");
        EXPECT_EQ(end.line, requestLine("brenk", end.jobId));
        ASSERT_EQ(server.waitForJobEnd(end.jobId), IPP_JSTATE_COMPLETED) << server.logTail();
        EXPECT_EQ(server.deviceBytes("brenk"), pdf);
        EXPECT_EQ(server.jobString(end.jobId, "job-name"), "BRENK STUDENT REPORT");
        EXPECT_EQ(server.jobString(end.jobId, "document-format-supplied"), "application/pdf");
        // A second finish says the same and does nothing more.
        EXPECT_EQ(job.finish().line, end.line);
    }
    // What came out is a PDF that the PDF tools read: its pages and its text.
    const std::string file = server.deviceFile("brenk").string();
    const Ran info = run("pdfinfo '" + file + "'");
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Pages:           3\n"), std::string::npos) << info.out;
    const Ran text = run("pdftotext '" + file + "' -");
    ASSERT_EQ(text.status, 0);
    for (const auto& page : reportPages())
        for (const std::string& line : page)
            EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << line << "\n" << text.out;
}

TEST_F(PrintSystem, AnEmptyDocumentMakesNoJob) {
    CupsServer server;
    PrintJob job(mustFind("brenk"));
    EXPECT_EQ(job.write({}), 0);
    const PrintJobEnd end = job.finish();
    EXPECT_EQ(end.outcome, PrintJobEnd::Outcome::NoJob);
    EXPECT_EQ(end.jobId, 0);
    EXPECT_EQ(end.line, "");
    EXPECT_TRUE(server.jobIds().empty());
    EXPECT_FALSE(server.deviceFileExists("brenk"));
    // Nor does a job that is only made and dropped.
    { PrintJob unused(mustFind("brenk")); }
    EXPECT_TRUE(server.jobIds().empty());
}

TEST_F(PrintSystem, JobOptionsReachTheJobsAttributes) {
    CupsServer server;
    PrintJob job(mustFind("brenk", {{"copies", "2"}, {"sides", "two-sided-long-edge"}}));
    const Bytes pdf = makePdf({{"ONE PAGE"}});
    ASSERT_EQ(job.write(pdf), 0) << job.failure();
    const PrintJobEnd end = job.finish();
    ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
    ASSERT_EQ(server.waitForJobEnd(end.jobId), IPP_JSTATE_COMPLETED) << server.logTail();
    EXPECT_EQ(server.jobInteger(end.jobId, "copies"), 2);
    EXPECT_EQ(server.jobString(end.jobId, "sides"), "two-sided-long-edge");
    // And what the print commands show of it.
    const Ran shown = run("lpstat -W completed -o brenk");
    EXPECT_NE(shown.out.find("brenk-" + std::to_string(end.jobId)), std::string::npos) << shown.out;
}

TEST_F(PrintSystem, AQueueThatRefusesTheJobFailsTheFirstWrite) {
    CupsServer server;
    PrintJob job(mustFind("brenk"));
    // Accepting at the start-up check, no longer when the report begins to print.
    ASSERT_EQ(run("cupsreject brenk").status, 0);
    EXPECT_EQ(job.write(makePdf({{"X"}})), EIO);
    EXPECT_EQ(job.write(makePdf({{"X"}})), EIO);
    const std::string start =
        "print queue \"brenk\": the print server " + server.socket() + " refused the job: ";
    EXPECT_EQ(job.failure().substr(0, start.size()), start) << job.failure();
    const PrintJobEnd end = job.finish();
    EXPECT_EQ(end.outcome, PrintJobEnd::Outcome::Failed);
    EXPECT_EQ(end.line, job.failure());
    EXPECT_TRUE(server.jobIds().empty());
}

TEST_F(PrintSystem, ADocumentTheServerDoesNotTakeFailsAtTheFinishWithTheJobId) {
    // A server that takes requests of at most 10,000 bytes: the document is refused once the
    // server has read past that, which for a short document is after its last write.
    CupsServer server({{"brenk"}}, "", 10000);
    PrintJob job(mustFind("brenk"));
    ASSERT_EQ(job.write(Bytes(20000, 0x25)), 0) << job.failure();
    const int id = job.jobId();
    ASSERT_GT(id, 0);
    const PrintJobEnd end = job.finish();
    EXPECT_EQ(end.outcome, PrintJobEnd::Outcome::Failed);
    EXPECT_EQ(end.jobId, id);
    const std::string start =
        "print job brenk-" + std::to_string(id) + ": the print server did not take the document: ";
    EXPECT_EQ(end.line.substr(0, start.size()), start) << end.line;
    EXPECT_GT(end.line.size(), start.size());
    // The job without its document is not left waiting on the server.
    EXPECT_EQ(server.waitForJobEnd(id), IPP_JSTATE_CANCELED) << server.logTail();
    EXPECT_FALSE(server.deviceFileExists("brenk"));
}

// The ways a server can go away in the middle of a long document: each ends the job with a
// failure within a bounded time, and the run is never held.
TEST_F(PrintSystem, AServerThatGoesAwayInTheMiddleFailsTheJob) {
    enum class Goes { Stopped, Frozen, BeforeTheFirstByte };
    struct Row {
        const char* what;
        Goes goes;
        int error;                 // what the writes return: a time-out is a time-out
        std::vector<int> reasons;  // the errno the line may end with
    };
    // clang-format off
    const Row rows[] = {
        {"stopped by SIGTERM",            Goes::Stopped,            EIO,       {EPIPE, ECONNRESET}},
        {"frozen by SIGSTOP",             Goes::Frozen,             ETIMEDOUT, {ETIMEDOUT}},
        {"stopped before the first byte", Goes::BeforeTheFirstByte, EIO,       {ENOENT, ECONNREFUSED}},
    };
    // clang-format on
    const Bytes piece(std::size_t{256} * 1024, 0x25);
    constexpr int kPieces = 1024;  // 256 MiB: far more than any buffer on the way
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CupsServer server;
        PrintJob job(mustFind("brenk"), std::string(PrintJob::kTitle), 1000ms);
        // libcups sets SIGPIPE to be ignored on its first call; a program may have set it back.
        // A write to a server that has gone must not end the program by the signal then.
        ::signal(SIGPIPE, SIG_DFL);
        int error = 0;
        int written = 0;
        if (row.goes == Goes::BeforeTheFirstByte) {
            server.stop();
        } else {
            for (; written < 8; ++written) ASSERT_EQ(job.write(piece), 0) << job.failure();
            if (row.goes == Goes::Stopped) server.stop();
            if (row.goes == Goes::Frozen) {
                ::kill(server.pid(), SIGSTOP);
                for (int i = 0; i < 1000 && server.processState() != 'T'; ++i)
                    std::this_thread::sleep_for(1ms);
                ASSERT_EQ(server.processState(), 'T');
            }
        }
        const auto started = std::chrono::steady_clock::now();
        for (; written < kPieces && error == 0; ++written) error = job.write(piece);
        const auto took = std::chrono::steady_clock::now() - started;
        if (row.goes == Goes::Frozen) {
            EXPECT_EQ(server.processState(), 'T') << "the server was woken while held stopped";
        }
        EXPECT_EQ(error, row.error);
        EXPECT_LT(took, 20s);
        EXPECT_EQ(job.write(piece), row.error);  // kept for good
        const PrintJobEnd end = job.finish();
        EXPECT_EQ(end.outcome, PrintJobEnd::Outcome::Failed);
        EXPECT_EQ(end.line, job.failure());
        const std::string start =
            row.goes == Goes::BeforeTheFirstByte
                ? "print queue \"brenk\": cannot reach the print server " + server.socket() + ": "
                : "print job brenk-" + std::to_string(end.jobId) +
                      ": the print server stopped taking the document: ";
        EXPECT_EQ(end.line.substr(0, start.size()), start) << end.line;
        const std::string reason = end.line.substr(std::min(start.size(), end.line.size()));
        EXPECT_TRUE(std::any_of(row.reasons.begin(), row.reasons.end(), [&](int e) {
            return reason == std::strerror(e);
        })) << reason;
        if (row.goes == Goes::Frozen) ::kill(server.pid(), SIGCONT);
    }
}

// Holds the server stopped (SIGSTOP) until it is let go on again; waits until it is.
void freeze(const CupsServer& server) {
    ::kill(server.pid(), SIGSTOP);
    for (int i = 0; i < 1000 && server.processState() != 'T'; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server.processState(), 'T');
}

// The job is held on the server until the server has its whole document, so a document cut off
// in the middle is never printed; the job options may keep it held.
TEST_F(PrintSystem, AJobIsHeldUntilTheServerHasItsWholeDocument) {
    CupsServer server;
    const Bytes pdf = makePdf(reportPages());
    {
        PrintJob job(mustFind("brenk"));
        ASSERT_EQ(job.write(pdf), 0) << job.failure();
        EXPECT_EQ(server.jobState(job.jobId()), IPP_JSTATE_HELD);
        const PrintJobEnd end = job.finish();
        ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
        EXPECT_EQ(server.waitForJobEnd(end.jobId), IPP_JSTATE_COMPLETED) << server.logTail();
        EXPECT_EQ(server.deviceBytes("brenk"), pdf);
    }
    // Asked to be held: it stays so, its document whole, for a later `lp -i ID -H resume`.
    std::filesystem::remove(server.deviceFile("brenk"));
    PrintJob held(mustFind("brenk", {{"job-hold-until", "indefinite"}}));
    ASSERT_EQ(held.write(pdf), 0) << held.failure();
    const PrintJobEnd end = held.finish();
    ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
    EXPECT_EQ(server.jobState(end.jobId), IPP_JSTATE_HELD);
    EXPECT_EQ(server.jobString(end.jobId, "job-hold-until"), "indefinite");
    EXPECT_EQ(server.jobInteger(end.jobId, "number-of-documents"), 1);
    EXPECT_FALSE(server.deviceFileExists("brenk"));
}

// A hold until a time of day (the server's clock, UTC) is honoured: the job, whole, stays held
// until then, and then prints.
TEST_F(PrintSystem, AJobHeldUntilATimeOfDayPrintsThen) {
    CupsServer server;
    const std::time_t soon = std::time(nullptr) + 2;
    std::tm utc{};
    ::gmtime_r(&soon, &utc);
    char when[16];
    std::strftime(when, sizeof when, "%H:%M:%S", &utc);
    PrintJob job(mustFind("brenk", {{"job-hold-until", when}}));
    const Bytes pdf = makePdf({{"ONE PAGE"}});
    ASSERT_EQ(job.write(pdf), 0) << job.failure();
    const PrintJobEnd end = job.finish();
    ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
    EXPECT_EQ(server.jobState(end.jobId), IPP_JSTATE_HELD);
    // The server looks at its holds every few seconds.
    EXPECT_EQ(server.waitForJobEnd(end.jobId, 60s), IPP_JSTATE_COMPLETED) << server.logTail();
    EXPECT_EQ(server.deviceBytes("brenk"), pdf);
}

// A job to an instance saved with lpoptions is the queue's job, and named as the print
// commands name it: QUEUE-ID, without the instance.
TEST_F(PrintSystem, AnInstancesJobIsNamedAsThePrintCommandsNameIt) {
    if (!haveTool("lp")) GTEST_SKIP() << "lp is missing (cups-client)";
    CupsServer server;
    fs::create_directories(server.dir() / "home" / ".cups");
    std::ofstream(server.dir() / "home" / ".cups" / "lpoptions") << "Dest brenk/duplex copies=1\n";
    std::ofstream(server.dir() / "page.prn") << "PAGE\r\n";
    const Ran lp = run("lp -o raw -d brenk/duplex '" + (server.dir() / "page.prn").string() + "'");
    ASSERT_EQ(lp.status, 0) << lp.out;
    const std::string said = "request id is brenk-";
    ASSERT_EQ(lp.out.rfind(said, 0), 0u) << lp.out;
    const int lpId = std::stoi(lp.out.substr(said.size()));
    ASSERT_EQ(server.waitForJobEnd(lpId), IPP_JSTATE_COMPLETED) << server.logTail();

    PrintJob job(mustFind("brenk/duplex"));
    ASSERT_EQ(job.write(makePdf({{"ONE PAGE"}})), 0) << job.failure();
    const PrintJobEnd end = job.finish();
    ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
    EXPECT_EQ(end.queue, "brenk");
    EXPECT_EQ(end.line + "\n",
              "request id is brenk-" + std::to_string(end.jobId) + " (1 file(s))\n");
    EXPECT_EQ(lp.out, "request id is brenk-" + std::to_string(lpId) + " (1 file(s))\n");
}

// A server held stopped in the middle of a document: the writes give up after the time-out, or
// at once when the run is told to end or the break key is pressed (told once, before the
// wait, that it takes time), and the job that failed is cancelled; when the server goes on
// again it cancels the job and prints nothing of it.
TEST_F(PrintSystem, AJobGivenUpOnIsNeverPrintedWhenItsServerGoesOn) {
    enum class Cut { TimeOut, End, Break };
    struct Row {
        const char* what;
        Cut cut;
        int error;
    };
    // clang-format off
    const Row rows[] = {
        {"the time-out passes",      Cut::TimeOut, ETIMEDOUT},
        {"the run is told to end",   Cut::End,     ECANCELED},
        {"the break key is pressed", Cut::Break,   EINTR},
    };
    // clang-format on
    const Bytes piece(std::size_t{256} * 1024, 0x25);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CupsServer server;
        int wake[2];
        ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
        std::atomic<bool> ending{false};
        std::atomic<unsigned long> breaks{0};
        std::atomic<int> waits{0};
        RunSignals signals{wake[0], [&ending] { return ending.load(); },
                           [&breaks] { return breaks.load(); }, [&waits] { ++waits; }};
        const auto timeout = row.cut != Cut::TimeOut ? 30s : 1s;
        PrintJob job(mustFind("brenk"), std::string(PrintJob::kTitle),
                     std::chrono::duration_cast<std::chrono::milliseconds>(timeout), signals);
        ASSERT_EQ(job.write(piece), 0) << job.failure();
        const int id = job.jobId();
        ASSERT_GT(id, 0);
        freeze(server);
        waits = 0;
        std::thread signal;
        auto told = std::chrono::steady_clock::now();
        if (row.cut != Cut::TimeOut) {
            signal = std::thread([&] {
                std::this_thread::sleep_for(300ms);
                told = std::chrono::steady_clock::now();
                if (row.cut == Cut::End) ending = true;
                if (row.cut == Cut::Break) ++breaks;
                const char byte = 1;
                EXPECT_EQ(::write(wake[1], &byte, 1), 1);
            });
        }
        const auto started = std::chrono::steady_clock::now();
        int error = 0;
        for (int i = 0; i < 1024 && error == 0; ++i) error = job.write(piece);
        const auto gaveUp = std::chrono::steady_clock::now();
        if (signal.joinable()) signal.join();
        EXPECT_EQ(error, row.error) << job.failure();
        EXPECT_EQ(waits.load(), 1);
        if (row.cut != Cut::TimeOut) {
            EXPECT_LT(gaveUp - told, 1s);
        } else {
            EXPECT_GE(gaveUp - started, 1s);
            EXPECT_LT(gaveUp - started, 10s);
        }
        if (row.cut == Cut::Break) {
            EXPECT_EQ(job.failure(), "print job brenk-" + std::to_string(id) +
                                         ": the print server stopped taking the document: the "
                                         "break key ended the wait");
        }
        const PrintJobEnd end = row.cut == Cut::End ? job.cancel() : job.finish();
        EXPECT_EQ(end.outcome, row.cut == Cut::End ? PrintJobEnd::Outcome::Cancelled
                                                   : PrintJobEnd::Outcome::Failed)
            << end.line;
        EXPECT_LT(std::chrono::steady_clock::now() - gaveUp, 5s);
        EXPECT_EQ(server.processState(), 'T') << "the server was woken while held stopped";
        ::kill(server.pid(), SIGCONT);
        EXPECT_EQ(server.waitForJobEnd(id), IPP_JSTATE_CANCELED) << server.logTail();
        EXPECT_FALSE(server.deviceFileExists("brenk"));
        ::close(wake[0]);
        ::close(wake[1]);
    }
}

// A server held stopped right after the start-up check leaves the job's request unanswered:
// the write gives up after the time-out. No job of that run stays on the server: one the
// server makes when it goes on before the end of the run is found by its late answer and
// cancelled; when it stays stopped past the end, the end's line says what may be left.
TEST_F(PrintSystem, AJobWhoseRequestWasNotAnsweredInTimeIsCancelledWhenTheServerGoesOn) {
    struct Row {
        const char* what;
        bool wokenBeforeTheEnd;
    };
    // clang-format off
    const Row rows[] = {
        {"the server goes on while the run ends", true},
        {"the server stays stopped past the end", false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CupsServer server;
        PrintJob job(mustFind("brenk"), std::string(PrintJob::kTitle), 1000ms);
        freeze(server);
        EXPECT_EQ(job.write(makePdf({{"ONE PAGE"}})), ETIMEDOUT);
        EXPECT_EQ(job.jobId(), 0);
        const std::string start =
            "print queue \"brenk\": the print server " + server.socket() +
            " did not answer the request for the job: " + std::strerror(ETIMEDOUT);
        EXPECT_EQ(job.failure(), start);
        std::thread wake;
        if (row.wokenBeforeTheEnd) {
            wake = std::thread([&server] {
                std::this_thread::sleep_for(300ms);
                ::kill(server.pid(), SIGCONT);
            });
        }
        const PrintJobEnd end = job.finish();
        if (wake.joinable()) wake.join();
        EXPECT_EQ(end.outcome, PrintJobEnd::Outcome::Failed);
        if (row.wokenBeforeTheEnd) {
            EXPECT_EQ(end.line, start);
            ASSERT_EQ(server.jobIds().size(), 1u);
            const int id = server.jobIds().front();
            EXPECT_EQ(end.jobId, id);
            EXPECT_EQ(server.jobState(id), IPP_JSTATE_CANCELED) << server.logTail();
        } else {
            EXPECT_EQ(server.processState(), 'T') << "the server was woken while held stopped";
            EXPECT_EQ(end.line, "print queue \"brenk\": the print server " + server.socket() +
                                    " has not said whether it made the job: a job it makes "
                                    "when it goes on stays held without a document (lpstat -o "
                                    "lists it, cancel removes it)");
            // What is left, as the line says: a held job without a document.
            ::kill(server.pid(), SIGCONT);
            std::vector<int> ids;
            for (int i = 0; i < 200 && ids.empty(); ++i) {
                ids = server.jobIds();
                std::this_thread::sleep_for(10ms);
            }
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_EQ(server.jobState(ids.front()), IPP_JSTATE_HELD);
            EXPECT_EQ(server.jobInteger(ids.front(), "number-of-documents").value_or(0), 0);
        }
        EXPECT_FALSE(server.deviceFileExists("brenk"));
    }
}

TEST_F(PrintSystem, ACancelledJobIsCancelledOnTheServer) {
    CupsServer server;
    struct Row {
        const char* what;
        bool byDestructor;
    };
    // clang-format off
    const Row rows[] = {
        {"cancel()",                          false},
        {"a job destroyed with its document open", true},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int id = 0;
        {
            PrintJob job(mustFind("brenk"));
            ASSERT_EQ(job.write(Bytes(100000, 0x25)), 0) << job.failure();
            id = job.jobId();
            ASSERT_GT(id, 0);
            if (!row.byDestructor) {
                const PrintJobEnd end = job.cancel();
                EXPECT_EQ(end.outcome, PrintJobEnd::Outcome::Cancelled);
                EXPECT_EQ(end.line, "print job brenk-" + std::to_string(id) + ": cancelled");
                EXPECT_EQ(job.write(Bytes(1, 0x25)), EIO);
                EXPECT_EQ(job.finish().outcome, PrintJobEnd::Outcome::Cancelled);
            }
        }
        EXPECT_EQ(server.waitForJobEnd(id), IPP_JSTATE_CANCELED) << server.logTail();
    }
    EXPECT_FALSE(server.deviceFileExists("brenk"));
}

TEST_F(PrintSystem, ARawQueueFedByLpGetsTheBytesUnchanged) {
    if (!haveTool("lp")) GTEST_SKIP() << "lp is missing (cups-client)";
    CupsServer server;
    // Every byte value, line ends and form feeds of a dot-matrix report, and a long run.
    Bytes bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    for (const char* line : {"\x8c REPORT\r\n", "LINE 2\r\n", "\x0c", "\x1b@\r\n"})
        bytes.insert(bytes.end(), line, line + std::strlen(line));
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + i % 26));
    const fs::path input = server.dir() / "report.prn";
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    const Ran lp = run("cat '" + input.string() + "' | lp -o raw -d brenk");
    ASSERT_EQ(lp.status, 0) << lp.out;
    const std::string said = "request id is brenk-";
    ASSERT_EQ(lp.out.rfind(said, 0), 0u) << lp.out;
    const int id = std::stoi(lp.out.substr(said.size()));
    ASSERT_EQ(server.waitForJobEnd(id), IPP_JSTATE_COMPLETED) << server.logTail();
    EXPECT_EQ(server.jobString(id, "document-format-supplied"), "application/vnd.cups-raw");
    EXPECT_TRUE(server.deviceBytes("brenk") == bytes);
}

// The real program with the bundled sample, once to a printer file and once through the raw
// pipe into the print command: the queue's file holds the same bytes as the printer file.
TEST_F(PrintSystem, TheRawPipeOfTheRealProgramPrintsWhatItsPrinterFileGets) {
    if (!haveTool("lp")) GTEST_SKIP() << "lp is missing (cups-client)";
    CupsServer server;
    const fs::path drive = server.dir() / "drive";
    fs::create_directories(drive);
    const auto quote = [](const std::string& text) { return "'" + text + "'"; };
    ASSERT_EQ(run(quote(BRENK_SCORES) + " import " +
                  quote(std::string(BRENK_SOURCE_DIR) + "/samples/class.csv") + " " +
                  quote((drive / "SCORES.DAT").string()))
                  .status,
              0);
    const auto report = [&](const std::string& printer) {
        return run("cd " + quote(drive.string()) + " && printf 'SCORES.DAT\\r' | " +
                   quote(BRENK_BINARY) + " --clock '2026-03-01 09:05:07.49' --printer " +
                   quote(printer) + " >/dev/null")
            .status;
    };
    ASSERT_EQ(report((drive / "LPT1.PRN").string()), 0);
    ASSERT_EQ(report("|lp -o raw -d brenk"), 0);
    const std::vector<int> jobs = server.jobIds();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(server.waitForJobEnd(jobs.front()), IPP_JSTATE_COMPLETED) << server.logTail();
    std::ifstream in(drive / "LPT1.PRN", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 1000u);
    EXPECT_TRUE(server.deviceBytes("brenk") == file);
}

}  // namespace
}  // namespace brenk::platform::host
