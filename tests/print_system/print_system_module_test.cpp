// The print system's module as the page printers load it, through its C interface: the real
// module checks the destination at start-up, streams a job and says how it ended (the job id,
// the queue as the request id names it, the line), all as plain data; a module of another
// interface version is refused with a message that names both versions, before anything of it
// but its version is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "page_printers/print_jobs.hpp"
#include "print_support.hpp"
#include "support/cups_server.hpp"

namespace brenk::page_printers {
namespace {

namespace fs = std::filesystem;
using brenk::test::Bytes;
using brenk::test::CupsServer;
using brenk::test::onFreshThread;

// The start-up check as a new process makes it (libcups reads the environment per thread).
std::unique_ptr<PrintJobStream> open(const std::string& module, std::optional<std::string> queue,
                                     std::string& problem) {
    PrintJobRequest request;
    request.queue = std::move(queue);
    request.options = {{"copies", "2"}};
    return onFreshThread([&] { return openPrintJob(module, request, problem); });
}

class PrintSystemModule : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string why = CupsServer::cannotRunHere(); !why.empty())
            GTEST_SKIP() << "no private print server: " << why;
    }
};

TEST_F(PrintSystemModule, TheRealModuleStreamsAJobAndSaysHowItEnded) {
    CupsServer server;
    fs::create_directories(server.dir() / "home" / ".cups");
    std::ofstream(server.dir() / "home" / ".cups" / "lpoptions")
        << "Dest brenk/duplex sides=two-sided-long-edge\n";
    std::string problem = "left from before";
    const auto job = open(BRENK_PRINT_SYSTEM_MODULE, "brenk/duplex", problem);
    ASSERT_NE(job, nullptr) << problem;
    EXPECT_EQ(problem, "");
    // The document in small pieces, the job checked after each.
    const Bytes pdf = test::makePdf(test::reportPages());
    EXPECT_EQ(job->begin("8A.DAT - Class 8A – History"), 0);
    for (std::size_t at = 0; at < pdf.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, pdf.size() - at);
        ASSERT_EQ(job->write(std::span(pdf).subspan(at, n)), 0) << job->failure();
        ASSERT_EQ(job->check(), 0) << job->failure();
    }
    const PrintJobEnd end = job->finish();
    ASSERT_EQ(end.outcome, PrintJobEnd::Outcome::Queued) << end.line;
    EXPECT_GT(end.jobId, 0);
    EXPECT_EQ(end.queue, "brenk");
    EXPECT_EQ(end.line, "request id is brenk-" + std::to_string(end.jobId) + " (1 file(s))");
    EXPECT_EQ(job->failure(), "");
    EXPECT_EQ(job->finish().line, end.line);  // the first end again
    EXPECT_EQ(job->write(pdf), EIO);
    ASSERT_EQ(server.waitForJobEnd(end.jobId), IPP_JSTATE_COMPLETED) << server.logTail();
    EXPECT_EQ(server.deviceBytes("brenk"), pdf);
    EXPECT_EQ(server.jobInteger(end.jobId, "copies"), 2);
    EXPECT_EQ(server.jobString(end.jobId, "sides"), "two-sided-long-edge");
    EXPECT_EQ(server.jobString(end.jobId, "job-name"), "8A.DAT - Class 8A – History");

    // A failure comes back as a value with its words: at start-up, and while printing.
    EXPECT_EQ(open(BRENK_PRINT_SYSTEM_MODULE, "nosuch", problem), nullptr);
    EXPECT_EQ(
        problem.rfind("print queue \"nosuch\" on the print server " + server.socket() + ": ", 0),
        0u)
        << problem;
    const auto refused = open(BRENK_PRINT_SYSTEM_MODULE, "brenk", problem);
    ASSERT_NE(refused, nullptr) << problem;
    ASSERT_EQ(test::run("cupsreject brenk").status, 0);
    EXPECT_EQ(refused->begin(""), 0);
    EXPECT_EQ(refused->check(), EIO);
    EXPECT_EQ(refused->write(pdf), EIO);
    const std::string said =
        "print queue \"brenk\": the print server " + server.socket() + " refused the job: ";
    EXPECT_EQ(refused->failure().rfind(said, 0), 0u) << refused->failure();
    const PrintJobEnd failed = refused->finish();
    EXPECT_EQ(failed.outcome, PrintJobEnd::Outcome::Failed);
    EXPECT_EQ(failed.jobId, 0);
    EXPECT_EQ(failed.line, refused->failure());
}

TEST_F(PrintSystemModule, AModuleOfAnotherVersionIsRefusedNamingBothVersions) {
    CupsServer server;
    std::string problem;
    EXPECT_EQ(open(BRENK_WRONG_PRINT_SYSTEM_MODULE, "brenk", problem), nullptr);
    EXPECT_EQ(problem, std::string("the print system's client cannot be loaded: ") +
                           BRENK_WRONG_PRINT_SYSTEM_MODULE + " is a module of interface version " +
                           std::to_string(BRENK_PRINT_SYSTEM_VERSION + 1) +
                           ", and the page printers take version " +
                           std::to_string(BRENK_PRINT_SYSTEM_VERSION) +
                           " (the page printers and the print system's module come from "
                           "different builds)");
    // A file that is no module, and a path the working directory would choose.
    std::ofstream(server.dir() / "brenk-print-system.so") << "not a module\n";
    const std::string notModule = (server.dir() / "brenk-print-system.so").string();
    EXPECT_EQ(open(notModule, "brenk", problem), nullptr);
    EXPECT_EQ(problem.rfind("the print system's client cannot be loaded: ", 0), 0u) << problem;
    EXPECT_NE(problem.find(notModule), std::string::npos) << problem;
    EXPECT_EQ(open("brenk-print-system.so", "brenk", problem), nullptr);
    EXPECT_EQ(problem,
              "the print system's client cannot be loaded: the page printers' folder is unknown");
    EXPECT_TRUE(server.jobIds().empty());
}

}  // namespace
}  // namespace brenk::page_printers
