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
    EXPECT_EQ(document->failure(ENOSPC), sheets.string() + ": No space left on device");
}

// A PDF's header is certain as soon as a sheet holds text: flush makes it ready before the
// sheet is finished, so the host writes it before the display shows more.
TEST(PagePrintersModule, APdfHeaderIsReadyOnceASheetHoldsText) {
    brenk::test::TempDir dir("module");
    PagePrintersSetup setup = textOn(dir / "sheets.txt");
    setup.ports[0] = PrinterSpec{Kind::Pdf, (dir / "r.pdf").string()};
    std::string problem;
    const auto printers = loadPagePrinters(BRENK_PAGE_PRINTERS_MODULE, setup, problem);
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
