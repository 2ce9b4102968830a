// What the real program checks before the title screen: a score file named on the command line,
// which then runs as the name typed at the prompt, and the printer ports. A refusal is status 2
// and one line on standard error, and makes, empties or adds to no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "support/real_run.hpp"
#include "support/utf16.hpp"

namespace {

using namespace brenk::test;
namespace fs = std::filesystem;

std::string inWorkspace(std::string text, const Workspace& w) {
    for (auto at = text.find("WORK"); at != std::string::npos; at = text.find("WORK", at))
        text.replace(at, 4, w.dir().string()), at += w.dir().string().size();
    return text;
}

// The workspace's files (names, sizes and contents) but the run's own standard streams and keys.
std::vector<std::string> filesOf(const Workspace& w) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(w.dir())) {
        const std::string name = fs::relative(e.path(), w.dir()).string();
        if (name == "keys.in" || name == "stdout.txt" || name == "stderr.txt") continue;
        std::string entry = name;
        if (e.is_regular_file()) entry += " " + readAll(e.path());
        files.push_back(entry);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Standard output on a terminal of its own, in the child before the program starts.
void standardOutputOnATerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(125);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::dup2(terminal, STDOUT_FILENO) < 0) ::_exit(125);
}

// The score file named on the command line runs as the name typed at the prompt and Enter: the
// same printer bytes, the same screen, and the keys of standard input after them.
TEST(ScoreFileArgument, RunsAsTheNameTypedAtThePrompt) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(20));
    const Outcome typed = w.run({"--printer", (w / "TYPED.PRN").string()}, "SCORES.DAT\r");
    const Outcome given = w.run({"--printer", (w / "GIVEN.PRN").string(), "SCORES.DAT"}, "");
    ASSERT_FALSE(typed.hung || given.hung);
    EXPECT_TRUE(typed.exited && typed.exitStatus == 0) << typed.errors;
    EXPECT_TRUE(given.exited && given.exitStatus == 0) << given.errors;
    EXPECT_EQ(given.errors, "");
    EXPECT_EQ(readAll(w / "GIVEN.PRN"), readAll(w / "TYPED.PRN"));
    EXPECT_EQ(readAll(w / "GIVEN.PRN"), report(20, 20));
    EXPECT_EQ(given.screen, typed.screen);
    EXPECT_EQ(given.screen[12], "Enter name of Score file to print? SCORES.DAT");
    EXPECT_EQ(given.screen[13], "REPORT FINISHED");

    // Typed first: the keys of standard input come after the name and Enter, and are not read.
    const Outcome first =
        w.run({"--printer", (w / "FIRST.PRN").string(), "scores.dat"}, "OTHER.DAT\r");
    EXPECT_TRUE(first.exited && first.exitStatus == 0) << first.errors;
    EXPECT_EQ(first.screen[12], "Enter name of Score file to print? scores.dat");
    EXPECT_EQ(readAll(w / "FIRST.PRN"), report(20, 20));
    EXPECT_FALSE(fs::exists(w / "OTHER.DAT"));
}

TEST(ScoreFileArgument, ARefusalIsOneLineAndMakesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // WORK stands for the workspace
        std::string line;               // the whole of standard error, without the program's name
        std::function<void(const Workspace&)> prepare = {};
    };
    // clang-format off
    const Case cases[] = {
        {"a missing file", {"SCORSE.DAT"},
         "WORK/SCORSE.DAT: no such score file; the score files in WORK are CLASS.DAT and SCORES.DAT; did you mean SCORES.DAT?"},
        {"a missing file in no directory of score files", {"--drive", "A=WORK/empty", "A:SCORES.DAT"},
         "WORK/empty/SCORES.DAT: no such score file; WORK/empty holds no score file"},
        {"a name read as 8.3", {"CLASSDATA"},
         "WORK/CLASSDAT.A: no such score file (at the prompt \"CLASSDATA\" names the file CLASSDAT.A); the score files in WORK are CLASS.DAT and SCORES.DAT"},
        {"a name too long", {"CLASS2026.DAT"}, "\"CLASS2026.DAT\": at most 8 characters before the dot and 3 after"},
        {"a control character", {"A\tB.DAT"}, "\"A\\tB.DAT\": a file name cannot hold a control character"},
        {"the Del key's character", {"A\x7F" "B.DAT"}, "\"A\\x7fB.DAT\": the character 127 is the Del key at the prompt and cannot be typed"},
        {"a comma", {"A,B.DAT"}, "\"A,B.DAT\": at the prompt a comma ends the name and the line is asked for again, so a score file's name holds no comma"},
        {"an empty name", {""}, "the score file's name is empty: name a score file, such as SCORES.DAT"},
        {"a device", {"lpt1:"}, "\"lpt1:\" names the device LPT1, not a score file"},
        {"an unmapped drive", {"B:SCORES.DAT"}, "\"B:SCORES.DAT\": drive B: is not mapped to a directory (map it with --drive B=DIR)"},
        {"a path into the working directory", {"WORK/SCORES.DAT"},
         "\"WORK/SCORES.DAT\": a score file is named as at the prompt, without a directory (a file of the working directory, or L:NAME on a drive letter L mapped with --drive L=DIR): did you mean SCORES.DAT?"},
        {"a path elsewhere", {"WORK/empty/A.DAT"},
         "\"WORK/empty/A.DAT\": a score file is named as at the prompt, without a directory (a file of the working directory, or L:NAME on a drive letter L mapped with --drive L=DIR): did you mean --drive A=WORK/empty A:A.DAT?"},
        {"a path on a mapped drive", {"--drive", "C=WORK/empty", "WORK/empty/A.DAT"},
         "\"WORK/empty/A.DAT\": a score file is named as at the prompt, without a directory (a file of the working directory, or L:NAME on a drive letter L mapped with --drive L=DIR): did you mean C:A.DAT? (drive C: is WORK/empty)"},
        {"a directory", {"EMPTY"}, "WORK/EMPTY is no plain file"},
        {"a link out of the drive", {"PASSWD"}, "WORK/PASSWD is a symbolic link that leads out of WORK, which is not followed"},
        {"the raw printer's file", {"--printer", "SCORES.DAT", "SCORES.DAT"},
         "WORK/SCORES.DAT is the printer file of LPT1 (SCORES.DAT), which the report is printed to"},
        {"the default printer's file", {"LPT1.PRN"},
         "WORK/LPT1.PRN is the printer file of LPT1 (LPT1.PRN), which the report is printed to",
         [](const Workspace& w) { writeAll(w / "LPT1.PRN", scoreFile(1)); }},
        {"a page printer's file", {"--lpt2", "text:CLASS.DAT", "class.dat"},
         "WORK/CLASS.DAT is the printer file of LPT2 (CLASS.DAT), which the report is printed to"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(3));
        writeAll(w / "CLASS.DAT", scoreFile(2));
        writeAll(w / "NOTES.TXT", "not 80 bytes");
        fs::create_directory(w / "empty");
        fs::create_directory(w / "EMPTY");
        fs::create_symlink("/etc/passwd", w / "PASSWD");
        if (c.prepare) c.prepare(w);
        const std::vector<std::string> before = filesOf(w);
        std::vector<std::string> args{"--sound", "wav:tones.wav"};
        for (const std::string& a : c.args) args.push_back(inWorkspace(a, w));
        const Outcome o = w.run(args, "SCORES.DAT\r");
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.exitStatus;
        EXPECT_EQ(o.errors, "brenk-report: " + inWorkspace(c.line, w) + "\n");
        EXPECT_EQ(filesOf(w), before);  // no screen dump, no sound file, no printer file
    }
}

// The score files a refusal lists are those that look like score records by their content, not
// every file whose size is a multiple of 80 bytes: a log or a CSV of such a size is not named.
TEST(ScoreFileArgument, TheScoreFilesListedAreRecordsByTheirContent) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(3));
    std::string blanks;  // 80-byte records of blanks and digits only
    for (int i = 0; i < 4; ++i) blanks += std::string(56, ' ') + std::string(24, '1');
    writeAll(w / "BLANKS.DAT", blanks);
    std::string log;
    for (int i = 0; i < 10; ++i)
        log += std::string(79, static_cast<char>('a' + i)) + "\n";  // 800 bytes
    writeAll(w / "package.log", log);
    writeAll(w / "class.csv", "Name,Test\n" + std::string(146, 'A') + ",85\n");  // 160 bytes
    ASSERT_EQ(fs::file_size(w / "class.csv"), 160u);
    const Outcome o = w.run({"SCORSE.DAT"}, "");
    EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.exitStatus;
    EXPECT_EQ(o.errors, "brenk-report: " + (w / "SCORSE.DAT").string() +
                            ": no such score file; the score files in " + w.dir().string() +
                            " are BLANKS.DAT and SCORES.DAT; did you mean SCORES.DAT?\n");
}

// A file the user may not read is refused with the system's reason.
TEST(ScoreFileArgument, AnUnreadableFileIsRefused) {
    Workspace w(TempPlace::ReachableByAll);
    writeAll(w / "SCORES.DAT", scoreFile(3));
    ::chmod((w / "SCORES.DAT").c_str(), 0);
    const AsNobody nobody(w);
    const Outcome o = w.run({"SCORES.DAT"}, "", nobody.inChild());
    EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.errors;
    EXPECT_EQ(o.errors, "brenk-report: " + (w / "SCORES.DAT").string() + ": Permission denied\n");
    EXPECT_FALSE(fs::exists(w / "LPT1.PRN"));
}

// A spreadsheet saved as text prints its text as names and scores: named on the command line it
// is refused at start-up with the import that makes a score file of it, and that import works.
// A score file is never refused for one, whatever its bytes, nor is an earlier report's
// printer output.
TEST(ScoreFileArgument, ASpreadsheetIsRefusedWithTheImportToType) {
    const std::string csv = readAll(fs::path(BRENK_SOURCE_DIR) / "samples/class.csv");
    struct Case {
        const char* what;
        std::vector<std::string> args;  // WORK stands for the workspace
        std::string line;
        std::function<void(const Workspace&)> prepare;
    };
    // clang-format off
    const Case cases[] = {
        {"a CSV", {"CLASS9B.CSV"},
         "CLASS9B.CSV looks like a spreadsheet saved as CSV: make a score file with brenk-scores import CLASS9B.CSV CLASS9B.DAT",
         [&](const Workspace& w) { writeAll(w / "CLASS9B.CSV", csv); }},
        {"named in another case: the file's own name", {"CLASS9B.CSV"},
         "class9b.csv looks like a spreadsheet saved as CSV: make a score file with brenk-scores import class9b.csv class9b.DAT",
         [&](const Workspace& w) { writeAll(w / "class9b.csv", csv); }},
        {"a CSV with a score file's name", {"CLASS.DAT"},
         "CLASS.DAT looks like a spreadsheet saved as CSV: make a score file with brenk-scores import CLASS.DAT CLASS1.DAT",
         [&](const Workspace& w) { writeAll(w / "CLASS.DAT", csv); }},
        {"Unicode text on a drive letter", {"--drive", "T=WORK/terms", "T:9B.TXT"},
         "WORK/terms/9B.TXT looks like a spreadsheet saved as Unicode text (UTF-16): make a score file with brenk-scores import WORK/terms/9B.TXT WORK/terms/9B.DAT",
         [](const Workspace& w) {
             fs::create_directory(w / "terms");
             writeAll(w / "terms/9B.TXT",
                      utf16le(u"Name\tDetail 1\tDetail 2\tDetail 3\tTest 1\r\n"
                              u"BAKER, ANN\tALPHA\tBRAVO\tCHARLIE\t85\r\n"));
         }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        c.prepare(w);
        const std::vector<std::string> before = filesOf(w);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(inWorkspace(a, w));
        const Outcome o = w.run(args, "SCORES.DAT\r");
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.exitStatus;
        const std::string line = inWorkspace(c.line, w);
        EXPECT_EQ(o.errors, "brenk-report: " + line + "\n");
        EXPECT_EQ(filesOf(w), before);
        // What it says to type makes a score file, which the report then prints.
        const std::string import = line.substr(line.find("brenk-scores import ") + 12);
        const std::string command =
            "cd '" + w.dir().string() + "' && '" BRENK_SCORES "'" + import + " 2> /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<std::string> made = args;
        const fs::path madeFile = import.substr(import.rfind(' ') + 1);
        made.back() = (args.size() == 1 ? "" : "T:") + madeFile.filename().string();
        const Outcome printed = w.run(made, "");
        EXPECT_TRUE(printed.exited && printed.exitStatus == 0) << printed.errors;
        EXPECT_EQ(printed.screen[13], "REPORT FINISHED");
    }

    // Never refused: a score file whose every byte is printable (commas in its names, line
    // ends in its scores), and an earlier report's printer output.
    Workspace w;
    std::string printable;
    for (int i = 0; i < 20; ++i) {
        std::string r = "SMITH, JOHN " + std::to_string(i);
        r.resize(56, ' ');
        for (int s = 0; s < 10; ++s) r += s == 3 ? "\n," : "12";
        printable += r + "9999";
    }
    writeAll(w / "PRINT.DAT", printable);
    writeAll(w / "SCORES.DAT", scoreFile(20));
    writeAll(w / "OLD.PRN", report(20, 20));
    for (const char* name : {"PRINT.DAT", "OLD.PRN"}) {
        SCOPED_TRACE(name);
        const Outcome o = w.run({"--printer", (w / "OUT.PRN").string(), name}, "");
        EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
        EXPECT_EQ(o.errors, "");
        EXPECT_EQ(o.screen[13], "REPORT FINISHED");
    }
}

// Typed at the prompt, a spreadsheet runs as any file does, and the same line follows the run.
TEST(ScoreFileArgument, ASpreadsheetTypedAtThePromptRunsAndIsNamedAfterTheRun) {
    Workspace w;
    const std::string csv = readAll(fs::path(BRENK_SOURCE_DIR) / "samples/class.csv");
    writeAll(w / "CLASS9B.CSV", csv);
    const Outcome o = w.run({"--printer", (w / "OUT.PRN").string()}, "CLASS9B.CSV\r");
    EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    EXPECT_EQ(o.screen[13], "REPORT FINISHED");
    EXPECT_EQ(o.errors,
              "brenk-report: CLASS9B.CSV looks like a spreadsheet saved as CSV: make a score file "
              "with brenk-scores import CLASS9B.CSV CLASS9B.DAT\n");
    // The design's run: each 80 bytes of the text a student, the count rounded half up.
    const std::string printed = readAll(w / "OUT.PRN");
    const std::size_t students = (csv.size() + 40) / 80;
    EXPECT_EQ(static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\x8C')),
              (students + 16) / 17);
    EXPECT_EQ(printed.substr(0, pageHeader().size() + 30), pageHeader() + csv.substr(0, 30));
}

// A raw printer that would spoil or make a PDF, standard output on the display's terminal or for
// two writers, and a page printer that cannot start: refused before anything is made.
TEST(PrinterPorts, ARefusalAtStartUpMakesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
        bool stdoutTerminal = false;
    };
    // clang-format off
    const Case cases[] = {
        {"a raw file named .pdf", {"--printer", "new.pdf"},
         "printer LPT1: new.pdf would get the printer's raw bytes, not a PDF document: did you mean pdf:new.pdf? (file:new.pdf takes the raw bytes all the same)"},
        {"in capitals", {"--lpt2", "NEW.PDF"},
         "printer LPT2: NEW.PDF would get the printer's raw bytes, not a PDF document: did you mean pdf:NEW.PDF? (file:NEW.PDF takes the raw bytes all the same)"},
        {"a PDF of another name", {"--printer", "old.prn"},
         "printer LPT1: old.prn is a PDF document, which raw printer bytes appended to it would spoil: did you mean pdf:old.prn? (file:old.prn appends them all the same)"},
        {"standard output on the terminal", {"--printer", "-"},
         "printer LPT1: standard output is the terminal the display is drawn on; send it to a file or a pipe (brenk-report --printer - > report.prn), or name a file", true},
        {"pages there too", {"--printer", "pdf:-"},
         "printer LPT1: standard output is the terminal the display is drawn on; send it to a file or a pipe (brenk-report --printer - > report.prn), or name a file", true},
        {"two writers", {"--printer", "-", "--lpt3", "text:-"},
         "printer LPT1 and printer LPT3 cannot both write to standard output"},
        {"the bell there", {"--printer", "-", "--sound", "bell"},
         "--sound bell rings the terminal's bell on standard output, where printer LPT1 writes: choose --sound none or --sound wav:PATH"},
        {"a page printer's directory missing", {"--printer", "pdf:nodir/r.pdf", "--sound", "wav:tones.wav"},
         "printer LPT1: the directory nodir does not exist"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(3));
        writeAll(w / "old.prn", "%PDF-1.4\n%fake\n");
        const std::vector<std::string> before = filesOf(w);
        const Outcome o =
            w.run(c.args, "SCORES.DAT\r",
                  c.stdoutTerminal ? standardOutputOnATerminal : std::function<void()>{});
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.exitStatus;
        EXPECT_EQ(o.errors, "brenk-report: " + c.line + "\n");
        EXPECT_EQ(filesOf(w), before);
    }
}

// Given as file:PATH, a name of any form is a raw file; "-" is standard output, for the raw
// bytes and for the pages.
TEST(PrinterPorts, TheExplicitRawFormAndStandardOutput) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(20));
    writeAll(w / "old.prn", "%PDF-1.4\n");
    const std::string report20 = report(20, 20);
    for (const char* printerSpec : {"file:new.pdf", "FILE:old.prn", "file:pdf:odd", "file:-"}) {
        SCOPED_TRACE(printerSpec);
        const Outcome o = w.run({"--printer", printerSpec}, kTypedName);
        EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    }
    EXPECT_EQ(readAll(w / "new.pdf"), report20);
    EXPECT_EQ(readAll(w / "old.prn"), "%PDF-1.4\n" + report20);
    EXPECT_EQ(readAll(w / "pdf:odd"), report20);
    EXPECT_EQ(readAll(w / "-"), report20);

    const Outcome raw = w.run({"--printer", "-"}, kTypedName);
    EXPECT_TRUE(raw.exited && raw.exitStatus == 0) << raw.errors;
    EXPECT_EQ(readAll(w / "stdout.txt"), report20);
    EXPECT_FALSE(fs::exists(w / "LPT1.PRN"));

    const Outcome text = w.run({"--printer", "text:-"}, kTypedName);
    EXPECT_TRUE(text.exited && text.exitStatus == 0) << text.errors;
    const std::string sheets = readAll(w / "stdout.txt");
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), '\f'), 1);  // two sheets
    EXPECT_EQ(sheets.rfind("BRENK STUDENT REPORT"), sheets.find('\f') + 1 + 29);

    const Outcome pdf = w.run({"--printer", "pdf:-"}, kTypedName);
    EXPECT_TRUE(pdf.exited && pdf.exitStatus == 0) << pdf.errors;
    EXPECT_EQ(readAll(w / "stdout.txt").rfind("%PDF-", 0), 0u);
    fs::rename(w / "stdout.txt", w / "out.pdf");
    const std::string info = "pdfinfo '" + (w / "out.pdf").string() + "' | grep -q '^Pages: *2$'";
    EXPECT_EQ(std::system(info.c_str()), 0);
}

}  // namespace

// ------------------------------------------------------------ what an output may write over

// A file the run would replace or add to is looked at first: a score file, a spreadsheet or a
// document of another kind is refused in one line that says what it looks like and what to
// type instead, and two outputs of one run never share a file. Nothing is made or touched.
TEST(Outputs, AFileOfAnotherKindOrAnotherOutputsIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    const std::string scores = " holds score records (a class's marks), which ";
    const std::string spreadsheet = " looks like a spreadsheet saved as CSV, which ";
    const std::string shared =
        ": two outputs of one run cannot share a file; name another for one of them";
    // clang-format off
    const Case cases[] = {
        {"a PDF over a score file", {"--printer", "pdf:11C.DAT"},
         "printer LPT1: 11C.DAT" + scores + "the PDF would replace: name another file, such as pdf:11C.pdf (--force replaces it all the same)"},
        {"raw bytes onto a score file", {"--printer", "11C.DAT"},
         "printer LPT1: 11C.DAT" + scores + "the printer's bytes appended to it would spoil: name another file, such as 11C.PRN (file:11C.DAT or --force appends them all the same)"},
        {"text onto a score file", {"--printer", "text:11C.DAT"},
         "printer LPT1: 11C.DAT" + scores + "the report's text appended to it would spoil: name another file, such as text:11C.txt (--force appends it all the same)"},
        {"a PDF over a spreadsheet", {"--lpt2", "pdf:CLASS9B.CSV"},
         "printer LPT2: CLASS9B.CSV" + spreadsheet + "the PDF would replace: name another file, such as pdf:CLASS9B.pdf (--force replaces it all the same)"},
        {"raw bytes onto a spreadsheet", {"--printer", "CLASS9B.CSV"},
         "printer LPT1: CLASS9B.CSV" + spreadsheet + "the printer's bytes appended to it would spoil: name another file, such as CLASS9B.PRN (file:CLASS9B.CSV or --force appends them all the same)"},
        {"a PDF over printer output", {"--printer", "pdf:LPT1.PRN"},
         "printer LPT1: LPT1.PRN holds printer output, which the PDF would replace: name another file, such as pdf:LPT1.pdf (--force replaces it all the same)"},
        {"a PDF over an office document", {"--printer", "pdf:marks.xlsx"},
         "printer LPT1: marks.xlsx looks like a spreadsheet or another office document (an archive), which the PDF would replace: name another file, such as pdf:marks.pdf (--force replaces it all the same)"},
        {"text onto a PDF", {"--printer", "text:report.pdf"},
         "printer LPT1: report.pdf is a PDF document, which the report's text appended to it would spoil: name another file, such as text:report.txt (--force appends it all the same)"},
        // The name suggested is one that is free, and one that is there is said to be.
        {"a PDF over text beside a PDF", {"--printer", "pdf:summary.txt"},
         "printer LPT1: summary.txt holds text, which the PDF would replace: name another file (summary.pdf exists too), such as pdf:summary-2.pdf (--force replaces it all the same)"},
        {"a PDF over text of a PDF's name", {"--printer", "pdf:notes.pdf"},
         "printer LPT1: notes.pdf holds text, which the PDF would replace: name another file, such as pdf:notes-2.pdf (--force replaces it all the same)"},
        {"a PDF over an image", {"--printer", "pdf:chart.png"},
         "printer LPT1: chart.png is a PNG image, which the PDF would replace: name another file, such as pdf:chart.pdf (--force replaces it all the same)"},
        {"the screen dump over a score file", {"--screen-dump", "11C.DAT"},
         "the screen dump: 11C.DAT" + scores + "the screen dump would replace: name another file, such as 11C.txt (--force replaces it all the same)"},
        {"the sound over a spreadsheet", {"--sound", "wav:CLASS9B.CSV"},
         "the sound file: CLASS9B.CSV" + spreadsheet + "the sound would replace: name another file, such as wav:CLASS9B.wav (--force replaces it all the same)"},
        {"raw bytes into a .txt name", {"--printer", "report.txt"},
         "printer LPT1: report.txt would get the printer's raw bytes (code page 437), not text: did you mean text:report.txt? (file:report.txt takes the raw bytes all the same)"},
        {"the screen dump on the printer file", {"--printer", "r.prn", "--screen-dump", "r.prn"},
         "printer LPT1 and the screen dump name the same file, r.prn" + shared},
        {"the sound on the default printer file", {"--screen-dump", "LPT1.PRN"},
         "printer LPT1 and the screen dump name the same file, LPT1.PRN" + shared},
        {"two spellings of a new file", {"--printer", "text:new.txt", "--lpt3", "pdf:./new.txt"},
         "printer LPT1 and printer LPT3 name the same file, ./new.txt" + shared},
        {"a PDF and the sound", {"--printer", "pdf:out", "--sound", "wav:WORK/out"},
         "printer LPT1 and the sound file name the same file, WORK/out" + shared},
        {"standard output and the file it is", {"--printer", "-", "--screen-dump", "WORK/stdout.txt"},
         "printer LPT1 and the screen dump name the same file, WORK/stdout.txt" + shared},
        // --force writes over a file of another kind, never over the score file the run reads.
        {"the screen dump on the score file named", {"--force", "--screen-dump", "11C.DAT", "11C.DAT"},
         "the screen dump: 11C.DAT is the score file the run reads, which it never writes: name another file"},
        {"the sound on the score file through a link", {"--force", "--sound", "wav:marks.lnk", "11C.DAT"},
         "the sound file: marks.lnk is the score file the run reads, which it never writes: name another file"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(3));
        writeAll(w / "11C.DAT", scoreFile(40));
        writeAll(w / "CLASS9B.CSV",
                 "Name;Detail 1;Detail 2;Detail 3;0;1;2;3;4;5;6;7;8;9\n"
                 "BAKER, ANN;ALPHA;BRAVO;CHARLIE;85;92;7;100;0;64;78;99;50;3\n");
        writeAll(w / "LPT1.PRN", report(20, 20));
        writeAll(w / "marks.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8));
        writeAll(w / "report.pdf", "%PDF-1.4\n%fake\n");
        writeAll(w / "summary.txt", "NOTES FOR THE SUMMARY\n");
        writeAll(w / "summary.pdf", "%PDF-1.4\n%fake\n");
        writeAll(w / "notes.pdf", "NOTES\n");
        writeAll(w / "chart.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
        fs::create_symlink("11C.DAT", w / "marks.lnk");
        const std::vector<std::string> before = filesOf(w);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(inWorkspace(a, w));
        const Outcome o = w.run(args, kTypedName);
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.exitStatus;
        EXPECT_EQ(o.errors, "brenk-report: " + inWorkspace(c.line, w) + "\n");
        EXPECT_EQ(filesOf(w), before);
    }
}

// What keeps working: a file of the output's own kind (the same report.pdf again, the printer
// file of earlier runs, the text file of earlier sheets, an old screen dump), a device that
// takes any number of outputs, and the forms that insist (file:PATH, --force).
TEST(Outputs, OwnKindsDevicesAndInsistingFormsAreWritten) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(3));
    const std::string marks = scoreFile(40);
    writeAll(w / "11C.DAT", marks);
    writeAll(w / "CLASS9B.CSV", "Name,A,B\nBAKER,85,92\nCLIVE,71,68\n");
    const std::vector<std::vector<std::string>> runs = {
        {"--printer", "pdf:report.pdf", "--screen-dump", "screen.txt", "--sound", "wav:t.wav"},
        {"--printer", "pdf:report.pdf", "--screen-dump", "screen.txt", "--sound", "wav:t.wav"},
        {"--printer", "text:r.txt"},
        {"--printer", "text:r.txt"},
        {"--verbose"},  // the default printer file, LPT1.PRN
        {"--verbose"},
        {"--printer", "/dev/null", "--screen-dump", "/dev/null", "--sound", "wav:/dev/null"},
        {"--printer", "file:11C.DAT"},
        {"--printer", "pdf:CLASS9B.CSV", "--force"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.back());
        const Outcome o = w.run(args, kTypedName);
        EXPECT_TRUE(o.exited && o.exitStatus == 0) << o.errors;
    }
    EXPECT_EQ(readAll(w / "report.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(readAll(w / "LPT1.PRN"), report(3, 3) + report(3, 3));
    const std::string sheets = readAll(w / "r.txt");
    EXPECT_EQ(std::count(sheets.begin(), sheets.end(), '\f'), 1);  // one sheet a run
    EXPECT_EQ(readAll(w / "11C.DAT"), marks + report(3, 3));
    EXPECT_EQ(readAll(w / "CLASS9B.CSV").rfind("%PDF-", 0), 0u);
}

// A path holding a newline or another control character, or bytes that are not UTF-8, is shown
// quoted with escapes: a refusal stays one line of UTF-8.
TEST(Outputs, AnOddPathIsShownQuotedOnOneLine) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    // clang-format off
    const Case cases[] = {
        {"a newline in a missing directory", {"--printer", "pdf:no\ndir/r.pdf"},
         "printer LPT1: the directory \"no\\ndir\" does not exist"},
        {"a newline in a raw .pdf", {"--printer", "a\nb.pdf"},
         "printer LPT1: \"a\\nb.pdf\" would get the printer's raw bytes, not a PDF document: did you mean pdf:\"a\\nb.pdf\"? (file:\"a\\nb.pdf\" takes the raw bytes all the same)"},
        {"a tab in a score file's name", {"--printer", "pdf:c\tl.DAT"},
         "printer LPT1: \"c\\tl.DAT\" holds score records (a class's marks), which the PDF would replace: name another file, such as \"pdf:c\\tl.pdf\" (--force replaces it all the same)"},
        // Full-width letters take three bytes each: the 8.3 name ends inside the third letter,
        // and the extension is the next three bytes.
        {"a full-width name cut short", {"\xEF\xBC\xB3\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xB2\xEF\xBC\xA5\xEF\xBC\xB3"},
         "WORK/\xEF\xBC\xB3\xEF\xBC\xA3\\xef\\xbc.\\xaf\\xef\\xbc: no such score file"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        writeAll(w / "SCORES.DAT", scoreFile(3));
        writeAll(w / "c\tl.DAT", scoreFile(40));
        const Outcome o = w.run(c.args, kTypedName);
        ASSERT_FALSE(o.hung);
        EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.exitStatus;
        // One line, its start as designed (a long listing may follow a score file's line).
        EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
        EXPECT_EQ(o.errors.rfind("brenk-report: " + inWorkspace(c.line, w), 0), 0u) << o.errors;
        EXPECT_EQ(brenk::base::firstNonUtf8(o.errors), std::nullopt) << o.errors;
    }
}

// The tools' messages too stay lines of UTF-8: a newline or byte 127 in a path they name is
// written as an escape, in a refusal, a failure and the lines of an import's warnings.
TEST(Outputs, TheToolsShowAnOddPathOnOneLine) {
    Workspace w;
    writeAll(w / "CLASS.CSV", "Name,D1,D2,D3,T1\nBAKER ANN,A,B,C,85\n");
    writeAll(w / "c\nl.csv", "Name,D1,D2,D3,T1,T2\nBAKER ANN,A,B,C,85,\n");
    const std::string scores = std::string("'") + BRENK_SCORES + "' ";
    struct Case {
        const char* what;
        std::string command;  // a path in it is in single quotes, newlines and all
        std::string errors;
    };
    // clang-format off
    const Case cases[] = {
        {"check of a missing file", scores + "check 'no\nfile'",
         "brenk-scores: no\\nfile: No such file or directory\n"},
        {"export of a missing file", scores + "export 'no\nfile' out.csv",
         "brenk-scores: no\\nfile: No such file or directory\n"},
        {"import of a missing file", scores + "import 'x\x7f.csv' S.DAT",
         "brenk-scores: x\\x7f.csv: No such file or directory\n"},
        {"an output the report cannot open", scores + "import CLASS.CSV 'A\nB.DAT'",
         "brenk-scores: A\\nB.DAT: the report cannot open this name: the name holds a control "
         "character, which the report's prompt cannot take (a name there is at most 8 "
         "characters, a dot and 3 more); use a name such as AB.DAT, or --any-name to write it "
         "anyway\n"},
        {"an import's warnings", scores + "import 'c\nl.csv' W.DAT",
         "c\\nl.csv:1:7: warning: the header names 2 scores (column E 'T1' to column F 'T2'): "
         "the report's other 8 scores are stored as 0 in every row\n"
         "c\\nl.csv:2:6: warning: column F 'T2': empty, stored as 0\n"
         "brenk-scores: W.DAT written: 2 warnings in c\\nl.csv\n"},
        {"an unknown command", scores + "'bad\ncmd'",
         "brenk-scores: unknown command \"bad\\ncmd\"\nTry 'brenk-scores --help'.\n"},
        {"brenk-printout", std::string("'") + BRENK_PRINTOUT + "' 'no\nfile'",
         "brenk-printout: no\\nfile: No such file or directory\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line =
            "cd '" + w.dir().string() + "' && " + c.command + " </dev/null >/dev/null 2>errors.txt";
        (void)std::system(line.c_str());
        EXPECT_EQ(readAll(w / "errors.txt"), c.errors);
    }
}

// A path that names a descriptor of the program (/dev/stdout with standard output a pipe) is
// written in place, for every output that replaces a file and for brenk-printout's: the bytes
// reach the pipe whole, with nothing on standard error, and /dev/stdout stays the link it is. A
// WAV, whose header holds its sizes, has them right in the pipe too, with a tone in it (the
// Up key at the prompt sounds the warning).
TEST(Outputs, ADescriptorPathIsWrittenInPlace) {
    Workspace w;
    writeAll(w / "SCORES.DAT", scoreFile(3));
    writeAll(w / "LPT1.PRN", report(3, 3));
    writeAll(w / "keys.txt", "\x1b[ASCORES.DAT\r");
    const std::string report = std::string("'") + BRENK_BINARY + "' --clock '" + kClock + "' ";
    struct Case {
        const char* what;
        std::string command;  // its standard output is a pipe into "cat > piped.out"
        std::string holds;
        const char* keys = "/dev/null";
    };
    const Case cases[] = {
        {"a PDF", report + "--printer pdf:/dev/stdout SCORES.DAT", "%PDF-"},
        {"a PDF through /dev/fd", report + "--printer pdf:/dev/fd/1 SCORES.DAT", "%PDF-"},
        {"the screen dump", report + "--printer r.prn --screen-dump /dev/stdout SCORES.DAT",
         "\xE2\x95\x94"},  // the title box's corner
        {"the sound", report + "--printer r.prn --sound wav:/dev/stdout SCORES.DAT", "RIFF"},
        {"the sound of a warning", report + "--printer r.prn --sound wav:/dev/stdout", "RIFF",
         "keys.txt"},
        {"brenk-printout", std::string("'") + BRENK_PRINTOUT + "' --pdf /dev/stdout LPT1.PRN",
         "%PDF-"},
    };
    // A 32-bit little-endian size of a WAV header.
    const auto sizeAt = [](const std::string& bytes, std::size_t at) {
        std::uint64_t n = 0;
        for (std::size_t i = 4; i-- > 0;) n = n * 256 + static_cast<unsigned char>(bytes[at + i]);
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "cd '" + w.dir().string() + "' && " + c.command + " <" + c.keys +
                                 " 2>errors.txt | cat > piped.out";
        ASSERT_EQ(std::system(line.c_str()), 0) << readAll(w / "errors.txt");
        const std::string piped = readAll(w / "piped.out");
        EXPECT_NE(piped.find(c.holds), std::string::npos) << readAll(w / "errors.txt");
        EXPECT_EQ(readAll(w / "errors.txt"), "");
        if (c.holds == "RIFF") {
            // The warning's tone is in the data: more than the header alone.
            ASSERT_GE(piped.size(), std::string_view(c.keys) == "keys.txt" ? 45u : 44u);
            EXPECT_EQ(sizeAt(piped, 4), piped.size() - 8);
            EXPECT_EQ(sizeAt(piped, 40), piped.size() - 44);
        }
        EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
        for (const auto& e : fs::directory_iterator(w.dir()))
            EXPECT_NE(e.path().filename().string().rfind('.', 0), 0u) << e.path();
    }
}

// In a sticky directory that everybody may write, a link that another user put there is never
// followed, by the outputs that replace a file and by those that append; and another user's
// file there, which this user may not rename over, is refused before the run.
TEST(Outputs, SharedDirectoriesKeepOtherUsersLinksAndFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs files of two users";
    Workspace w(TempPlace::ReachableByAll);
    writeAll(w / "SCORES.DAT", scoreFile(3));
    fs::create_directory(w / "shared");
    ::chmod((w / "shared").c_str(), 01777);
    writeAll(w / "private.txt", "root's own");
    ::chmod((w / "private.txt").c_str(), 0600);
    for (const char* name : {"report.pdf", "report.txt", "report.prn", "screen.txt"}) {
        fs::create_symlink(w / "private.txt", w / "shared" / name);
        ASSERT_EQ(::lchown((w / "shared" / name).c_str(), 65534, 65534), 0);
    }
    const std::string planted =
        " is a symbolic link that another user owns in the shared directory WORK/shared: it is "
        "not followed";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--printer", "pdf:WORK/shared/report.pdf"},
         "printer LPT1: WORK/shared/report.pdf" + planted},
        {{"--printer", "text:WORK/shared/report.txt"},
         "printer LPT1: WORK/shared/report.txt" + planted},
        {{"--printer", "WORK/shared/report.prn"}, "printer LPT1: WORK/shared/report.prn" + planted},
        {{"--screen-dump", "WORK/shared/screen.txt"},
         "the screen dump: WORK/shared/screen.txt" + planted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(inWorkspace(a, w));
        const Outcome o = w.run(args, kTypedName);
        EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.errors;
        EXPECT_EQ(o.errors, "brenk-report: " + inWorkspace(c.line, w) + "\n");
        EXPECT_EQ(readAll(w / "private.txt"), "root's own");
    }

    // Root's file in the shared directory, which nobody may write but not rename over.
    writeAll(w / "shared" / "class.pdf", "%PDF-1.4\n%root's\n");
    ::chmod((w / "shared" / "class.pdf").c_str(), 0666);
    const AsNobody nobody(w);
    const Outcome o = w.run({"--printer", "pdf:" + (w / "shared" / "class.pdf").string()},
                            kTypedName, nobody.inChild());
    EXPECT_TRUE(o.exited && o.exitStatus == 2) << o.errors;
    EXPECT_EQ(o.errors,
              "brenk-report: printer LPT1: " +
                  inWorkspace("WORK/shared/class.pdf belongs to another user in the shared "
                              "directory WORK/shared, where only its owner may replace it\n",
                              w));
    EXPECT_EQ(readAll(w / "shared" / "class.pdf"), "%PDF-1.4\n%root's\n");
}
