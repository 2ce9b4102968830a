// What the page makes of brenk-scores' messages: each problem at its row and cell (a column as
// a number or as a spreadsheet's letters), warnings told from errors, the closing line and the
// notes apart, the options the hints name, the path of the session's copy replaced by the
// name the user gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/json.hpp"
#include "web/table_view.hpp"

namespace brenk::web {
namespace {

struct Line {
    const char* what;
    std::string line;
    std::size_t row;
    std::size_t column;
    bool warning;
    std::string message;
};

TEST(Diagnostics, EachLineIsAProblemAtItsCell) {
    const std::vector<Line> lines = {
        {"a cell by number", "upload.csv:2:1: name: too long", 2, 1, false, "name: too long"},
        {"a warning", "upload.csv:3:7: warning: score 2: empty, stored as 0", 3, 7, true,
         "score 2: empty, stored as 0"},
        {"a cell by letters", "upload.csv:4:B: column B 'Detail 1': too long", 4, 2, false,
         "column B 'Detail 1': too long"},
        {"a cell past Z", "upload.csv:5:AA: warning: x", 5, 27, true, "x"},
        {"a row alone", "upload.csv:6: every row has 15 cells", 6, 0, false,
         "every row has 15 cells"},
        {"the whole file", "upload.csv: not a CSV", 0, 0, false, "not a CSV"},
        {"an error said as one", "upload.csv:1:1: error: byte 0xFC", 1, 1, false, "byte 0xFC"},
        {"a colon in the message", "upload.csv:2:3: detail: \"a:b\" cut", 2, 3, false,
         "detail: \"a:b\" cut"},
        {"the path named in the message", "upload.csv:1:1: upload.csv is empty", 1, 1, false,
         "class.csv is empty"},
    };
    for (const Line& l : lines) {
        std::vector<Problem> problems;
        std::vector<std::string> notes;
        std::string closing;
        parseDiagnostics(l.line + "\n", "upload.csv", "class.csv", problems, notes, closing);
        ASSERT_EQ(problems.size(), 1u) << l.what;
        EXPECT_EQ(problems[0].row, l.row) << l.what;
        EXPECT_EQ(problems[0].column, l.column) << l.what;
        EXPECT_EQ(problems[0].warning, l.warning) << l.what;
        EXPECT_EQ(problems[0].message, l.message) << l.what;
        EXPECT_TRUE(notes.empty()) << l.what;
        EXPECT_EQ(closing, "") << l.what;
    }
}

TEST(Diagnostics, TheClosingLineAndNotesStandApart) {
    std::vector<Problem> problems;
    std::vector<std::string> notes;
    std::string closing;
    parseDiagnostics(
        "upload.csv:2:1: warning: a\n"
        "brenk-scores: the host's paper size 'a5' is neither A4 nor Letter\n"
        "something else about upload.csv\n"
        "upload.csvx:1:1: another file\n"
        "brenk-scores: SCORES.DAT written: 1 warning in upload.csv\n",
        "upload.csv", "class.csv", problems, notes, closing);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(closing, "brenk-scores: SCORES.DAT written: 1 warning in class.csv");
    EXPECT_EQ(notes, (std::vector<std::string>{"something else about class.csv",
                                               "class.csvx:1:1: another file"}));
}

TEST(Diagnostics, TheOptionsAHintNamesAreFixes) {
    struct Case {
        const char* message;
        std::vector<std::pair<std::string, std::string>> fixes;
    };
    const std::vector<Case> cases = {
        {"byte 0xFC is not UTF-8; the file looks like Windows-1252 (\"Schüler\"): use --encoding "
         "windows-1252; it may also be Windows-1250",
         {{"encoding", "windows-1252"}}},
        {"use --encoding=cp437", {{"encoding", "cp437"}}},
        {"\"Ø\" (U+00D8) is not in code page 437 (--transliterate stores it as \"O\")",
         {{"transliterate", ""}}},
        {"43 characters, longer than the field's 30 (--truncate cuts it)", {{"truncate", ""}}},
        {"column O is not part of the layout; remove it or use --ignore-extra-columns",
         {{"ignore-extra-columns", ""}}},
        {"--truncate or --truncate again, and --strict", {{"truncate", ""}}},
        {"no option here", {}},
        {"name the character set with --encoding", {}},
        {"with --encoding (such as windows-1252)", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const Fix& f : fixesNamed(c.message)) got.emplace_back(f.option, f.value);
        EXPECT_EQ(got, c.fixes) << c.message;
    }
}

TEST(Json, TextsAreQuotedAndOnlyUtf8PassesAsItIs) {
    EXPECT_EQ(jsonString("plain"), "\"plain\"");
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString(std::string("\n\t\x01\x7f", 4)), "\"\\u000a\\u0009\\u0001\\u007f\"");
    EXPECT_EQ(jsonString("Ødegård ễ"), "\"Ødegård ễ\"");
    // A stray byte, a cut sequence, an overlong form and a surrogate are not UTF-8.
    EXPECT_EQ(jsonString("a\xFC"
                         "b"),
              "\"a\\ufffdb\"");
    EXPECT_EQ(jsonString("\xE2\x82"), "\"\\ufffd\\ufffd\"");
    EXPECT_EQ(jsonString("\xC0\xAF"), "\"\\ufffd\\ufffd\"");
    EXPECT_EQ(jsonString("\xED\xA0\x80"), "\"\\ufffd\\ufffd\\ufffd\"");
    // "</script>" cannot end a script: the page never puts JSON in one, but a slash stays.
    EXPECT_EQ(jsonString("</b>"), "\"</b>\"");
}

}  // namespace
}  // namespace brenk::web
