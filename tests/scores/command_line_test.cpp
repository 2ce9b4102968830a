// The real brenk-scores program: help and version, bad command lines, the error lines and exit
// statuses of import, OUT.DAT left untouched on every failure, --force, and export and check
// through files and standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scores/cli_fixture.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Result;

using CommandLine = test::ToolTest;

using test::kRow;

TEST_F(CommandLine, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        std::string begins;
    };
    // clang-format off
    const std::vector<Case> cases{
        {{"--help"}, "Usage: brenk-scores COMMAND [OPTIONS] FILES\n"},
        {{"import", "--help"}, "Usage: brenk-scores import [OPTIONS] IN.csv OUT.DAT\n"},
        {{"export", "--help"}, "Usage: brenk-scores export [OPTIONS] IN.DAT [OUT.csv]\n"},
        {{"check", "--help"}, "Usage: brenk-scores check IN.DAT\n"},
        {{"summary", "--help"}, "Usage: brenk-scores summary [OPTIONS] IN.DAT|IN.csv\n"},
        {{"--version"}, "brenk-scores 1.0.0\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out.substr(0, c.begins.size()), c.begins) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CommandLine, BadCommandLinesExitWith2AndSayWhy) {
    // A score file, which summary reads before it can tell an option is for a spreadsheet.
    dir_.write("S.DAT", test::record("A", "B", "C", "D", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const std::vector<Case> cases{
        {{"mix"}, "brenk-scores: unknown command \"mix\"\nTry 'brenk-scores --help'.\n"},
        {{"import", "in.csv"}, "brenk-scores import: import takes IN.csv and OUT.DAT\nTry 'brenk-scores import --help'.\n"},
        {{"import", "--quick", "a", "b"}, "brenk-scores import: unknown option --quick\nTry 'brenk-scores import --help'.\n"},
        {{"import", "--encoding", "no-such-set", "a", "b"}, "brenk-scores import: --encoding takes a character set iconv knows (utf-8, utf-16, windows-1250, windows-1252, iso-8859-15, mac, cp437, ...; iconv --list names them), not \"no-such-set\"\nTry 'brenk-scores import --help'.\n"},
        {{"export", "--encoding", "latin1", "a"}, "brenk-scores export: --encoding takes utf-8 or cp437, not \"latin1\"\nTry 'brenk-scores export --help'.\n"},
        {{"import", "--bom", "a", "b"}, "brenk-scores import: unknown option --bom\nTry 'brenk-scores import --help'.\n"},
        {{"summary", "--pdf", "a.pdf", "--png", "a.png", "S.DAT"}, "brenk-scores summary: summary draws one page: --pdf or --png\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--paper", "a3", "S.DAT"}, "brenk-scores summary: --paper is for the page (--pdf or --png)\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--pdf", "a.pdf", "--paper", "a6", "S.DAT"}, "brenk-scores summary: --paper a6: a6 (4.13 x 5.83 in) is too small for the summary's page, which takes at least 5 x 8 in\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--title", "8A", "S.DAT"}, "brenk-scores summary: --title is for the page (--pdf or --png)\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--truncate", "S.DAT"}, "brenk-scores summary: --truncate is for a spreadsheet (a name ending in .csv)\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--bom", "S.DAT"}, "brenk-scores summary: unknown option --bom\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--tests", "6", "class.CSV"}, "brenk-scores summary: --tests is for a score file; a spreadsheet's header names its tests\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--tests", "0", "S.DAT"}, "brenk-scores summary: --tests takes the number of tests, 1 to 10, not \"0\"\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--tests=11", "S.DAT"}, "brenk-scores summary: --tests takes the number of tests, 1 to 10, not \"11\"\nTry 'brenk-scores summary --help'.\n"},
        {{"summary", "--pdf", "a.pdf", "--title", "\xff", "S.DAT"}, "brenk-scores summary: --title takes a text in UTF-8\nTry 'brenk-scores summary --help'.\n"},
        {{"import", "--separator=|", "a", "b"}, "brenk-scores import: --separator takes , ; or tab, not \"|\"\nTry 'brenk-scores import --help'.\n"},
        {{"import", "a", "b", "--encoding"}, "brenk-scores import: --encoding needs a value\nTry 'brenk-scores import --help'.\n"},
        {{"export", "--truncate", "a"}, "brenk-scores export: unknown option --truncate\nTry 'brenk-scores export --help'.\n"},
        {{"check", "a", "b"}, "brenk-scores check: check takes one score file\nTry 'brenk-scores check --help'.\n"},
        {{"check", "--force", "a"}, "brenk-scores check: unknown option --force\nTry 'brenk-scores check --help'.\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    // A paper libpaper does not know: the papers that take the page are named, and none that
    // does not (a6 is too small).
    const Result unknown = run({"summary", "--png", "a.png", "--paper", "b52", "S.DAT"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("brenk-scores summary: --paper b52: no paper of that name is known "
                                "(the papers that take the summary: a4, letter, ",
                                0),
              0u)
        << unknown.err;
    EXPECT_EQ(unknown.err.find("a6"), std::string::npos) << unknown.err;
    EXPECT_EQ(names(), std::vector<std::string>{"S.DAT"});
    const Result none = run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Usage: brenk-scores"), std::string::npos);
}

TEST_F(CommandLine, ImportWritesTheScoreFile) {
    // This file has a heading row and the piped input below has none, yet both give the same 80
    // bytes: the heading is recognised and makes no record.
    write("class.csv", "Name,D1,D2,D3,S0,S1,S2,S3,S4,S5,S6,S7,S8,S9\r\n" + kRow);
    const Result r = run({"import", "class.csv", "SCORES.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_.read("SCORES.DAT"), test::record("BAKER, ANN", "ALPHA", "BRAVO", "CHARLIE",
                                                    {85, 92, 7, 100, 0, 64, 78, 99, 50, 3}));
    // run removes its own stdin, stdout and stderr files, so the listing would show a temporary
    // file that import left behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"SCORES.DAT", "class.csv"}));
    // From standard input too.
    const Result piped = run({"import", "-", "PIPED.DAT"}, kRow);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(dir_.read("PIPED.DAT"), dir_.read("SCORES.DAT"));
}

TEST_F(CommandLine, ImportErrorsLeaveOutDatAsItWas) {
    write("bad.csv", kRow + "A,B,C,D,85.5,0,0,0,0,0,0,0,0,0\r\n" + "\"X €\",B,C,D,1,2,3\r\n");
    // No file yet: none is made.
    Result r = run({"import", "bad.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "bad.csv:2:5: column E: \"85.5\" is not a whole number; scores are whole numbers "
              "from -32768 to 32767\n"
              "bad.csv:3:8: too few cells: 7, where a row holds 14 (A to N: name, 3 details, 10 "
              "scores)\n"
              "brenk-scores: OUT.DAT not written: 2 errors in bad.csv\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"bad.csv"}));

    // An existing file keeps its bytes and its time, even with --force.
    write("OUT.DAT", "old bytes");
    const std::int64_t before = mtime("OUT.DAT");
    r = run({"import", "--force", "bad.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(text("OUT.DAT"), "old bytes");
    EXPECT_EQ(mtime("OUT.DAT"), before);
    EXPECT_EQ(listing(), (std::vector<std::string>{"OUT.DAT", "bad.csv"}));

    // A missing input.
    r = run({"import", "missing.csv", "NEW.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: missing.csv: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir_ / "NEW.DAT"));
}

TEST_F(CommandLine, AnExistingOutputNeedsForce) {
    write("class.csv", kRow);
    // An earlier score file, and an earlier CSV: files of the command's own kind.
    const Bytes old = test::record("OLD PUPIL", "A", "B", "C", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    dir_.write("OUT.DAT", old);
    Result r = run({"import", "class.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: OUT.DAT exists (--force replaces it)\n");
    EXPECT_EQ(dir_.read("OUT.DAT"), old);

    r = run({"import", "--force", "class.csv", "OUT.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_.read("OUT.DAT").size(), 80u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"OUT.DAT", "class.csv"}));

    write("OUT.csv", "Name,Detail 1,Score 0\r\nOLD PUPIL,A,1\r\n");
    r = run({"export", "OUT.DAT", "OUT.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: OUT.csv exists (--force replaces it)\n");
    EXPECT_EQ(text("OUT.csv"), "Name,Detail 1,Score 0\r\nOLD PUPIL,A,1\r\n");
}

// Where a command would replace a file of another kind than it writes (a class's marks with a
// CSV or a page, a spreadsheet with a score file), the refusal says what the file looks like
// and names another file, instead of pointing to --force as for an earlier output of its own;
// nothing is written. --force replaces it all the same: the user insists.
TEST_F(CommandLine, AnExistingFileOfAnotherKindIsNamedForWhatItIs) {
    write("in.csv", kRow);
    Bytes marks;
    for (int i = 1; i <= 32; ++i)
        marks = test::concat({marks, test::record("PUPIL " + std::to_string(i), "GRADE 9", "ROOM 4",
                                                  "TERM 1", {i, 85, 99, 0, 64, 78, 99, 50, 3, 7})});
    dir_.write("IN.DAT", marks);
    struct Target {
        std::string name;
        std::string bytes;
        std::string words;  // what the refusal says it looks like
    };
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    const std::vector<Target> targets{
        {"S.DAT", std::string(marks.begin(), marks.end()), "holds score records (a class's marks)"},
        {"c.csv", "Name;Test 1\nBAKER;85\nCOLE;70\n", "looks like a spreadsheet saved as CSV"},
        {"marks.xlsx", std::string("PK\x03\x04\x14\0\0\0", 8),
         "looks like a spreadsheet or another office document (an archive)"},
        {"report.pdf", "%PDF-1.4\n%old\n", "is a PDF document"},
        {"chart.png", png, "is a PNG image"},
        {"notes.txt", "Dear parents,\nthe marks are in.\n", "holds text"},
    };
    struct Command {
        std::vector<std::string> args;  // the target's name goes where "T" is
        std::string written;            // "the CSV"
        std::string extension;
        std::string ownKind;  // the target of the command's own kind
    };
    const std::vector<Command> commands{
        {{"import", "--any-name", "in.csv", "T"}, "the score file", ".DAT", "S.DAT"},
        {{"export", "IN.DAT", "T"}, "the CSV", ".csv", "c.csv"},
        {{"summary", "--pdf", "T", "IN.DAT"}, "the PDF", ".pdf", "report.pdf"},
        {{"summary", "--png", "T", "IN.DAT"}, "the image", ".png", "chart.png"},
    };
    for (const Command& command : commands) {
        for (const Target& target : targets) {
            SCOPED_TRACE(command.args[0] + " " + command.written + " over " + target.name);
            write(target.name, target.bytes);
            std::vector<std::string> args = command.args;
            std::replace(args.begin(), args.end(), std::string("T"), target.name);
            const std::string stem = target.name.substr(0, target.name.rfind('.'));
            const std::string other = stem + command.extension == target.name
                                          ? stem + "-2" + command.extension
                                          : stem + command.extension;
            const Result r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err,
                      "brenk-scores: " +
                          (target.name == command.ownKind
                               ? target.name + " exists (--force replaces it)"
                               : target.name + " " + target.words + ", which " + command.written +
                                     " would replace: name another file, such as " + other +
                                     " (--force replaces it all the same)") +
                          "\n");
            EXPECT_EQ(text(target.name), target.bytes);
            args.insert(args.begin() + 1, "--force");
            const Result forced = run(args);
            EXPECT_EQ(forced.status, 0) << forced.err;
            EXPECT_NE(text(target.name), target.bytes);
        }
    }
}

TEST_F(CommandLine, ExportToAFileAndToStandardOutput) {
    // Byte 0x9A is Ü in code page 437 and comes out as UTF-8. The 45 bytes of Z fill the name
    // (30), detail 1 (10) and 5 bytes of detail 2; the 35 missing bytes read as zero, which leaves
    // detail 3 empty and the scores 0.
    dir_.write("S.DAT",
               test::concat({test::record("M\x9ALLER", "A", "B", "C", {1000}), Bytes(45, 'Z')}));
    const std::string csv =
        "Name,Detail 1,Detail 2,Detail 3,Score 0,Score 1,Score 2,Score 3,Score 4,Score 5,"
        "Score 6,Score 7,Score 8,Score 9\r\n"
        "MÜLLER,A,B,C,1000,0,0,0,0,0,0,0,0,0\r\n"
        "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ,ZZZZZZZZZZ,ZZZZZ,,0,0,0,0,0,0,0,0,0,0\r\n";
    // The note goes to standard error, so the CSV on standard output stays free of it, and the
    // status is still 0.
    const std::string note =
        "S.DAT: the file ends with a partial record of 45 bytes; exported as the report reads "
        "it, its missing 35 bytes as zero\n";
    Result r = run({"export", "S.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, csv);
    EXPECT_EQ(r.err, note);
    r = run({"export", "S.DAT", "S.csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text("S.csv"), csv);
    EXPECT_EQ(r.err, note);
}

TEST_F(CommandLine, TheSampleClassGoesThereAndBack) {
    const fs::path sample = fs::path(BRENK_SOURCE_DIR) / "samples" / "class.csv";
    ASSERT_EQ(run({"import", sample.string(), "CLASS.DAT"}).status, 0);
    ASSERT_EQ(run({"export", "CLASS.DAT", "back.csv"}).status, 0);
    ASSERT_EQ(run({"import", "back.csv", "BACK.DAT"}).status, 0);
    // The score files are compared rather than the CSV files, whose text may differ in quoting or
    // headings and still hold the same students.
    EXPECT_EQ(dir_.read("BACK.DAT"), dir_.read("CLASS.DAT"));
    EXPECT_EQ(dir_.read("CLASS.DAT").size(), 27u * 80u);
}

TEST_F(CommandLine, CheckExitsWith1WhenTheReportWillNotEndNormally) {
    dir_.write("GOOD.DAT", test::record("A", "B", "C", "D", {}));
    Result r = run({"check", "GOOD.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Verdict: the report ends normally.\n"), std::string::npos) << r.out;

    // 2,621,400 bytes are 32,767 records and 40 bytes. Half a record counts as one, which makes
    // 32,768, one more than a 16-bit integer holds.
    dir_.write("BIG.DAT", Bytes(2'621'400, ' '));
    r = run({"check", "BIG.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Verdict: the report ends with \"Overflow\".\n"), std::string::npos);

    // A missing file gives status 1 as well. The stream tells the two apart: the verdict is on
    // standard output, this error on standard error.
    r = run({"check", "NONE.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: NONE.DAT: No such file or directory\n");
}

// A spreadsheet saved as text is no score file: check says so in its verdict, with the import
// that makes one, and exits with 1; the report's printer output and a score file are not taken
// for one.
TEST_F(CommandLine, CheckNamesASpreadsheetAndTheImportToType) {
    std::string csv = "Name,Detail 1,Detail 2,Detail 3,T1,T2,T3,T4,T5,T6,T7,T8,T9,T10\r\n";
    for (int i = 0; i < 10; ++i) csv += kRow;  // under 1,000 bytes
    write("CLASS9B.CSV", csv);
    std::string unicode = "\xFF\xFE";
    for (const char c : std::string("Name\tTest\r\nBAKER, ANN\t85\r\n")) unicode += {c, '\0'};
    std::filesystem::create_directory(dir_ / "terms");
    write("terms/9b.txt", unicode);
    struct Case {
        std::string path;
        std::string input;  // for "-"
        std::string out;
    };
    const Case cases[] = {
        {"CLASS9B.CSV", "",
         "CLASS9B.CSV: " + std::to_string(csv.size()) +
             " bytes of text in lines, not 80-byte records: the report would print its text as "
             "names and scores.\n"
             "Verdict: CLASS9B.CSV looks like a spreadsheet saved as CSV: make a score file with "
             "brenk-scores import CLASS9B.CSV CLASS9B.DAT\n"},
        {"-", csv,
         "(standard input): " + std::to_string(csv.size()) +
             " bytes of text in lines, not 80-byte records: the report would print its text as "
             "names and scores.\n"
             "Verdict: (standard input) looks like a spreadsheet saved as CSV: make a score file "
             "with brenk-scores import - SCORES.DAT\n"},
        {"terms/9b.txt", "",
         "terms/9b.txt: 54 bytes of text in lines, not 80-byte records: the report would print "
         "its text as names and scores.\n"
         "Verdict: terms/9b.txt looks like a spreadsheet saved as Unicode text (UTF-16): "
         "make a score file with brenk-scores import terms/9b.txt terms/9b.DAT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Result r = run({"check", c.path}, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    // The import it names makes a score file that check passes.
    ASSERT_EQ(run({"import", "CLASS9B.CSV", "CLASS9B.DAT"}).status, 0);
    const Result made = run({"check", "CLASS9B.DAT"});
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_NE(made.out.find("Verdict: the report ends normally.\n"), std::string::npos);
}

}  // namespace
}  // namespace brenk::scores

namespace brenk::scores {
namespace {

using test::Bytes;
using test::Result;
using Names = test::ToolTest;

using test::kRow;

TEST_F(Names, ANameTheReportCannotOpenIsRefusedWithOneThatWorks) {
    write("class.csv", kRow);
    fs::create_directory(dir_ / "sub");
    struct Case {
        std::string out;
        std::string why;  // "" for a name the report opens
    };
    // clang-format off
    const std::vector<Case> cases{
        {"year9-maths.dat", "typed at the report's prompt, year9-maths.dat finds year9-ma.ths, not this file "
                            "(a name there is at most 8 characters, a dot and 3 more); use a name such as "
                            "YEAR9MAT.DAT"},
        {"sub/class 9b.scores", "typed at the report's prompt, class 9b.scores finds class 9b.sco, not this "
                                "file (a name there is at most 8 characters, a dot and 3 more); use a name "
                                "such as sub/CLASS9B.SCO"},
        {"Øst.dat", "Øst.dat holds a character that code page 437 lacks, which the report's prompt cannot "
                    "take (a name there is at most 8 characters, a dot and 3 more); use a name such as ST.DAT"},
        {"A:X.DAT", "typed at the report's prompt, A:X.DAT names a file on drive A:, not in the directory "
                    "the report runs in (a name there is at most 8 characters, a dot and 3 more); use a name "
                    "such as AX.DAT"},
        {"LPT1:X", "typed at the report's prompt, LPT1:X names a device, not a file (a name there is at most "
                   "8 characters, a dot and 3 more); use a name such as LPT1X.DAT"},
        {".DAT", "typed at the report's prompt, .DAT is refused as a file name (a name there is at most 8 "
                 "characters, a dot and 3 more); use a name such as SCORES.DAT"},
        {"a,b.DAT", "typed at the report's prompt, a,b.DAT is cut at the comma: a comma ends the name there "
                    "(a name there is at most 8 characters, a dot and 3 more); use a name such as AB.DAT"},
        {"A\x7F.DAT", "the name holds the character 127, the Del key at the report's prompt, which cannot be "
                      "typed there (a name there is at most 8 characters, a dot and 3 more); use a name such "
                      "as A.DAT"},
        {" A.DAT", "typed at the report's prompt, \" A.DAT\" is read as \"A.DAT\": the prompt drops the blanks "
                   "and quotes around a name (a name there is at most 8 characters, a dot and 3 more); use a "
                   "name such as A.DAT"},
        {"SCORES.DAT", ""},
        {"sub/year9.dat", ""},
        {"MY CLASS.DAT", ""},
        {"ÅSTRÖM.DAT", ""},
        {"NOTES", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Result r = run({"import", "class.csv", c.out});
        if (c.why.empty()) {
            EXPECT_EQ(r.status, 0) << c.out << ": " << r.err;
            EXPECT_EQ(dir_.read(c.out).size(), 80u) << c.out;
        } else {
            EXPECT_EQ(r.status, 1) << c.out;
            // A message writes byte 127 as an escape, so that it stays a line of text.
            const std::string shown = c.out == "A\x7F.DAT" ? "A\\x7f.DAT" : c.out;
            EXPECT_EQ(r.err, "brenk-scores: " + shown + ": the report cannot open this name: " +
                                 c.why + ", or --any-name to write it anyway\n");
            EXPECT_FALSE(fs::exists(dir_ / c.out)) << c.out;
        }
    }
    const Result anyway = run({"import", "--any-name", "class.csv", "year9-maths.dat"});
    EXPECT_EQ(anyway.status, 0) << anyway.err;
    EXPECT_EQ(dir_.read("year9-maths.dat").size(), 80u);
}

TEST_F(Names, TheSuggestedNameIsOneTheReportOpens) {
    // The suggestion is the name the report's prompt finds: run the report on it.
    write("class.csv", kRow);
    ASSERT_EQ(run({"import", "class.csv", "YEAR9MAT.DAT"}).status, 0);
    // The report reads the name from standard input as if typed, and printf turns \r into the
    // carriage return that ends it. The cd lets the report find the file in its current directory.
    // A pipeline's status is that of its last command, here the report.
    const std::string command =
        "cd " + test::quoted(dir_.path().string()) + " && printf 'YEAR9MAT.DAT\\r' | " +
        test::quoted(BRENK_BINARY) +
        " --printer out.prn --clock '2026-01-05 10:00:00.00' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string printed = text("out.prn");
    // Status 0 alone proves little: a name that the report does not find is created as an empty
    // file and the run still ends normally. The student in the print shows that the right file was
    // read.
    EXPECT_NE(printed.find("BAKER, ANN"), std::string::npos) << printed;
}

TEST_F(Names, SpreadsheetFilesInTheirOwnCharacterSets) {
    const fs::path data = fs::path(BRENK_SOURCE_DIR) / "tests" / "scores" / "data";
    fs::copy_file(data / "class-windows-1252.csv", dir_ / "w.csv");
    fs::copy_file(data / "class-utf16.csv", dir_ / "u.csv");

    Result r = run({"import", "w.csv", "W.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.err.starts_with("w.csv:1:1: byte 0xFC is not UTF-8; the file looks like "
                          "Windows-1252 (\"Schüler\"): use --encoding windows-1252"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with("\nbrenk-scores: W.DAT not written: 1 error in w.csv\n"));
    r = run({"import", "--encoding", "windows-1252", "w.csv", "W.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes w = dir_.read("W.DAT");
    ASSERT_EQ(w.size(), 4u * 80u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 8), "M\x81ller-L");

    r = run({"import", "u.csv", "U.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("u.csv:2:1: column A 'Name': \"Ø\" (U+00D8) is not in code page 437 "
                         "(--transliterate stores it as \"O\")\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("brenk-scores: U.DAT not written: 3 errors in u.csv\n"),
              std::string::npos);
    r = run({"import", "--transliterate", "u.csv", "U.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.err,
        "u.csv:2:1: warning: column A 'Name': \"Ødegård, Ingrid\" stored as \"Odegård, Ingrid\"\n"
        "u.csv:3:1: warning: column A 'Name': \"Dvořák, Antonín\" stored as \"Dvorák, Antonín\"\n"
        "u.csv:4:1: warning: column A 'Name': \"Nguyễn, Thị\" stored as \"Nguyen, Thi\"\n"
        "brenk-scores: U.DAT written: 3 warnings in u.csv\n");
    EXPECT_EQ(dir_.read("U.DAT").size(), 4u * 80u);
    r = run({"import", "--transliterate", "--strict", "--force", "u.csv", "U.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("u.csv:2:1: column A 'Name': \"Ødegård, Ingrid\" stored as"),
              std::string::npos);
    EXPECT_NE(r.err.find("brenk-scores: U.DAT not written: 3 errors in u.csv\n"),
              std::string::npos);
}

}  // namespace
}  // namespace brenk::scores
