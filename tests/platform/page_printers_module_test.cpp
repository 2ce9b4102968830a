// The page printers' module as the host loads it, through its C interface: the real module lays
// the bytes out on sheets, with the host's set-up, date and messages carried across; a module of
// another interface version is refused with a message that names both versions, before anything
// of it but its version is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/page_printers.hpp"
#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using Kind = PrinterSpec::Kind;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

PagePrintersSetup textOn(const fs::path& path) {
    PagePrintersSetup setup;
    setup.ports = {PrinterSpec{Kind::Text, path.string()}, PrinterSpec{Kind::File, "raw.prn"},
                   PrinterSpec{}};
    setup.paper = base::Paper::A4;
    setup.creator = "brenk-report test";
    return setup;
}

TEST(PagePrintersModule, TheRealModulePrintsSheetsAndSaysWhatFailedInTheHostsTerms) {
    brenk::test::TempDir dir("module");
    // A path longer than the first buffer a message is read through.
    const fs::path deep = dir / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    const fs::path sheets = deep / "sheets.txt";
    std::string problem = "left from before";
    const auto printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, textOn(sheets), problem);
    ASSERT_NE(printers, nullptr) << problem;
    EXPECT_EQ(problem, "");

    EXPECT_EQ(printers->open(1, PageDate{}), nullptr);  // a raw port is no page printer
    EXPECT_EQ(printers->open(2, PageDate{}), nullptr);  // nor an absent one
    EXPECT_EQ(printers->open(7, PageDate{}), nullptr);  // nor one that does not exist
    const auto document = printers->open(0, PageDate{2026, 3, 1, 9, 5, 7});
    ASSERT_NE(document, nullptr);
    // Two sheets; code page 437's 0x82 is é; trailing blanks are dropped.
    EXPECT_EQ(document->feed(bytesOf("HELLO  \r\nCAF\x82\r\n\x0cNEXT\r\n")), 0);
    EXPECT_EQ(document->feed({}), 0);
    EXPECT_EQ(document->flush(), 0);
    EXPECT_EQ(document->finish(false), 0);
    EXPECT_EQ(readText(sheets), "HELLO\nCAF\xc3\xa9\n\fNEXT\n");
    EXPECT_EQ(document->jobLine(), "");  // a file is no print job
    EXPECT_FALSE(document->jobQueued());
    EXPECT_EQ(document->jobId(), 0);
    EXPECT_EQ(document->jobQueue(), "");
    EXPECT_EQ(document->failure(ENOSPC), sheets.string() + ": No space left on device");
}

TEST(PagePrintersModule, ACheckThatFailsAtStartUpIsOneLineNamingThePort) {
    brenk::test::TempDir dir("module");
    PagePrintersSetup setup = textOn(dir / "sheets.txt");
    setup.ports[1] = PrinterSpec{Kind::Pdf, (dir / "missing" / "r.pdf").string()};
    std::string problem;
    EXPECT_EQ(loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, problem), nullptr);
    EXPECT_EQ(problem.rfind("printer LPT2: ", 0), 0u) << problem;
    EXPECT_NE(problem.find((dir / "missing").string()), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
}

TEST(PagePrintersModule, AModuleOfAnotherVersionIsRefusedNamingBothVersions) {
    brenk::test::TempDir dir("module");
    std::string problem;
    EXPECT_EQ(loadPagePrinters(BRENK_WRONG_VERSION_MODULE, textOn(dir / "sheets.txt"), problem),
              nullptr);
    EXPECT_EQ(problem, std::string("the page printers cannot be loaded: ") +
                           BRENK_WRONG_VERSION_MODULE + " is a module of interface version " +
                           std::to_string(BRENK_PAGE_PRINTERS_VERSION + 1) +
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
                               textOn(dir / "sheets.txt"), problem),
              nullptr);
    EXPECT_EQ(problem.rfind("the page printers cannot be loaded: ", 0), 0u) << problem;
    EXPECT_NE(problem.find((dir / "brenk-page-printers.so").string()), std::string::npos)
        << problem;
    // A relative path would let the working directory choose the code.
    EXPECT_EQ(loadPagePrinters("brenk-page-printers.so", textOn(dir / "sheets.txt"), problem),
              nullptr);
    EXPECT_EQ(problem,
              "the page printers cannot be loaded: the running program's folder is unknown");
}

}  // namespace
}  // namespace brenk::platform::host
