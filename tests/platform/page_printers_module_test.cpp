// The page printers' module as the host loads it, through its C interface: the real module lays
// the bytes out on sheets, with the host's set-up, date and messages carried across; a module of
// another interface version is refused with a message that names both versions, before anything
// of it but its version is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/printer/page_printer_module.hpp"
#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using Kind = PrinterSpec::Kind;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Everything the document has made, taken `piece` bytes at a time.
std::string takeAll(PageDocument& document, std::size_t piece) {
    std::string taken;
    std::vector<std::uint8_t> buffer(piece);
    while (document.outputWaiting()) {
        const std::size_t n = document.takeOutput(buffer);
        taken.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return taken;
}

// The document's bytes written to `path`, as the host writes a page printer's file.
void writeOutput(PageDocument& document, const fs::path& path) {
    std::ofstream(path, std::ios::binary) << takeAll(document, 4096);
}

HostConfig textOn(const fs::path& path) {
    HostConfig setup;
    setup.printers = {PrinterSpec{Kind::Text, path.string()}, PrinterSpec{Kind::File, "raw.prn"},
                      PrinterSpec{}};
    setup.paper = "a4";
    setup.pageLines = 58;
    setup.documentCreator = "brenk-report test";
    return setup;
}

TEST(PagePrintersModule, TheRealModulePrintsSheetsAndSaysWhatFailedInTheHostsTerms) {
    brenk::test::TempDir dir("module");
    // A path longer than the first buffer a message is read through.
    const fs::path deep = dir / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    const fs::path sheets = deep / "sheets.txt";
    std::string problem = "left from before";
    const auto printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, textOn(sheets), {}, problem);
    ASSERT_NE(printers, nullptr) << problem;
    EXPECT_EQ(problem, "");

    EXPECT_EQ(printers->open(1, PageDate{}), nullptr);  // a raw port is no page printer
    EXPECT_EQ(printers->open(2, PageDate{}), nullptr);  // nor an absent one
    EXPECT_EQ(printers->open(7, PageDate{}), nullptr);  // nor one that does not exist
    const auto document = printers->open(0, PageDate{2026, 3, 1, 9, 5, 7});
    ASSERT_NE(document, nullptr);
    // Two sheets; code page 437's 0x82 is é; trailing blanks are dropped. Each sheet's bytes
    // are there to be taken as soon as it is finished; the module writes no file itself.
    EXPECT_EQ(document->feed(bytesOf("HELLO  \r\nCAF\x82\r\n\x0cNEXT\r\n")), 0);
    EXPECT_EQ(document->feed({}), 0);
    EXPECT_EQ(takeAll(*document, 4), "HELLO\nCAF\xc3\xa9\n");
    // The sheet in progress: its lines above the print position are final.
    EXPECT_EQ(document->flush(), 0);
    EXPECT_EQ(takeAll(*document, 4), "\fNEXT\n");
    EXPECT_EQ(document->feed(bytesOf("LAST")), 0);
    EXPECT_EQ(document->flush(), 0);
    EXPECT_FALSE(document->outputWaiting());
    EXPECT_EQ(document->finish(false), 0);
    EXPECT_EQ(takeAll(*document, 4), "LAST\n");
    EXPECT_FALSE(fs::exists(sheets));
    EXPECT_EQ(document->jobLine(), "");  // a file is no print job
    EXPECT_FALSE(document->jobQueued());
    EXPECT_EQ(document->jobId(), 0);
    EXPECT_EQ(document->jobQueue(), "");
    EXPECT_EQ(document->sheets(), 2);
    EXPECT_EQ(document->failure(ENOSPC), sheets.string() + ": No space left on device");
}

// The page size of a PDF's first page, as pdfinfo reads it: "612 x 1008".
std::string pageSize(const fs::path& pdf) {
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    const auto at = out.find("Page size:");
    if (at == std::string::npos) return "(" + out + ")";
    std::istringstream line(out.substr(at + 10));
    double width = 0;
    double height = 0;
    std::string x;
    line >> width >> x >> height;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f x %.0f", width, height);
    return text;
}

// The sheets' paper: the one given, else one a print job's media (or PageSize) option names,
// else the host's setting; refused where the report's longest page does not fit, where the two
// differ, or where libpaper knows no such name.
TEST(PagePrintersModule, ThePaperOfTheSheets) {
    struct Row {
        const char* what;
        std::optional<std::string> paper;
        std::vector<PrintOption> options;
        std::string size;     // the first page, in points; "" for a refusal
        std::string refusal;  // the message begins so
    };
    // clang-format off
    const Row rows[] = {
        {"a4", "a4", {}, "595 x 842", ""},
        {"in capitals", "LETTER", {}, "612 x 792", ""},
        {"legal", "legal", {}, "612 x 1008", ""},
        {"landscape", "ledger", {}, "1224 x 792", ""},
        {"a3", "a3", {}, "842 x 1191", ""},
        {"the same paper as the media option", "legal", {{"media", "na_legal_8.5x14in"}}, "612 x 1008", ""},
        {"a media option", std::nullopt, {{"media", "Legal,Tray2"}}, "612 x 1008", ""},
        {"a PageSize option", std::nullopt, {{"PageSize", "A3"}}, "842 x 1191", ""},
        {"a media option of no paper", std::nullopt, {{"media", "tray2"}}, "612 x 792", ""},
        {"the host's setting", std::nullopt, {}, "612 x 792", ""},
        {"too short", "a5", {}, "",
         "paper \"a5\": a5 (5.83 x 8.27 in) is too short: the report's longest page takes 58 lines at 6 lines an inch, and the paper holds 43 inside its top and bottom margins of 0.5 in"},
        {"one line too short", "executive", {}, "",
         "paper \"executive\": executive (7.25 x 10.50 in) is too short: the report's longest page takes 58 lines at 6 lines an inch, and the paper holds 57 inside its top and bottom margins of 0.5 in"},
        {"too narrow", "DL", {}, "",
         "paper \"DL\": DL (4.33 x 8.66 in) is too narrow: 80 columns of at least 1/17 inch take 4.71 in, and the paper has 3.73 in inside its side margins of 0.3 in"},
        {"no such paper", "legall", {}, "",
         "paper \"legall\": no paper of that name is known (the papers that take the report: a4, letter, note, legal, 11x17, "},
        {"a media option that does not fit", std::nullopt, {{"media", "A5"}}, "",
         "the print job's option media=A5: a5 (5.83 x 8.27 in) is too short"},
        {"two papers", "a4", {{"media", "Letter"}}, "",
         "paper \"a4\" and the print job's option media=Letter name different papers: give one of them"},
        // Of one option given twice the last counts, as for the job; its name in any case.
        {"the last of two media options", std::nullopt, {{"media", "A4"}, {"media", "Legal"}}, "612 x 1008", ""},
        {"the last, in another case", std::nullopt, {{"MEDIA", "A4"}, {"media", "Legal"}}, "612 x 1008", ""},
        {"the last of two PageSize options", std::nullopt, {{"PageSize", "Legal"}, {"pagesize", "A3"}}, "842 x 1191", ""},
        {"media and PageSize of different papers", std::nullopt, {{"media", "A4"}, {"PageSize", "Letter"}}, "",
         "the print job's options media=A4 and PageSize=Letter name different papers: give one of them"},
        {"media and PageSize of one paper", std::nullopt, {{"PageSize", "Legal"}, {"media", "na_legal_8.5x14in"}}, "612 x 1008", ""},
        {"a media option of no paper beside a PageSize", std::nullopt, {{"media", "tray2"}, {"PageSize", "Legal"}}, "612 x 1008", ""},
    };
    // clang-format on
    ::setenv("PAPERSIZE", "letter", 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        brenk::test::TempDir dir("module");
        HostConfig setup;
        setup.printers = {PrinterSpec{Kind::Pdf, (dir / "r.pdf").string()}, PrinterSpec{},
                          PrinterSpec{}};
        setup.paper = row.paper;
        setup.printOptions = row.options;
        setup.pageLines = 58;
        std::string problem;
        const auto printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, {}, problem);
        if (!row.refusal.empty()) {
            EXPECT_EQ(printers, nullptr);
            EXPECT_EQ(problem.rfind(row.refusal, 0), 0u) << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos);
            continue;
        }
        ASSERT_NE(printers, nullptr) << problem;
        const auto document = printers->open(0, PageDate{2026, 3, 1, 9, 5, 7});
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->feed(bytesOf("HELLO\r\n")), 0);
        EXPECT_EQ(document->finish(false), 0);
        writeOutput(*document, dir / "r.pdf");
        EXPECT_EQ(pageSize(dir / "r.pdf"), row.size);
    }
    // The host's own paper where it takes the report, else A4 or Letter as before.
    for (const auto& [host, size] : {std::pair{"legal", "612 x 1008"}, std::pair{"a5", "595 x 842"},
                                     std::pair{"executive", "612 x 792"}}) {
        SCOPED_TRACE(host);
        ::setenv("PAPERSIZE", host, 1);
        brenk::test::TempDir dir("module");
        HostConfig setup;
        setup.printers = {PrinterSpec{Kind::Pdf, (dir / "r.pdf").string()}, PrinterSpec{},
                          PrinterSpec{}};
        setup.pageLines = 58;
        std::string problem;
        const auto printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, {}, problem);
        ASSERT_NE(printers, nullptr) << problem;
        const auto document = printers->open(0, PageDate{});
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->feed(bytesOf("HELLO\r\n")), 0);
        EXPECT_EQ(document->finish(false), 0);
        writeOutput(*document, dir / "r.pdf");
        EXPECT_EQ(pageSize(dir / "r.pdf"), size);
    }
    ::unsetenv("PAPERSIZE");
}

// A PDF's header is certain as soon as a sheet holds text: flush makes it ready before the
// sheet is finished, so the host writes it before the display shows more.
TEST(PagePrintersModule, APdfHeaderIsReadyOnceASheetHoldsText) {
    brenk::test::TempDir dir("module");
    HostConfig setup = textOn(dir / "sheets.txt");
    setup.printers[0] = PrinterSpec{Kind::Pdf, (dir / "r.pdf").string()};
    std::string problem;
    const auto printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, {}, problem);
    ASSERT_NE(printers, nullptr) << problem;
    const auto document = printers->open(0, PageDate{2026, 3, 1, 9, 5, 7});
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->feed(bytesOf("\r\n\r\n")), 0);
    EXPECT_EQ(document->flush(), 0);
    EXPECT_FALSE(document->outputWaiting());  // no text yet: no document is certain
    EXPECT_EQ(document->feed(bytesOf("HELLO\r\n")), 0);
    EXPECT_FALSE(document->outputWaiting());
    EXPECT_EQ(document->flush(), 0);
    const std::string header = takeAll(*document, 7);
    EXPECT_EQ(header, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_EQ(document->finish(false), 0);
    const std::string rest = takeAll(*document, 1000);
    // The first sheet's objects come after the four numbered before it (catalog, page tree, font,
    // information).
    EXPECT_EQ(rest.rfind("5 0 obj", 0), 0u) << rest.substr(0, 20);
    EXPECT_EQ(rest.substr(rest.size() - 6), "%%EOF\n");
    EXPECT_FALSE(fs::exists(dir / "r.pdf"));
}

TEST(PagePrintersModule, ACheckThatFailsAtStartUpIsOneLineNamingThePort) {
    brenk::test::TempDir dir("module");
    HostConfig setup = textOn(dir / "sheets.txt");
    setup.printers[1] = PrinterSpec{Kind::Pdf, (dir / "missing" / "r.pdf").string()};
    std::string problem;
    EXPECT_EQ(loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, {}, problem), nullptr);
    EXPECT_EQ(problem.rfind("printer LPT2: ", 0), 0u) << problem;
    EXPECT_NE(problem.find((dir / "missing").string()), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
}

TEST(PagePrintersModule, AModuleOfAnotherVersionIsRefusedNamingBothVersions) {
    brenk::test::TempDir dir("module");
    std::string problem;
    EXPECT_EQ(loadPagePrinters(BRENK_WRONG_VERSION_MODULE, textOn(dir / "sheets.txt"), {}, problem),
              nullptr);
    EXPECT_EQ(problem, std::string("the page printers cannot be loaded: ") +
                           BRENK_WRONG_VERSION_MODULE + " is a module of interface version " +
                           std::to_string(BRENK_PAGE_PRINTERS_VERSION - 1) +
                           ", and this program takes version " +
                           std::to_string(BRENK_PAGE_PRINTERS_VERSION) +
                           " (the program and the module come from different builds)");
    EXPECT_FALSE(fs::exists(dir / "sheets.txt"));
}

TEST(PagePrintersModule, AFileThatIsNoModuleIsRefused) {
    brenk::test::TempDir dir("module");
    std::ofstream(dir / "brenk-page-printers.so") << "not a module\n";
    std::string problem;
    EXPECT_EQ(loadPagePrinters((dir / "brenk-page-printers.so").string(),
                               textOn(dir / "sheets.txt"), {}, problem),
              nullptr);
    EXPECT_EQ(problem.rfind("the page printers cannot be loaded: ", 0), 0u) << problem;
    EXPECT_NE(problem.find((dir / "brenk-page-printers.so").string()), std::string::npos)
        << problem;
    // A relative path would let the working directory choose the code.
    EXPECT_EQ(loadPagePrinters("brenk-page-printers.so", textOn(dir / "sheets.txt"), {}, problem),
              nullptr);
    EXPECT_EQ(problem,
              "the page printers cannot be loaded: the running program's folder is unknown");
}

}  // namespace
}  // namespace brenk::platform::host
