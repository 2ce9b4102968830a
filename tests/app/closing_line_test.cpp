// The line that says where the report went, at the end of the real program's run: with
// --verbose (or on a terminal, see tests/e2e), for every kind of printer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/real_run.hpp"

namespace {

using namespace brenk::test;
namespace fs = std::filesystem;

// A count as the line writes it: 12,345.
std::string withThousandsOf(std::size_t n) {
    std::string text = std::to_string(n);
    // Works from the right, so earlier insertions do not shift later positions: 1234567 becomes
    // 1234,567 and then 1,234,567. Three digits or fewer get no comma.
    for (std::size_t at = text.size(); at > 3; at -= 3) text.insert(at - 3, ",");
    return text;
}

// The last line of standard error, without the program's name.
std::string lastLine(const Outcome& o) {
    std::string text = o.errors;
    // Without this the search below would find the final newline and return nothing after it.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // With no newline left, rfind gives npos, and adding 1 wraps to 0, so the whole text is kept.
    text = text.substr(text.rfind('\n') + 1);
    const std::string name = "brenk-report: ";
    // A line lacking the program's name comes back in parentheses, so it fails the comparison and
    // still shows what was written.
    return text.rfind(name, 0) == 0 ? text.substr(name.size()) : "(" + text + ")";
}

// Runs the real program once per case and compares its exit status and the last line of its
// standard error.
TEST(ClosingLine, SaysWhereTheReportWent) {
    // 20 students: two pages, the report's bytes worked out from the layout.
    const std::string bytes = withThousandsOf(report(20, 20).size());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        // An empty score file still ends with 0; a break at the prompt, a missing printer and a
        // failing printer end with 3.
        int status;
        std::string line;
        // Sets up extra files, such as a printer file that already has contents; most cases leave
        // it empty.
        std::function<void(const Workspace&)> prepare = {};
    };
    // clang-format off
    const Case cases[] = {
        {"a new printer file", {}, kTypedName, 0, "2 pages (20 students): " + bytes + " bytes to LPT1.PRN"},
        {"a printer file that held a report", {"--printer", "old.prn"}, kTypedName, 0,
         "2 pages (20 students): appended " + bytes + " bytes to old.prn (it held 4 bytes before)",
         [](const Workspace& w) { writeAll(w / "old.prn", "OLD\n"); }},
        {"a printer command", {"--printer", "|cat > cmd.prn"}, kTypedName, 0,
         "2 pages (20 students): " + bytes + " bytes into the command 'cat > cmd.prn'"},
        {"standard output", {"--printer", "-"}, kTypedName, 0,
         "2 pages (20 students): " + bytes + " bytes to standard output"},
        {"a PDF", {"--printer", "pdf:r.pdf"}, kTypedName, 0, "2 pages (20 students) to r.pdf"},
        {"a PDF on standard output", {"--printer", "pdf:-"}, kTypedName, 0,
         "2 pages (20 students) to standard output"},
        {"new text", {"--printer", "text:r.txt"}, kTypedName, 0, "2 pages (20 students) to r.txt"},
        {"text added to", {"--printer", "text:old.txt"}, kTypedName, 0,
         "2 pages (20 students) appended to old.txt (it held 4 bytes before)",
         [](const Workspace& w) { writeAll(w / "old.txt", "OLD\n"); }},
        {"one student", {}, "ONE.DAT\r", 0,
         "1 page (1 student): " + withThousandsOf(report(1, 1).size()) + " bytes to LPT1.PRN",
         [](const Workspace& w) { writeAll(w / "ONE.DAT", scoreFile(1)); }},
        {"an empty score file", {}, "EMPTY.DAT\r", 0, "nothing was printed to LPT1.PRN",
         [](const Workspace& w) { writeAll(w / "EMPTY.DAT", ""); }},
        {"a break at the prompt", {"--printer", "pdf:r.pdf"}, "\x03", 3, "nothing was printed to r.pdf"},
        {"no printer", {"--printer", "none"}, kTypedName, 3,
         "nothing was printed: the machine has no printer (--printer none)"},
        {"a printer that fails", {"--printer", "/dev/full"}, kTypedName, 3,
         "the report as far as the run went: 0 bytes to /dev/full"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because several expect LPT1.PRN not to exist yet; a leftover
        // report would change the line.
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(20));
        // Calling an empty std::function would throw, so cases without a preparation are passed
        // over.
        if (c.prepare) c.prepare(w);
        std::vector<std::string> args = c.args;
        args.emplace_back("--verbose");
        const Outcome o = w.run(args, c.keys);
        // A hung run ends the whole test, leaving the remaining cases unrun, whereas the EXPECT
        // checks below let the loop go on.
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == c.status) << o.exitStatus << "\n" << o.errors;
        EXPECT_EQ(lastLine(o), c.line) << o.errors;
    }
}

// A page printer whose file failed says what was delivered: no file (a PDF is not renamed into
// place; a text file the run made is removed, and one that was there holds what it held), or
// the sheets that reached a device whole before it failed.
TEST(ClosingLine, AFailedPagePrinterSaysWhatWasDelivered) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    const std::string tooLarge = ": File too large";
    // clang-format off
    const Case cases[] = {
        {"a PDF", {"--printer", "pdf:8A.pdf"}, "no file written: 8A.pdf" + tooLarge},
        {"a PDF over an older one", {"--printer", "pdf:old.pdf"}, "no file written: old.pdf" + tooLarge},
        {"new text", {"--printer", "text:big.txt"}, "no file written: big.txt" + tooLarge},
        {"new text through a link", {"--printer", "text:link.txt"}, "no file written: link.txt" + tooLarge},
        {"text added to", {"--printer", "text:old.txt"},
         "nothing appended to old.txt, which holds what it held before: old.txt" + tooLarge},
        {"a full device", {"--printer", "pdf:/dev/full"},
         "0 pages reached /dev/full before it failed: /dev/full: No space left on device"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(2000));
        writeAll(w / "old.pdf", "%PDF-1.4\n%old\n");
        writeAll(w / "old.txt", "OLD\n");
        fs::create_symlink("made.txt", w / "link.txt");  // a link to a file not made yet
        std::vector<std::string> args = c.args;
        args.emplace_back("--verbose");
        // A file size limit of 16 KiB: the disk is full for every file of the run.
        const Outcome o = w.run(args, kTypedName, [] {
            const rlimit small{rlim_t{16} * 1024, rlim_t{16} * 1024};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 3) << o.exitStatus << "\n" << o.errors;
        EXPECT_EQ(lastLine(o), c.line) << o.errors;
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(w.dir())) {
            const std::string name = e.path().filename().string();
            if (name != "SCORES.DAT" && name != "keys.in" && name != "stdout.txt" &&
                name != "stderr.txt" && name != "screen.txt" && name != "old.pdf" &&
                name != "old.txt" && name != "link.txt")
                files.push_back(name);
        }
        EXPECT_EQ(files, std::vector<std::string>{}) << "left behind";
        EXPECT_EQ(readAll(w / "old.pdf"), "%PDF-1.4\n%old\n");
        EXPECT_EQ(readAll(w / "old.txt"), "OLD\n");
        EXPECT_TRUE(fs::is_symlink(w / "link.txt"));
    }
}

// Without --verbose, standard error that is no terminal gets no closing line.
TEST(ClosingLine, OnlyWhenAskedForOffATerminal) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(3));
    const Outcome o = w.run({"--printer", "pdf:r.pdf"}, kTypedName);
    EXPECT_TRUE(o.exited && o.exitStatus == 0);
    // The comparison is with the whole of standard error, so any other message would fail it too.
    EXPECT_EQ(o.errors, "");
}

}  // namespace
