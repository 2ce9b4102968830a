// brenk-printout as a real binary: its command line, its input from a file or standard input,
// text and PDF output, page ranges, the paper from the host's setting, and its refusals and
// errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/version.hpp"
#include "pages/pages_support.hpp"
#include "pages/paper.hpp"

namespace brenk::pages {
namespace {

using test::Bytes;
using test::bytesOf;
using test::Ran;

class Printout : public ::testing::Test {
  protected:
    // Callers pass only the options and operands; the program's path is put in front here. A
    // function given as inChild runs in the child process, so descriptors or limits it changes
    // there leave the test process as it was.
    Ran printout(std::vector<std::string> args, const std::string& input = "",
                 std::vector<std::string> env = {}, const std::function<void()>& inChild = {}) {
        args.insert(args.begin(), BRENK_PRINTOUT);
        // The host's own paper setting stays out of the tests unless a test sets it.
        env.insert(env.begin(), {"PAPERSIZE=letter", "PAPERCONF="});
        // The defaults stand in front of the test's own entries, so the list can hold PAPERSIZE
        // twice, such as letter and then A4. The paper test relies on the later entry winning;
        // appending the defaults instead would turn that order round.
        return test::run(args, input, env, dir.path().string(), inChild);
    }

    // The hidden names in the directory: a temporary file left behind shows here.
    std::vector<std::string> hiddenNames() const {
        std::vector<std::string> hidden;
        // A search from position 0 backwards can match only at the first character, so "out.pdf"
        // does not count although it has a dot inside.
        for (const std::string& name : dir.listing())
            if (name.rfind('.', 0) == 0) hidden.push_back(name);
        return hidden;
    }

    // A stream of `count` pages, each "PAGE n" under the page-start byte.
    static std::string pagesStream(int count) {
        std::string s;
        // The hex escape ends at the P, which is no hex digit. A text starting with a digit or a
        // letter from A to F right after \x8c would be read as part of the escape, so split the
        // literal there.
        for (int i = 1; i <= count; ++i) s += "\x8cPAGE " + std::to_string(i) + "\r\n";
        return s;
    }
    // The text output expected for pages first to last. The page-start byte takes column 0 and
    // leaves a blank, hence the space before PAGE. A form feed stands between pages, not before
    // the first or after the last: pages 2 to 3 give " PAGE 2\n\f PAGE 3\n".
    static std::string pagesText(int first, int last) {
        std::string s;
        for (int i = first; i <= last; ++i)
            s += std::string(i > first ? "\f" : "") + " PAGE " + std::to_string(i) + "\n";
        return s;
    }

    // What an earlier PDF begins with: only a file of the output's own kind is replaced.
    static constexpr const char* kOldPdf = "%PDF-1.4\nOLD\n";

    // GoogleTest builds a new fixture object for each test, but the rows of a loop inside one test
    // share this directory. A loop that needs a fresh old file must write it again in each turn.
    brenk::test::TempDir dir{"pages-printout"};
};

// Text that cannot be written is a failure, as brenk-report's is.
TEST_F(Printout, HelpAndVersionThatCannotBeWrittenAreStatus2) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Writes to /dev/full fail with "no space left", so the program starts normally and fails
        // only when its text goes out. The copy made by dup2 does not inherit close-on-exec, so
        // descriptor 1 stays open in the program while the first descriptor closes.
        const Ran r = printout({option}, "", {}, [] {
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            ::dup2(full, 1);
        });
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(Printout, HelpAndVersion) {
    const Ran help = printout({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: brenk-printout [OPTIONS] IN.PRN\n", 0), 0u);
    for (const char* option :
         {"--pdf", "--text", "--paper", "--first-page", "--last-page", "--force"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const Ran version = printout({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "brenk-printout " BRENK_VERSION "\n");
}

TEST_F(Printout, ABadCommandLineIsStatus2WithOneLine) {
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {{},                                        "no input file given"},
        {{"a.prn", "b.prn"},                        "only one input file can be given (b.prn)"},
        {{"--paper", "a5", "a.prn"},                "--paper a5: a5 (5.83 x 8.27 in) is too short: the report's longest page takes 58 lines at 6 lines an inch, and the paper holds 43 inside its top and bottom margins of 0.5 in"},
        {{"--paper=", "a.prn"},                     "--paper needs the name of a paper, such as a4 or letter"},
        {{"--first-page", "0", "a.prn"},            "--first-page takes a page number from 1, not '0'"},
        {{"--last-page", "x", "a.prn"},             "--last-page takes a page number from 1, not 'x'"},
        {{"--first-page", "3", "--last-page", "2", "a.prn"}, "--first-page 3 is after --last-page 2"},
        {{"--pdf", "a.pdf", "--text", "a.txt", "a.prn"}, "only one of --pdf and --text can be given"},
        {{"--pdf=", "a.prn"},                       "--pdf needs a file name"},
        {{"a.prn", "--pdf"},                        "--pdf needs a value"},
        {{"--colour", "a.prn"},                     "unknown option --colour"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const Ran r = printout(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brenk-printout: " + row.message + " (see brenk-printout --help)\n");
        EXPECT_EQ(r.out, "");
    }
}

// The row with missing-input.prn fixes the order of the checks: both its output and its input are
// unusable, and the message must be about the output. The last row gives the input once by its
// full path and once by its bare name, so comparing the two spellings would not be enough to find
// that they are one file.
TEST_F(Printout, AnOutputThatCannotBeUsedIsRefusedBeforeReading) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(1)));
    std::filesystem::create_directory(dir / "sub");
    const std::string d = dir.path().string();
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {{"--pdf", d + "/missing/r.pdf", "in.prn"}, "the directory " + d + "/missing does not exist"},
        {{"--text", d + "/missing/r.txt", "in.prn"}, "the directory " + d + "/missing does not exist"},
        {{"--pdf", d + "/sub", "in.prn"},            d + "/sub is a directory"},
        {{"--pdf", "sub", "missing-input.prn"},      "sub is a directory"},
        {{"--text", "in.prn", "in.prn"},             "in.prn is the input file"},
        {{"--pdf", d + "/in.prn", "in.prn"},         d + "/in.prn is the input file"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const Ran r = printout(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brenk-printout: " + row.message + "\n");
    }
    // The listing must hold just what the test made, so a refused run may create neither an output
    // nor a temporary file. The input's text is compared too, since two rows name it as the
    // output.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.prn", "sub"}));
    EXPECT_EQ(test::readText(dir / "in.prn"), pagesStream(1));
}

// What is there already is replaced only when it is of the output's kind: a PDF by --pdf,
// text (its own earlier pages among it) by --text, an empty file by both. A class's marks, a
// spreadsheet, an office file or a saved printer stream is refused before anything is written,
// its bytes as they were, with one line saying what it looks like; --force replaces it.
TEST_F(Printout, AnExistingFileIsReplacedOnlyWhenItIsOfTheOutputsKind) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(2)));
    // The sample class's marks, as brenk-scores makes them, and its report as the report
    // prints it: the names hold commas.
    const std::string sample = std::string(BRENK_SOURCE_DIR) + "/samples/class.csv";
    ASSERT_EQ(test::run({BRENK_SCORES, "import", sample, (dir / "class.dat").string()}).status, 0);
    const Bytes scores = test::readBytes(dir / "class.dat");
    ASSERT_TRUE(std::filesystem::remove(dir / "class.dat"));
    const Bytes csv = bytesOf("Name,Test 1,Test 2\nBAKER ANN,85,92\nCOLE BEN,70,64\n");
    // The start of a ZIP archive, as a .xlsx or .ods file is.
    const Bytes office =
        bytesOf(std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "[Content_Types].xml");
    const Bytes report = test::printReport(dir, scores);
    ASSERT_TRUE(std::filesystem::remove(dir / "SCORES.DAT"));
    // Its own earlier pages: of the stream, and of the report.
    const Ran earlier = printout({"--text", "-", "in.prn"});
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    const Bytes ownText = bytesOf(earlier.out);
    ASSERT_NE(ownText.end(), std::find(ownText.begin(), ownText.end(), '\f'));
    const Ran sheets = printout({"--text", "-", "LPT1.PRN"});
    ASSERT_EQ(sheets.status, 0) << sheets.err;
    ASSERT_NE(sheets.out.find("BAKER, ANN"), std::string::npos);
    const Bytes reportText = bytesOf(sheets.out);
    ASSERT_TRUE(std::filesystem::remove(dir / "LPT1.PRN"));

    const std::string scoreWords = " holds score records (a class's marks), which the ";
    const std::string spreadsheet = " looks like a spreadsheet saved as CSV, which the ";
    const std::string archive =
        " looks like a spreadsheet or another office document (an archive), which the ";
    struct Row {
        std::string name;
        Bytes before;
        std::string format;
        std::string refusal;  // "" when the file is replaced
    };
    const std::string pdfTail = "PDF would replace: name another file, such as --pdf ";
    const std::string textTail = "text would replace: name another file, such as --text ";
    const std::string insist = " (--force replaces it all the same)";
    // clang-format off
    const std::vector<Row> rows = {
        {"S.DAT",      scores,               "--pdf",  "S.DAT" + scoreWords + pdfTail + "S.pdf" + insist},
        {"S.DAT",      scores,               "--text", "S.DAT" + scoreWords + textTail + "S.txt" + insist},
        {"c.csv",      csv,                  "--pdf",  "c.csv" + spreadsheet + pdfTail + "c.pdf" + insist},
        {"c.csv",      csv,                  "--text", "c.csv" + spreadsheet + textTail + "c.txt" + insist},
        {"marks.xlsx", office,               "--pdf",  "marks.xlsx" + archive + pdfTail + "marks.pdf" + insist},
        {"marks.xlsx", office,               "--text", "marks.xlsx" + archive + textTail + "marks.txt" + insist},
        {"LPT1.PRN",   report,               "--pdf",  "LPT1.PRN holds printer output, which the " + pdfTail + "LPT1.pdf" + insist},
        {"LPT1.PRN",   report,               "--text", "LPT1.PRN holds printer output, which the " + textTail + "LPT1.txt" + insist},
        {"old.pdf",    bytesOf(kOldPdf),     "--pdf",  ""},
        {"old.pdf",    bytesOf(kOldPdf),     "--text", "old.pdf is a PDF document, which the " + textTail + "old.txt" + insist},
        {"notes.txt",  bytesOf("NOTES\n"),   "--pdf",  "notes.txt holds text, which the " + pdfTail + "notes.pdf" + insist},
        // A suggestion that is there already is said to be, and a free name given.
        {"old.txt",    bytesOf("OLD\n"),     "--pdf",  "old.txt holds text, which the PDF would replace: name another file (old.pdf exists too), such as --pdf old-2.pdf" + insist},
        {"notes.txt",  bytesOf("NOTES\n"),   "--text", ""},
        {"pages.txt",  ownText,              "--pdf",  "pages.txt holds text, which the " + pdfTail + "pages.pdf" + insist},
        {"pages.txt",  ownText,              "--text", ""},
        {"sheets.txt", reportText,           "--pdf",  "sheets.txt holds text, which the " + pdfTail + "sheets.pdf" + insist},
        {"sheets.txt", reportText,           "--text", ""},
        {"empty",      {},                   "--pdf",  ""},
        {"empty",      {},                   "--text", ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format + " " + row.name);
        test::writeBytes(dir / row.name, row.before);
        const Ran r = printout({row.format, row.name, "in.prn"});
        if (row.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            if (row.format == "--pdf")
                EXPECT_EQ(test::pdfInfo(dir / row.name).at("Pages"), "2");
            else
                EXPECT_EQ(test::readText(dir / row.name), pagesText(1, 2));
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brenk-printout: " + row.refusal + "\n");
        EXPECT_EQ(test::readBytes(dir / row.name), row.before);
        // The user insists.
        const Ran forced = printout({row.format, row.name, "--force", "in.prn"});
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_NE(test::readBytes(dir / row.name), row.before);
    }
    EXPECT_TRUE(hiddenNames().empty());
    // /dev/null takes either output, as a device always did.
    for (const char* format : {"--pdf", "--text"}) {
        SCOPED_TRACE(format);
        const Ran r = printout({format, "/dev/null", "in.prn"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// Standard output that is the input file (`brenk-printout L.PRN >> L.PRN`) would make the
// stream grow by its own text: refused before anything is read or written.
TEST_F(Printout, StandardOutputThatIsTheInputIsRefused) {
    test::writeBytes(dir / "L.PRN", bytesOf(pagesStream(2)));
    const std::string path = (dir / "L.PRN").string();
    for (const std::string input : {"L.PRN", "-"}) {
        SCOPED_TRACE(input);
        // The child opens the file for appending, as the shell's >> does. For "-" it also replaces
        // standard input with a separate opening of the same file, so the two descriptors share
        // nothing but the file itself, and the program has to recognise it by that.
        const Ran r = printout({input}, pagesStream(2), {}, [&path, &input] {
            const int out = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ::dup2(out, 1);
            if (input == "-") ::dup2(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
        });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "brenk-printout: standard output is the input file " +
                             std::string(input == "-" ? "standard input" : "L.PRN") + "\n");
        EXPECT_EQ(test::readText(dir / "L.PRN"), pagesStream(2));
    }
}

// With standard input, output or error closed, the input or the output file never takes its
// place: the pages written are those of a run with all three open, and text for a closed
// standard output goes nowhere, as it would to /dev/null.
TEST_F(Printout, AClosedStandardDescriptorTakesNoFilesPlace) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(2)));
    const auto closing = [](const std::vector<int>& fds) {
        return [fds] {
            for (const int fd : fds) ::close(fd);
        };
    };
    for (const std::vector<int>& closed : {std::vector<int>{0}, {1}, {2}, {0, 1, 2}}) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        const Ran r = printout({"--text", "out.txt", "in.prn"}, "", {}, closing(closed));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::readText(dir / "out.txt"), pagesText(1, 2));
    }
    const Ran r = printout({"in.prn"}, "", {}, closing({1}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::readText(dir / "in.prn"), pagesStream(2));
}

// Replacing a file keeps its mode (private pages stay private); a file this user may not write
// is refused (checked as nobody when the test runs as root).
TEST_F(Printout, AReplacedFileKeepsItsMode) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(2)));
    for (const std::string format : {"--pdf", "--text"}) {
        SCOPED_TRACE(format);
        const std::string old = format == "--pdf" ? kOldPdf : "OLD";
        test::writeBytes(dir / "out", bytesOf(old));
        ::chmod((dir / "out").c_str(), 0600);
        EXPECT_EQ(printout({format, "out", "in.prn"}).status, 0);
        EXPECT_NE(test::readText(dir / "out"), old);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(hiddenNames().empty());
}

// A write past the file size limit is an error that names the file and the reason, not a
// death by SIGXFSZ; the file is as it was and no temporary file is left.
TEST_F(Printout, TheFileSizeLimitIsAnErrorWithTheReason) {
    std::string stream;
    for (int i = 0; i < 400; ++i)
        stream += pagesStream(1) + std::string(60, static_cast<char>('A' + i % 26)) + "\r\n";
    test::writeBytes(dir / "in.prn", bytesOf(stream));
    test::writeBytes(dir / "out.pdf", bytesOf(kOldPdf));
    const Ran r = printout({"--pdf", "out.pdf", "in.prn"}, "", {}, [] {
        const rlimit small{rlim_t{16} * 1024, rlim_t{16} * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-printout: out.pdf: File too large\n");
    EXPECT_EQ(test::readText(dir / "out.pdf"), kOldPdf);
    EXPECT_TRUE(hiddenNames().empty());
}

// An ending signal while the pages are written removes the temporary file and ends the program
// by that signal; the file is as it was. SIGXFSZ is ignored: the program goes on to its end.
TEST_F(Printout, AnEndingSignalLeavesNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGUSR1, SIGXFSZ}) {
        SCOPED_TRACE(signal);
        test::writeBytes(dir / "out.pdf", bytesOf(kOldPdf));
        int in[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        const std::string workDir = dir.path().string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            const int none = ::open("/dev/null", O_WRONLY);
            ::dup2(none, 1);
            ::dup2(none, 2);
            if (::chdir(workDir.c_str()) != 0) ::_exit(126);
            ::execl(BRENK_PRINTOUT, BRENK_PRINTOUT, "--paper", "a4", "--pdf", "out.pdf", "-",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        // The first page is finished: the document has begun beside out.pdf.
        const std::string first = pagesStream(2);
        ASSERT_EQ(::write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
        for (int i = 0; i < 1000 && hiddenNames().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(hiddenNames().size(), 1u);
        ::kill(pid, signal);
        int status = 0;
        if (signal == SIGXFSZ) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::close(in[1]);
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(test::pdfInfo(dir / "out.pdf").at("Pages"), "2");
        } else {
            ::waitpid(pid, &status, 0);
            ::close(in[1]);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(test::readText(dir / "out.pdf"), kOldPdf);
        }
        EXPECT_TRUE(hiddenNames().empty());
    }
}

// The missing font is status 2, found before any output appears. The second run uses the same
// environment without --pdf and must succeed, so the font may be looked up only when a PDF is
// asked for.
TEST_F(Printout, AMissingFontIsAStartUpErrorNamingThePackage) {
    // A fontconfig configuration that knows no font directory.
    test::writeBytes(dir / "fonts.conf",
                     bytesOf("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                             (dir / "cache").string() + "</cachedir></fontconfig>\n"));
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(1)));
    const std::vector<std::string> env = {"FONTCONFIG_FILE=" + (dir / "fonts.conf").string()};
    const Ran r = printout({"--pdf", "out.pdf", "in.prn"}, "", env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "brenk-printout: the font DejaVu Sans Mono was not found (install the Debian package "
              "fonts-dejavu-core)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    // Text needs no font.
    const Ran text = printout({"in.prn"}, "", env);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, pagesText(1, 1));
}

// Blank lines and a form feed alone count as no page at all. A range beyond the end is told apart
// from that: with 3 pages and --first-page 4, the message gives the number of pages found.
TEST_F(Printout, InputErrorsAreStatus1) {
    std::filesystem::create_directory(dir / "sub");
    struct Row {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {{"missing.prn"}, "", "missing.prn: No such file or directory"},
        {{"sub"},         "", "sub: Is a directory"},
        {{"-"},           "", "standard input: nothing is printed in it; no page written"},
        {{"-"},           "\r\n   \r\n\f", "standard input: nothing is printed in it; no page written"},
        {{"--first-page", "4", "-"}, pagesStream(3),
         "standard input: it has 3 pages, none in the range asked for; no page written"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const Ran r = printout(row.args, row.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "brenk-printout: " + row.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    // No PDF appears for a conversion that wrote no page.
    const Ran r = printout({"--pdf", "none.pdf", "-"}, "\r\n");
    // The output is a new name here, so the check is that no empty or partial file is left under
    // it, not that an old one survives.
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
}

// Each row runs three times: text from the file, text from standard input, and a PDF from the
// file, all with the same range. A last page beyond the end is no error: --last-page 99 on 5 pages
// gives pages 1 to 5.
TEST_F(Printout, PageRangesFromAFileOrStandardInput) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(5)));
    struct Row {
        std::vector<std::string> args;
        int first, last;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {{},                                        1, 5},
        {{"--first-page", "2"},                     2, 5},
        {{"--last-page", "3"},                      1, 3},
        {{"--first-page", "2", "--last-page", "4"}, 2, 4},
        {{"--first-page=5", "--last-page=5"},       5, 5},
        {{"--last-page", "99"},                     1, 5},
    };
    // clang-format on
    for (const auto& row : rows) {
        // The trace number joins the two ends of the range, so 24 means pages 2 to 4. The first
        // and the last row both show as 15.
        SCOPED_TRACE(row.first * 10 + row.last);
        auto args = row.args;
        args.push_back("in.prn");
        Ran r = printout(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, pagesText(row.first, row.last));
        args.back() = "-";
        r = printout(args, pagesStream(5));
        EXPECT_EQ(r.out, pagesText(row.first, row.last));
        args.back() = "in.prn";
        // The options go in front so that the input name stays the last argument. Each row writes
        // range.pdf over the one before, so its page count must come from the current run: pages 2
        // to 4 give 3.
        args.insert(args.begin(), {"--pdf", "range.pdf"});
        r = printout(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::pdfInfo(dir / "range.pdf").at("Pages"),
                  std::to_string(row.last - row.first + 1));
        std::vector<std::vector<std::string>> expected;
        for (int i = row.first; i <= row.last; ++i)
            expected.push_back({" PAGE " + std::to_string(i)});
        EXPECT_EQ(test::pdfPages(dir / "range.pdf", geometryFor(Paper::Letter).cellWidthPt),
                  expected);
    }
}

TEST_F(Printout, TextAndPdfFilesAreReplacedWhole) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(2)));
    test::writeBytes(dir / "out.txt", bytesOf("OLD TEXT"));
    test::writeBytes(dir / "out.pdf", bytesOf(kOldPdf));
    EXPECT_EQ(printout({"--text", "out.txt", "in.prn"}).status, 0);
    EXPECT_EQ(test::readText(dir / "out.txt"), pagesText(1, 2));
    EXPECT_EQ(printout({"--pdf", "out.pdf", "in.prn"}).status, 0);
    EXPECT_EQ(test::pdfInfo(dir / "out.pdf").at("Pages"), "2");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.prn", "out.pdf", "out.txt"}));
    // A PDF to standard output when that is not a terminal.
    const Ran r = printout({"--pdf", "-", "in.prn"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "%%EOF\n");
}

TEST_F(Printout, ThePaperFromTheOptionOrTheHostsSetting) {
    // A stream of 100 lines: 60 fit on a Letter sheet, 64 on A4.
    std::string stream;
    for (int i = 1; i <= 100; ++i) stream += "LINE " + std::to_string(i) + "\r\n";
    test::writeBytes(dir / "in.prn", bytesOf(stream));
    test::writeBytes(dir / "papersize", bytesOf("# the paper\n  a4 \n"));
    const std::string conf = "PAPERCONF=" + (dir / "papersize").string();
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> env;
        Paper paper;
        std::string note;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {{},                    {"PAPERSIZE=letter"},                 Paper::Letter, ""},
        {{},                    {"PAPERSIZE=A4"},                     Paper::A4,     ""},
        {{},                    {"PAPERSIZE=", conf},                 Paper::A4,     ""},
        {{"--paper", "letter"}, {"PAPERSIZE=", conf},                 Paper::Letter, ""},
        {{"--paper", "A4"},     {"PAPERSIZE=letter"},                 Paper::A4,     ""},
        {{},                    {"PAPERSIZE=a5"},                     Paper::A4,
         "brenk-printout: the host's paper size 'a5' does not take the report's pages; using A4 "
         "(choose with --paper)\n"},
        {{},                    {"PAPERSIZE=halfletter"},             Paper::Letter,
         "brenk-printout: the host's paper size 'halfletter' does not take the report's pages; "
         "using Letter (choose with --paper)\n"},
        {{},                    {"PAPERSIZE=foolscap"},               Paper::A4,
         "brenk-printout: the host's paper size 'foolscap' is not a paper libpaper knows; using "
         "A4 (choose with --paper)\n"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.env.front() + (row.args.empty() ? "" : " " + row.args[1]));
        auto args = row.args;
        args.insert(args.end(), {"--pdf", "out.pdf", "in.prn"});
        const Ran r = printout(args, "", row.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, row.note);
        const auto info = test::pdfInfo(dir / "out.pdf");
        EXPECT_EQ(info.at("Page size"),
                  row.paper == Paper::A4 ? "595.276 x 841.89 pts (A4)" : "612 x 792 pts (letter)");
        const int perSheet = row.paper == Paper::A4 ? 64 : 60;
        const auto pages = test::pdfPages(dir / "out.pdf", geometryFor(row.paper).cellWidthPt);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].size(), static_cast<std::size_t>(perSheet));
        EXPECT_EQ(pages[0].back(), "LINE " + std::to_string(perSheet));
        EXPECT_EQ(pages[1].front(), "LINE " + std::to_string(perSheet + 1));
        EXPECT_EQ(pages[1].back(), "LINE 100");
    }
    // Any paper libpaper knows that takes the report's pages: legal, 8.5 x 14 in, holds
    // (14 - 1) x 6 = 78 lines inside its margins, from the option or the host's setting.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--paper", "Legal"}, std::vector<std::string>{}}) {
        auto all = args;
        all.insert(all.end(), {"--pdf", "out.pdf", "in.prn"});
        const Ran r = printout(all, "", {"PAPERSIZE=legal"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(test::pdfInfo(dir / "out.pdf").at("Page size"), "612 x 1008 pts");
        const auto pages = test::pdfPages(dir / "out.pdf", geometryFor(Paper::Letter).cellWidthPt);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].back(), "LINE 78");
        EXPECT_EQ(pages[1].front(), "LINE 79");
    }
}

TEST_F(Printout, TheSameInputAndDateGiveTheSamePdf) {
    test::writeBytes(dir / "in.prn", bytesOf(pagesStream(3) + "\x9a\xc9\xcd\xbb\r\n"));
    // SOURCE_DATE_EPOCH fixes the creation date, here 09:05:07 UTC on 1 March 2026 as pdfinfo
    // shows below. Two runs that read the clock could fall in different seconds and differ for
    // that reason alone.
    const std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1772355907"};
    ASSERT_EQ(printout({"--pdf", "a.pdf", "in.prn"}, "", env).status, 0);
    ASSERT_EQ(printout({"--pdf", "b.pdf", "in.prn"}, "", env).status, 0);
    EXPECT_EQ(test::readBytes(dir / "a.pdf"), test::readBytes(dir / "b.pdf"));
    const Ran info = test::run({"pdfinfo", (dir / "a.pdf").string()}, "", {"TZ=UTC"});
    EXPECT_NE(info.out.find("CreationDate:    Sun Mar  1 09:05:07 2026 UTC"), std::string::npos)
        << info.out;
    // One second more must change the bytes. This shows that the equality above comes from the
    // equal date and not from a date that never reaches the PDF.
    ASSERT_EQ(printout({"--pdf", "c.pdf", "in.prn"}, "", {"SOURCE_DATE_EPOCH=1772355908"}).status,
              0);
    EXPECT_NE(test::readBytes(dir / "a.pdf"), test::readBytes(dir / "c.pdf"));
}

TEST_F(Printout, ASavedStreamWithOverprintingByteZeroAndTheAutomaticLineEnd) {
    // A report of a name holding byte 0 and ten scores of 1000 (a line the printer breaks
    // after 80 printable bytes), printed by the real program, then a page of underlined text,
    // as saved in one file.
    Bytes scores = test::scoreRecord(std::string("NUL\0NAME", 8), "GRADE 9", "ROOM 1", "PERIOD 4",
                                     std::vector<int>(10, 1000));
    // The length of 8 given with the name above keeps its zero byte: 3 letters, the zero and 4
    // letters. Without it the string would end at NUL and the case would not be tested.
    Bytes stream = test::printReport(dir, scores);
    // The carriage return goes back to column 0. The 11 underscores then cover the page-start
    // byte's column and the 10 letters, and B lands on A.
    const std::string underlined = "\x8cUNDERLINED\r___________\r\nA\rB\r\n";
    stream.insert(stream.end(), underlined.begin(), underlined.end());
    test::writeBytes(dir / "saved.prn", stream);

    const auto expected = test::reportPages(stream);
    ASSERT_EQ(expected.size(), 2u);
    // A check by hand of the helper that supplies the expected pages. In text a cell holds one
    // character: the first one struck stays, so A wins over B and the letters over their
    // underscores, while the blank of the page-start byte gives way to an underscore.
    EXPECT_EQ(expected[1], (std::vector<std::string>{"_UNDERLINED", "A"}));
    std::string text;
    for (const auto& page : expected) {
        // Joins the pages as the program does, with a form feed only between them. The test for
        // empty text recognises the first page, which works because that page has lines.
        if (!text.empty()) text += '\f';
        for (const auto& line : page) text += line + "\n";
    }
    const Ran r = printout({"saved.prn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);

    ASSERT_EQ(printout({"--pdf", "saved.pdf", "saved.prn"}).status, 0);
    EXPECT_EQ(test::pdfInfo(dir / "saved.pdf").at("Pages"), "2");
    const auto pages = test::pdfPages(dir / "saved.pdf", geometryFor(Paper::Letter).cellWidthPt);
    ASSERT_EQ(pages.size(), 2u);
    // Only the first page is compared line by line. The second has cells with two glyphs in the
    // PDF, which lines of one character a cell cannot describe, so its words are looked up one by
    // one below.
    EXPECT_EQ(pages[0], expected[0]);
    // Both glyphs of an overprinted cell are drawn: pdftotext finds the underlined word (with
    // the underscore struck where the page-start byte stood) and the ten underscores over it,
    // and both "A" and "B".
    const Ran words =
        test::run({"pdftotext", "-f", "2", "-l", "2", "-bbox", (dir / "saved.pdf").string(), "-"});
    for (const char* word : {">_UNDERLINED<", ">__________<", ">A<", ">B<"})
        EXPECT_NE(words.out.find(word), std::string::npos) << word << "\n" << words.out;
}

}  // namespace
}  // namespace brenk::pages
