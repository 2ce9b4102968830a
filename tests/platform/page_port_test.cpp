// The page printers' files as the host writes them, with the real module: text: appended and
// locked as the raw printer file is, a PDF replacing its file whole at the end and keeping its
// mode, and every failure of the file (a full device, a FIFO's reader gone) the port's status
// no later than the next flush, as a raw printer's is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/printer/host_printer.hpp"
#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using Kind = PrinterSpec::Kind;
using namespace std::chrono_literals;

constexpr std::uint8_t kReady = HostPrinter::kReady;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// LPT1 as the page printer `kind` on `path`, with the real module loaded.
class PagePort {
  public:
    PagePort(Kind kind, const fs::path& path, std::chrono::milliseconds timeout = 30s)
        : PagePort(PrinterSpec{kind, path.string()}, timeout) {}
    explicit PagePort(const PrinterSpec& printerSpec, std::chrono::milliseconds timeout = 30s)
        : printer({printerSpec, PrinterSpec{}, PrinterSpec{}}, timeout) {
        HostConfig setup;
        setup.printers = {printerSpec, PrinterSpec{}, PrinterSpec{}};
        setup.paper = "a4";
        setup.documentCreator = "brenk-report test";
        std::string problem;
        PageSetup pages;
        pages.printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, {}, problem);
        EXPECT_NE(pages.printers, nullptr) << problem;
        printer.setPages(std::move(pages));
    }
    // Sends the bytes; the status of the last send.
    std::uint8_t send(const std::string& bytes) {
        std::uint8_t status = kReady;
        for (const char c : bytes) status = printer.send(0, static_cast<std::uint8_t>(c)).value;
        return status;
    }
    HostPrinter printer;
};

// Two sheets: "A" on the first, "B" on the second.
const std::string kTwoSheets =
    "A\r\n\x0c"
    "B\r\n";

TEST(PagePort, TextIsAppendedRunAfterRunWithAFormFeedBetweenSheets) {
    brenk::test::TempDir dir("page-port");
    const fs::path path = dir / "report.txt";
    for (int run = 0; run < 2; ++run) {
        PagePort port(Kind::Text, path);
        port.send(kTwoSheets);
        EXPECT_EQ(port.printer.flush(0).value, kReady);
        EXPECT_EQ(port.printer.finish(), "");
        // What the line that says where the report went is made of.
        const PortDelivery delivery = port.printer.delivery(0);
        EXPECT_TRUE(delivery.opened);
        EXPECT_EQ(delivery.sheets, 2);
        EXPECT_EQ(delivery.sizeBefore, run == 0 ? 0u : 5u);  // "A\n\fB\n"
        EXPECT_EQ(delivery.job, "");
    }
    EXPECT_EQ(readText(path), "A\n\fB\n\fA\n\fB\n");
    // A file that is there but empty gets no form feed first.
    const fs::path empty = dir / "empty.txt";
    std::ofstream(empty).close();
    ::chmod(empty.c_str(), 0600);
    {
        PagePort port(Kind::Text, empty);
        port.send("C\r\n");
    }
    EXPECT_EQ(readText(empty), "C\n");
    EXPECT_EQ(modeOf(empty), 0600u);
}

// Runs printing to one text file print one after the other, as to a raw printer file.
TEST(PagePort, ATextFileIsLockedWhileAnotherRunPrintsToIt) {
    brenk::test::TempDir dir("page-port");
    const fs::path path = dir / "shared.txt";
    const int other = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    PagePort port(Kind::Text, path);
    std::vector<std::string> notes;
    port.printer.setWaitNote({[&](const std::string& note) { notes.push_back(note); },
                              [&] { notes.emplace_back("the wait is over"); }});
    std::thread theOtherRun([other] {
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(::write(other, "OTHER\n", 6), 6);
        ::close(other);
    });
    port.send("MINE\r\n");
    EXPECT_EQ(port.printer.flush(0).value, kReady);
    theOtherRun.join();
    EXPECT_EQ(port.printer.finish(), "");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "waiting for " + path.string() + ", which another run is printing to",
                         "the wait is over"}));
    EXPECT_EQ(readText(path), "OTHER\n\fMINE\n");
}

TEST(PagePort, NothingPrintedLeavesNoFile) {
    brenk::test::TempDir dir("page-port");
    for (const Kind kind : {Kind::Pdf, Kind::Text}) {
        PagePort port(kind, dir / "none");
        EXPECT_EQ(port.printer.flush(0).value, kReady);
        EXPECT_EQ(port.printer.finish(), "");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The PDF replaces its file at the end, keeping the file's mode; until then the old file is
// there as it was, and the document is written beside it.
TEST(PagePort, APdfReplacesItsFileWholeAtTheEndAndKeepsItsMode) {
    brenk::test::TempDir dir("page-port");
    const fs::path path = dir / "report.pdf";
    std::ofstream(path) << "OLD";
    ::chmod(path.c_str(), 0600);
    PagePort port(Kind::Pdf, path);
    port.send(kTwoSheets);
    EXPECT_EQ(port.printer.flush(0).value, kReady);
    EXPECT_EQ(readText(path), "OLD");
    EXPECT_EQ(port.printer.finish(), "");
    EXPECT_EQ(readText(path).rfind("%PDF-1.4", 0), 0u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A full device fails the port at the flush after the first text, before the display shows
// more, even on a report of one sheet, with the path and the system's reason.
TEST(PagePort, AFullDeviceIsOutOfPaperAtTheNextFlush) {
    for (const Kind kind : {Kind::Pdf, Kind::Text}) {
        SCOPED_TRACE(kind == Kind::Pdf ? "pdf" : "text");
        PagePort port(kind, "/dev/full");
        EXPECT_EQ(port.send("ONE SHEET\r\n"), kReady);
        EXPECT_EQ(port.printer.flush(0).value, HostPrinter::kOutOfPaper);
        EXPECT_EQ(port.printer.failureDetail(0), "/dev/full: No space left on device");
        EXPECT_EQ(port.send("MORE"), HostPrinter::kOutOfPaper);
        EXPECT_EQ(port.printer.finish(), "");  // already reported
    }
}

// A FIFO is a pipe: its reader is waited for at the flush, and one that has gone with bytes
// unread is a device fault; for the raw printer file as for the page printers.
TEST(PagePort, AFifoWhoseReaderLeavesWithBytesUnreadIsADeviceFault) {
    for (const Kind kind : {Kind::File, Kind::Pdf, Kind::Text}) {
        SCOPED_TRACE(static_cast<int>(kind));
        brenk::test::TempDir dir("page-port");
        const fs::path fifo = dir / "lp.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        PagePort port(kind, fifo);
        // A sheet finished, of text that does not compress to nothing, and one begun.
        std::string text;
        for (int i = 0; i < 4000; ++i) text += static_cast<char>('!' + (i * 7919) % 90);
        port.send(text + "\r\n\x0c" + text + "\r\n");
        std::thread head([reader] {
            std::this_thread::sleep_for(50ms);
            char some[100];
            while (::read(reader, some, sizeof some) <= 0) std::this_thread::sleep_for(1ms);
            ::close(reader);
        });
        EXPECT_EQ(port.printer.flush(0).value, HostPrinter::kDeviceFault);
        head.join();
        EXPECT_NE(port.printer.failureDetail(0).find("stopped reading"), std::string::npos)
            << port.printer.failureDetail(0);
        EXPECT_EQ(port.printer.finish(), "");
    }
}

// pdf:- and text:- write to standard output as they go, in place: no file beside it, no form
// feed before the first text sheet even where standard output already holds text.
TEST(PagePort, StandardOutputTakesTheSheetsInPlace) {
    brenk::test::TempDir dir("page-port");
    for (const Kind kind : {Kind::Text, Kind::Pdf}) {
        SCOPED_TRACE(kind == Kind::Pdf ? "pdf" : "text");
        const fs::path out = dir / (kind == Kind::Pdf ? "out.pdf" : "out.txt");
        std::ofstream(out) << "OLD\n";
        const int file = ::open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(file, 0);
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(::dup2(file, STDOUT_FILENO), STDOUT_FILENO);
        PrinterSpec printerSpec{kind, "-"};
        printerSpec.standardOutput = true;
        std::string finished;
        PortDelivery delivery;
        {
            PagePort port(printerSpec);
            port.send(kTwoSheets);
            EXPECT_EQ(port.printer.flush(0).value, kReady);
            finished = port.printer.finish();
            delivery = port.printer.delivery(0);
        }
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(file);
        EXPECT_EQ(finished, "");
        EXPECT_EQ(delivery.sheets, 2);
        EXPECT_EQ(delivery.sizeBefore, 0u);
        const std::string text = readText(out);
        if (kind == Kind::Text) {
            EXPECT_EQ(text, "OLD\nA\n\fB\n");
        } else {
            EXPECT_EQ(text.rfind("OLD\n%PDF-1.4\n", 0), 0u) << text.substr(0, 20);
            EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A PDF whose path has become one of the run's inputs is not renamed over it.
TEST(PagePort, APdfIsNotRenamedOverAFileTheRunReads) {
    brenk::test::TempDir dir("page-port");
    const fs::path path = dir / "SCORES.DAT";
    std::ofstream(path) << "SCORES";
    PagePort port(Kind::Pdf, path);
    RunInputs inputs;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    inputs.add(st, "the score file " + path.string());
    port.printer.setInputs(&inputs);
    port.send(kTwoSheets);
    EXPECT_EQ(port.printer.finish(), "printer LPT1 failed: Device Fault: " + path.string() +
                                         " is not written: it is the score file " + path.string());
    EXPECT_EQ(readText(path), "SCORES");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace brenk::platform::host
