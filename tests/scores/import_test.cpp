// CSV rows to score records: the CSV forms a spreadsheet writes, the code page 437 bytes of
// accented letters (from the code page's chart: é 0x82, É 0x90, Ü 0x9A, Ñ 0xA5, Å 0x8F,
// Ö 0x99), and every refusal as the exact line a user reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scores/csv_import.hpp"
#include "scores/encodings.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

using test::Bytes;
using test::concat;
using test::record;

// Feeds CSV texts to importCsv and compares what comes back with the exact bytes of the score file
// and the exact lines shown to a user. Most cases sit in tables whose rows hold a label, a text,
// the options and the expected outcome; a test loops over its table and adds the label to a failed
// check. Expected bytes are built by the fixture's record and concat, and diagnostics become text
// through problemLines. The string constants and tables are initialized from top to bottom, so a
// constant must stand above the table that joins it into a case.
constexpr std::array<int, 10> kTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The same ten values as kTen, in text form. The leading comma lets it follow a fourth text cell
// directly: "A,B,C,D" + kTenCells is a full row of 4 + 10 = 14 cells. It fits comma files only, so
// the semicolon cases write their scores out.
const std::string kTenCells = ",1,2,3,4,5,6,7,8,9,10";
// Fourteen names, one for each cell of a full row. It has no line end, so that a case can add LF
// or CR LF, or further column names as kAverageHeader does.
const std::string kHeader =
    "Name,Detail 1,Detail 2,Detail 3,Score 0,Score 1,Score 2,Score 3,"
    "Score 4,Score 5,Score 6,Score 7,Score 8,Score 9";

// Repeats a whole string, where the std::string(n, c) constructor can repeat a single byte only. É
// takes two bytes in UTF-8, so repeat("É", 30) is 60 bytes but 30 characters, which is what shows
// that the field width is counted in characters. A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A separator named here replaces detection: with ',' the row "A;B;C;D;1;..." is read as one
// single cell and refused as too short, though detection would have found the semicolon.
ImportOptions withSeparator(char c) {
    ImportOptions o;
    o.separator = c;
    return o;
}
// Sets truncation alone, so a text that is too long is cut while the other options keep their
// defaults.
ImportOptions truncating() {
    ImportOptions o;
    o.truncate = true;
    return o;
}
// Leaves truncation off on purpose: a spelling may be longer than the character it replaces, and
// the case of four euro signs (12 letters for a field of 10) must still be refused.
ImportOptions transliterating() {
    ImportOptions o;
    o.transliterate = true;
    return o;
}
// Naming UTF-8 is not the same as leaving the encoding at its default. With the default, a bad
// byte gives one line for the file without a field name; with this option each bad byte is
// reported in its own cell, with the field named.
ImportOptions utf8() {
    ImportOptions o;
    o.encoding = Encoding::Utf8;
    return o;
}
// Bytes from 0x80 up reach the record unchanged under this option, while a control byte such as
// 0x07 in a text is still an error.
ImportOptions cp437() {
    ImportOptions o;
    o.encoding = Encoding::Cp437;
    return o;
}

// Gives errors and warnings together, in the order shown() returns them, so one comparison with an
// expected list checks the number, the order and the wording at once. The fixed name "in.csv" is
// why the expected lines begin with it. shown() stops at 50 entries, so a table case must expect
// fewer problems than that for the comparison to be complete.
std::vector<std::string> problemLines(const ImportResult& r) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : r.diagnostics.shown())
        lines.push_back(formatDiagnostic("in.csv", d));
    return lines;
}

// A text that must import without an error. Warnings are not looked at here: the row with empty
// score cells belongs in this table although each empty score also gives a warning, which kWarned
// checks.
struct Accepted {
    const char* what;
    // UTF-8 text unless the options say otherwise. In a literal with hex escapes, an escape takes
    // all hex digits after it, so a byte followed by a letter from A to F has to be split into two
    // literals, as in "NU\xA5" "EZ".
    std::string csv;
    ImportOptions options;
    // The whole expected file, records end to end with nothing before or between them. Empty means
    // a file of no records, which is a success in this table, unlike in Warned and Counted.
    Bytes file;
};

// clang-format off
const std::vector<Accepted> kAccepted{
    {"plain rows, LF", "BAKER,A,B,C" + kTenCells + "\nCOLE,D,E,F" + kTenCells + "\n", {},
     concat({record("BAKER", "A", "B", "C", kTen), record("COLE", "D", "E", "F", kTen)})},
    {"no line end after the last row", "BAKER,A,B,C" + kTenCells, {},
     record("BAKER", "A", "B", "C", kTen)},
    {"a header row and CR LF", kHeader + "\r\nBAKER,A,B,C" + kTenCells + "\r\n", {},
     record("BAKER", "A", "B", "C", kTen)},
    {"a byte-order mark before the header", "\xEF\xBB\xBF" + kHeader + "\nBAKER,A,B,C" + kTenCells, {},
     record("BAKER", "A", "B", "C", kTen)},
    {"a byte-order mark before data", "\xEF\xBB\xBF" "BAKER,A,B,C" + kTenCells, {},
     record("BAKER", "A", "B", "C", kTen)},
    {"quotes, a comma and doubled quotes", "\"BAKER, ANN \"\"AB\"\"\",\"A\",B,C" + kTenCells, {},
     record("BAKER, ANN \"AB\"", "A", "B", "C", kTen)},
    {"semicolons, found from the first row", "\"BAKER, ANN\";A;B;C;1;2;3;4;5;6;7;8;9;10\n", {},
     record("BAKER, ANN", "A", "B", "C", kTen)},
    {"semicolons with an unquoted comma in the name", "BAKER, ANN;A;B;C;1;2;3;4;5;6;7;8;9;10\n", {},
     record("BAKER, ANN", "A", "B", "C", kTen)},
    {"semicolons named on the command line", "BAKER, ANN;A;B;C;1;2;3;4;5;6;7;8;9;10\n", withSeparator(';'),
     record("BAKER, ANN", "A", "B", "C", kTen)},
    {"blank and all-empty rows skipped", "\n\r\n   \nBAKER,A,B,C" + kTenCells + "\n,,,,,,,,,,,,,\n\n", {},
     record("BAKER", "A", "B", "C", kTen)},
    {"CR alone ends a row", "BAKER,A,B,C" + kTenCells + "\rCOLE,D,E,F" + kTenCells + "\r", {},
     concat({record("BAKER", "A", "B", "C", kTen), record("COLE", "D", "E", "F", kTen)})},
    {"accents to code page 437", "\"MÜLLER, JOSÉ\",é,NUÑEZ,ÅSTRÖM" + kTenCells, {},
     record("M\x9A" "LLER, JOS\x90", "\x82", "NU\xA5" "EZ", "\x8FSTR\x99M", kTen)},
    {"30 accented letters fill the name (60 bytes of UTF-8)", repeat("É", 30) + ",A,B,C" + kTenCells, {},
     record(std::string(30, '\x90'), "A", "B", "C", kTen)},
    {"blanks around unquoted cells, inside quoted scores", " BAKER , A ,B,C, 1 ,\" 2 \",3,4,5,6,7,8,9,10", {},
     record("BAKER", "A", "B", "C", kTen)},
    {"blanks kept at the start of a quoted text", "\"  BAKER\",A,B,C" + kTenCells, {},
     record("  BAKER", "A", "B", "C", kTen)},
    {"trailing blanks of a quoted text are the padding", "\"BAKER                              \",A,B,C" + kTenCells, {},
     record("BAKER", "A", "B", "C", kTen)},
    {"empty score cells are 0", "A,B,C,D,,5,,,,,,,,\n", {},
     record("A", "B", "C", "D", {0, 5, 0, 0, 0, 0, 0, 0, 0, 0})},
    {"the ends of the score range", "A,B,C,D,-32768,32767,-0,+7,007,85.0,-1,0,0,0", {},
     record("A", "B", "C", "D", {-32768, 32767, 0, 7, 7, 85, -1, 0, 0, 0})},
    {"line breaks around a quoted score", "A,B,C,D,\"1\r\n\",\"\n2\",3,4,5,6,7,8,9,10", {},
     record("A", "B", "C", "D", kTen)},
    {"--truncate cuts texts to their fields",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234,ABCDEFGHIJK,ABCDEFGHI,\"ÉÉÉÉÉÉÉÉÉ\"" + kTenCells, truncating(),
     record("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJ", "ABCDEFGH", std::string(8, '\x90'), kTen)},
    {"--encoding cp437 takes the bytes as they are", "M\x9ALLER,\x82,\xFF,\xB0" + kTenCells, cp437(),
     record("M\x9ALLER", "\x82", "\xFF", "\xB0", kTen)},
    {"no rows: an empty file", "", {}, {}},
    {"a header row alone: an empty file", kHeader + "\r\n", {}, {}},
};
// clang-format on

TEST(Import, AcceptedRowsGiveTheirRecords) {
    // One converter serves all cases of the loop, so they also check that it can be used again
    // after texts in another encoding.
    TextConverter converter;
    for (const Accepted& c : kAccepted) {
        const ImportResult r = importCsv(c.csv, c.options, converter);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure. The problem
        // lines are printed because a bare false would not say why the text was refused.
        EXPECT_TRUE(r.ok()) << c.what << "\n" << ::testing::PrintToString(problemLines(r));
        EXPECT_EQ(r.file, c.file) << c.what;
        // A record is 80 bytes: texts of 30 + 10 + 8 + 8 = 56, ten scores of 2 bytes = 20, and 4
        // unused. Two rows give 160 / 80 = 2, and an empty file gives 0.
        EXPECT_EQ(r.records, c.file.size() / 80) << c.what;
    }
}

TEST(Import, TheHeaderRowAndTheSeparatorAreReported) {
    TextConverter converter;
    // The empty options leave the separator to detection, so the comma checked below is a found
    // one, not a given one.
    const ImportResult withHeader = importCsv(kHeader + "\nA,B,C,D" + kTenCells, {}, converter);
    EXPECT_TRUE(withHeader.headerRow);
    EXPECT_EQ(withHeader.separator, ',');
    const ImportResult semicolons = importCsv("A;B;C;D;1;2;3;4;5;6;7;8;9;10", {}, converter);
    // The score cells of this first row are numbers, so the row is data. Taking it for a header
    // would silently lose one record.
    EXPECT_FALSE(semicolons.headerRow);
    EXPECT_EQ(semicolons.separator, ';');
}

// A text that must be refused, with everything the user is told about it.
struct Refused {
    const char* what;
    // A std::string, since a text may hold a zero byte. Such a case must pass its length, as in
    // std::string("A,B,C\0,D", 8); without it the text would end at the zero.
    std::string csv;
    ImportOptions options;
    // All lines in order, each as file:row:column: message, both counted from 1, so score n is at
    // column n + 5. Header and blank rows count as rows, but a line break inside quotes does not
    // start a new one. A row that is too short is marked one past its last cell (13 cells give
    // column 14), one that is too long at the first cell beyond the layout (column 15).
    std::vector<std::string> lines;
};

// Starts with its own semicolon because it is joined to three different messages: not a number,
// not a whole number, and outside the range.
const std::string kRule = "; scores are whole numbers from -32768 to 32767";

// clang-format off
const std::vector<Refused> kRefused{
    {"a fraction", "A,B,C,D,85.5,0,0,0,0,0,0,0,0,0",  {},
     {"in.csv:1:5: column E: \"85.5\" is not a whole number" + kRule}},
    {"a word among numbers in the first row is data, not a header", "A,B,C,D,85,abc,0,0,0,0,0,0,0,0", {},
     {"in.csv:1:6: column F: \"abc\" is not a number" + kRule}},
    {"above and below the range", "A,B,C,D,0,0,0,0,0,0,0,0,32768,-32769", {},
     {"in.csv:1:13: column M: \"32768\" is outside -32768 to 32767" + kRule,
      "in.csv:1:14: column N: \"-32769\" is outside -32768 to 32767" + kRule}},
    {"signs and points alone are no numbers", "A,B,C,D,-,+,.,1e3,0x10,1 2,0,0,0,0", {},
     {"in.csv:1:5: column E: \"-\" is not a number" + kRule,
      "in.csv:1:6: column F: \"+\" is not a number" + kRule,
      "in.csv:1:7: column G: \".\" is not a number" + kRule,
      "in.csv:1:8: column H: \"1e3\" is not a number" + kRule,
      "in.csv:1:9: column I: \"0x10\" is not a number" + kRule,
      "in.csv:1:10: column J: \"1 2\" is not a number" + kRule}},
    {"a cell is shown on one line, escaped and cut", "A,B,C,D,\"1\n2\x1B[31m\\\",\"" + std::string(50, '9') + ".5\",0,0,0,0,0,0,0,0", {},
     {"in.csv:1:5: column E: \"1\\x0A2\\x1B[31m\\x5C\" is not a number" + kRule,
      "in.csv:1:6: column F: \"" + std::string(40, '9') + "\"... is not a whole number" + kRule}},
    {"formatting characters are named by their code point alone", "\"A\xE2\x80\xAE" "B\",B,C,D" + kTenCells, {},
     {"in.csv:1:1: column A (name): U+202E is not in code page 437"}},
    {"too few cells", "A,B,C,D,1,2,3,4,5,6,7,8,9", {},
     {"in.csv:1:14: too few cells: 13, where a row holds 14 (A to N: name, 3 details, 10 scores)"}},
    {"too many cells: an unquoted comma in a name", "BAKER, ANN,B,C,D" + kTenCells, {},
     {"in.csv:1:15: too many cells: 15, where a row holds 14 (A to N: name, 3 details, 10 scores)"}},
    {"a separator named wrongly", "A;B;C;D;1;2;3;4;5;6;7;8;9;10", withSeparator(','),
     {"in.csv:1:2: too few cells: 1, where a row holds 14 (A to N: name, 3 details, 10 scores)"}},
    {"a character code page 437 lacks, and how --transliterate would spell it",
     "\"BAKER €\",Ødegård,C,D" + kTenCells, {},
     {"in.csv:1:1: column A (name): \"€\" (U+20AC) is not in code page 437 (--transliterate stores it as \"EUR\")",
      "in.csv:1:2: column B (detail 1): \"Ø\" (U+00D8) is not in code page 437 (--transliterate stores it as \"O\")"}},
    {"a character beyond the basic plane, with no spelling", "A,B,C,\"x\xF0\x9F\x98\x80\"" + kTenCells, transliterating(),
     {"in.csv:1:4: column D (detail 3): \"\xF0\x9F\x98\x80\" (U+1F600) is not in code page 437, which has no spelling of it"}},
    {"a byte that is not UTF-8, in a file of no other letters", "A,B,\"M\xFFX\",D" + kTenCells, {},
     {"in.csv:1:3: byte 0xFF is not UTF-8; the file looks like Windows-1252 (\"MÿX\"): use --encoding windows-1252; "
     "it may also be Windows-1250 (\"M˙X\") or code page 437 (\"M\u00A0X\")"}},
    {"a UTF-8 sequence cut short in a file of UTF-8 letters", "É,\"X\xC3\",C,D" + kTenCells, {},
     {"in.csv:1:2: byte 0xC3 is not UTF-8; the rest of the file is UTF-8, so this byte was likely "
      "typed or pasted wrongly: correct it"}},
    {"--encoding utf-8 names each bad byte in its cell", "A,B,\"M\xFFX\",D" + kTenCells + "\n\xC9,B,C,D" + kTenCells, utf8(),
     {"in.csv:1:3: column C (detail 2): byte 0xFF is not UTF-8; the file looks like Windows-1252 (\"MÿX\"): use --encoding windows-1252; "
     "it may also be Windows-1250 (\"M˙X\") or code page 437 (\"M\u00A0X\")",
      "in.csv:2:1: column A (name): byte 0xC9 is not UTF-8; the file looks like Windows-1252 (\"MÿX\"): use --encoding windows-1252; "
     "it may also be Windows-1250 (\"M˙X\") or code page 437 (\"M\u00A0X\")"}},
    {"a zero byte in a file without a byte-order mark", std::string("A,B,C\0,D", 8) + kTenCells, {},
     {"in.csv:1:3: byte 0x00 is no character of a text; name the file's character set with --encoding "
      "(such as windows-1252, windows-1250, iso-8859-15, utf-16 or cp437; iconv --list names them all)"}},
    {"texts longer than their fields", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234,ABCDEFGHIJK,\"ÉÉÉÉÉÉÉÉÉ\",ABCDEFGHI" + kTenCells, {},
     {"in.csv:1:1: column A (name): 31 characters, longer than the field's 30 (--truncate cuts it)",
      "in.csv:1:2: column B (detail 1): 11 characters, longer than the field's 10 (--truncate cuts it)",
      "in.csv:1:3: column C (detail 2): 9 characters, longer than the field's 8 (--truncate cuts it)",
      "in.csv:1:4: column D (detail 3): 9 characters, longer than the field's 8 (--truncate cuts it)"}},
    {"a line break inside a quoted text; the next row keeps its number",
     "\"BAKER\nANN\",B,C,D" + kTenCells + "\nE,F,G,H,1,2,x,4,5,6,7,8,9,10\n", {},
     {"in.csv:1:1: column A (name): control character U+000A (line feed) in a text",
      "in.csv:2:7: column G: \"x\" is not a number" + kRule}},
    {"a tab inside a quoted text", "\"A\tB\",B,C,D" + kTenCells, {},
     {"in.csv:1:1: column A (name): control character U+0009 (tab) in a text"}},
    {"a control byte in code page 437", "A,B\x07,C,D" + kTenCells, cp437(),
     {"in.csv:1:2: column B (detail 1): control character U+0007 in a text"}},
    {"rows are counted with the header and blank rows, CR LF as one line end",
     kHeader + "\r\n\r\nA,B,C,D" + kTenCells + "\r\nA,B,C,D,1,2,3\r\n", {},
     {"in.csv:4:8: too few cells: 7, where a row holds 14 (A to N: name, 3 details, 10 scores)"}},
    {"a quote inside an unquoted cell", "A,B\"C,D,E" + kTenCells, {},
     {"in.csv:1:2: a quote inside a cell that does not begin with one (quote the cell and double the "
      "quote); the rest of the file is not read"}},
    {"text after a closing quote", "A,B,C,D" + kTenCells + "\n\"E\"F,G" + kTenCells, {},
     {"in.csv:2:1: text after the closing quote of a cell; the rest of the file is not read"}},
    {"a quoted cell left open", "A,B,C,D" + kTenCells + "\nE,\"F,G\n", {},
     {"in.csv:2:2: a quoted cell has no closing quote before the end of the file"}},
};
// clang-format on

TEST(Import, RefusedRowsAreNamedByRowAndColumn) {
    TextConverter converter;
    for (const Refused& c : kRefused) {
        const ImportResult r = importCsv(c.csv, c.options, converter);
        EXPECT_FALSE(r.ok()) << c.what;
        // Compares full text, which also fixes how a cell is quoted back: control characters and
        // the backslash become \x escapes, so the message stays on one line, and a long cell is
        // cut after 40 characters. Fifty nines and ".5" are therefore shown as 40 nines followed
        // by "...".
        EXPECT_EQ(problemLines(r), c.lines) << c.what;
    }
}

TEST(Import, EveryErrorIsCountedAndTheFirst50Kept) {
    std::string csv;
    // Each row has exactly one error, the x at score 0, so the number of an error equals its row.
    // The first row must count as data too, because its other scores are numbers; read as a header
    // it would leave 59 errors.
    for (int i = 0; i < 60; ++i) csv += "A,B,C,D,x,0,0,0,0,0,0,0,0,0\n";
    TextConverter converter;
    const ImportResult r = importCsv(csv, {}, converter);
    const std::vector<Diagnostic> shown = r.diagnostics.shown();
    // Has to stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_EQ(shown.size(), 50u);
    // The count goes on past the limit of what is kept: 60 counted less 50 shown leaves the 10
    // that notShown() reports.
    EXPECT_EQ(r.diagnostics.errors(), 60u);
    EXPECT_EQ(r.diagnostics.notShown(), 10u);
    // Row 50 proves that the earliest errors are kept; keeping the latest would end at row 60.
    EXPECT_EQ(shown.back().row, 50u);
    EXPECT_FALSE(r.ok());
}

// Checks both sides of the limit: 32,767 records pass with a note, and one more is refused.
TEST(Import, TheRecordLimitIsTheReportsLimit) {
    TextConverter converter;
    std::string csv;
    // No header row, so record numbers and row numbers agree and the refusal below can be expected
    // at row 32768.
    for (int i = 0; i < 32767; ++i) csv += "A,B,C,D" + kTenCells + "\n";
    const ImportResult most = importCsv(csv, {}, converter);
    EXPECT_TRUE(most.ok());
    // 32,767 records of 80 bytes make 2,621,360 bytes. The unsigned suffixes keep the comparison
    // with size() free of mixed signs.
    EXPECT_EQ(most.file.size(), 32767u * 80u);
    // The note is kept apart from the diagnostics and leaves ok() true. The size is asserted first
    // because the next check reads notes[0].
    ASSERT_EQ(most.notes.size(), 1u);
    EXPECT_EQ(most.notes[0],
              "32,767 records, the most there can be: the report prints them all and then ends "
              "with \"Illegal function call\"");

    // Extends the same text by one row, so the two imports differ in nothing but the record that
    // goes over the limit.
    csv += "A,B,C,D" + kTenCells + "\n";
    const ImportResult tooMany = importCsv(csv, {}, converter);
    // One line for the whole file, at column 1 of the first row too many.
    EXPECT_EQ(problemLines(tooMany),
              std::vector<std::string>{"in.csv:32768:1: more than 32,767 records: the report "
                                       "cannot count a file this long"});
}

TEST(SeparatorDetection, CountsOnlyBetweenCellsOfTheFirstRow) {
    // clang-format off
    const std::vector<std::pair<std::string, char>> cases{
        {"A,B,C,D,1,2,3,4,5,6,7,8,9,10", ','},
        {"A;B;C;D;1;2;3;4;5;6;7;8;9;10", ';'},
        {"\"A;B;C;D;E;F;G;H;I;J;K;L;M;N\",B,C,D,1,2,3,4,5,6,7,8,9,10", ','},
        {"\"A,B\";B;C;D;1;2;3;4;5;6;7;8;9;10", ';'},
        {"\n\n  \nA;B\nC,D,E", ';'},
        {"A,B;C", ','},
        {"", ','},
        {"Name\tForm\tRoom\tTutor\tTest 1\tTest 2\r\nA\tB", '\t'},
        {"\"A\tB\tC\tD\",B,C,D,1", ','},
        {" \t \n,,,;;\n\t\t\nA\tB\tC", '\t'},
        {"Name;Form;Room;Tutor;T1;T2;T3;T4;T5;T6;Comments, remarks", ';'},
        {"A,B;C\tD", ','},
    };
    // clang-format on
    for (const auto& [csv, separator] : cases) EXPECT_EQ(detectSeparator(csv), separator) << csv;
}

}  // namespace
}  // namespace brenk::scores

namespace brenk::scores {
namespace {

// Builds options inside a table entry for settings that have no helper of their own. The parameter
// is a plain function pointer, so only a lambda without captures can be passed.
ImportOptions with(void (*set)(ImportOptions&)) {
    ImportOptions o;
    set(o);
    return o;
}

// A text with its problem lines and its outcome together, since warnings alone do not stop the
// file from being written. Success is read from the expected bytes, so a case that should succeed
// with no records cannot be stated here.
struct Warned {
    const char* what;
    std::string csv;
    ImportOptions options;
    // Errors and warnings mixed, in file order. A warning has the word "warning:" after its
    // position and an error has none, which is how the --strict case shows the same messages
    // turned into errors. One cell can give both: the euro signs are first reported as spelled
    // out, then as too long.
    std::vector<std::string> lines;
    Bytes file;  // none: nothing may be written (an error)
};

// Four texts and six scores, so under this header a row holds 10 cells instead of 14. The four
// missing scores are warned about once, at column 11, the first column the header lacks; a row
// with all 14 cells is then too long.
const std::string kSixScores = "Name,D1,D2,D3,T1,T2,T3,T4,T5,T6";

// clang-format off
const std::vector<Warned> kWarned{
    {"an empty score cell is stored as 0, with a warning", "A,B,C,D,,5,,7,8,9,10,11,12,13", {},
     {"in.csv:1:5: warning: column E: empty, stored as 0",
      "in.csv:1:7: warning: column G: empty, stored as 0"},
     record("A", "B", "C", "D", {0, 5, 0, 7, 8, 9, 10, 11, 12, 13})},
    {"--truncate says the old text and the new",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234,B,C,\"ÉÉÉÉÉÉÉÉÉ\"" + kTenCells, truncating(),
     {"in.csv:1:1: warning: column A (name): \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\" cut to 30 characters: "
      "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\"",
      "in.csv:1:4: warning: column D (detail 3): \"ÉÉÉÉÉÉÉÉÉ\" cut to 8 characters: \"ÉÉÉÉÉÉÉÉ\""},
     record("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "B", "C", std::string(8, '\x90'), kTen)},
    {"--transliterate spells what code page 437 lacks, and says so",
     "\"Ødegård, Ingrid\",Dvořák,Nguyễn,Thị" + kTenCells, transliterating(),
     {"in.csv:1:1: warning: column A (name): \"Ødegård, Ingrid\" stored as \"Odegård, Ingrid\"",
      "in.csv:1:2: warning: column B (detail 1): \"Dvořák\" stored as \"Dvorák\"",
      "in.csv:1:3: warning: column C (detail 2): \"Nguyễn\" stored as \"Nguyen\"",
      "in.csv:1:4: warning: column D (detail 3): \"Thị\" stored as \"Thi\""},
     record("Odeg\x86" "rd, Ingrid", "Dvor\xA0k", "Nguyen", "Thi", kTen)},
    {"a spelling longer than the field is cut by --truncate only",
     "A,\"€€€€\",C,D" + kTenCells, transliterating(),
     {"in.csv:1:2: warning: column B (detail 1): \"€€€€\" stored as \"EUREUREUREUR\"",
      "in.csv:1:2: column B (detail 1): 12 characters, longer than the field's 10 (--truncate cuts it)"},
     {}},
    {"a header that names six scores: the other four are 0, said once for the file",
     kSixScores + "\nA,B,C,D,1,2,3,4,5,6\nE,F,G,H,7,8,9,10,11,12\n", {},
     {"in.csv:1:11: warning: ""the header names 6 scores (column E 'T1' to column J 'T6'): the report's other 4 scores "
      "are stored as 0 in every row"},
     concat({record("A", "B", "C", "D", {1, 2, 3, 4, 5, 6, 0, 0, 0, 0}),
             record("E", "F", "G", "H", {7, 8, 9, 10, 11, 12, 0, 0, 0, 0})})},
    {"a header that names nine scores", "Name,D1,D2,D3,T1,T2,T3,T4,T5,T6,T7,T8,T9\nA,B,C,D,1,2,3,4,5,6,7,8,9\n", {},
     {"in.csv:1:14: warning: the header names 9 scores (column E 'T1' to column M 'T9'): the report's "
      "tenth score is stored as 0 in every row"},
     record("A", "B", "C", "D", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})},
    {"a row of the whole ten under a header of six is too long",
     kSixScores + "\nA,B,C,D,1,2,3,4,5,6\nE,F,G,H,1,2,3,4,5,6,7,8,9,10\n", {},
     {"in.csv:1:11: warning: ""the header names 6 scores (column E 'T1' to column J 'T6'): the report's other 4 scores "
      "are stored as 0 in every row",
      "in.csv:3:11: too many cells: 14, where a row holds 10 (A to J: name, 3 details, 6 scores)"},
     {}},
    {"--strict makes every warning an error",
     kSixScores + "\nA,B,C,D,1,,3,4,5,6\n", with([](ImportOptions& o) { o.strict = true; }),
     {"in.csv:1:11: ""the header names 6 scores (column E 'T1' to column J 'T6'): the report's other 4 scores "
      "are stored as 0 in every row",
      "in.csv:2:6: column F 'T2': empty, stored as 0"},
     {}},
};
// clang-format on

TEST(Import, WarningsAreSaidAndTheFileIsStillWritten) {
    TextConverter converter;
    for (const Warned& c : kWarned) {
        const ImportResult r = importCsv(c.csv, c.options, converter);
        EXPECT_EQ(problemLines(r), c.lines) << c.what;
        // Ties the outcome to the expected bytes: bytes present means ok() must be true, none
        // means it must be false.
        EXPECT_EQ(r.ok(), !c.file.empty()) << c.what;
        // The bytes are compared for an accepted text only; after a refusal the cases expect no
        // file, and ok() has already been checked.
        if (r.ok()) {
            EXPECT_EQ(r.file, c.file) << c.what;
        }
    }
}

// Like Warned, but for rows of the wrong length and for number forms. What matters is how many
// lines come out: a fault shared by all of several rows is one line for the file, while rows of
// differing lengths get a line each.
struct Counted {
    const char* what;
    std::string csv;
    ImportOptions options;
    std::vector<std::string> lines;
    Bytes file;  // none: refused
};

// Fifteen columns, one more than the layout. As the header names the extra column, its error
// stands once at row 1, column 15, and the rows below are still checked: the x in the fourth row
// is reported as well.
const std::string kAverageHeader = kHeader + ",Average";

// clang-format off
const std::vector<Counted> kShapes{
    {"a column past the layout that the header names is one error for the file",
     kAverageHeader + "\nA,B,C,D" + kTenCells + ",5.5\nE,F,G,H" + kTenCells + ",5.5\nI,J,K,L,1,2,x,4,5,6,7,8,9,10,5.5\n", {},
     {"in.csv:1:15: column O 'Average' is not part of the layout; remove it or use --ignore-extra-columns",
      "in.csv:4:7: column G 'Score 2': \"x\" is not a number" + kRule},
     {}},
    {"--ignore-extra-columns drops it",
     kAverageHeader + ",Rank\nA,B,C,D" + kTenCells + ",5.5,1\nE,F,G,H" + kTenCells + ",5.5,2\n",
     with([](ImportOptions& o) { o.ignoreExtraColumns = true; }), {},
     concat({record("A", "B", "C", "D", kTen), record("E", "F", "G", "H", kTen)})},
    {"two named extra columns",
     kAverageHeader + ",Rank\nA,B,C,D" + kTenCells + ",5.5,1\n", {},
     {"in.csv:1:15: columns O to P ('Average', 'Rank') are not part of the layout; remove them or "
      "use --ignore-extra-columns"},
     {}},
    {"the same extra cell on every row, without a header, is one error",
     "A,B,C,D" + kTenCells + ",55\nE,F,G,H" + kTenCells + ",55\nI,J,K,L" + kTenCells + ",55\n", {},
     {"in.csv:1:15: every row has 15 cells, where a row holds 14 (A to N: name, 3 details, 10 "
      "scores): column O is not part of the layout; remove it or use --ignore-extra-columns"},
     {}},
    {"the same missing cell on every row is one error",
     "A,B,C,D,1,2,3,4,5,6,7,8,9\nE,F,G,H,1,2,3,4,5,6,7,8,9\n", {},
     {"in.csv:1:14: every row has 13 cells, where a row holds 14 (A to N: name, 3 details, 10 "
      "scores); under a header row that names its score columns, a row holds that many scores"},
     {}},
    {"rows of different lengths are an error each",
     "A,B,C,D" + kTenCells + ",1\nE,F,G,H" + kTenCells + ",1,2\n", {},
     {"in.csv:1:15: too many cells: 15, where a row holds 14 (A to N: name, 3 details, 10 scores)",
      "in.csv:2:15: too many cells: 16, where a row holds 14 (A to N: name, 3 details, 10 scores)"},
     {}},
    {"empty cells past the layout are no cells", "A,B,C,D" + kTenCells + ",,\nE,F,G,H" + kTenCells + ", \n", {}, {},
     concat({record("A", "B", "C", "D", kTen), record("E", "F", "G", "H", kTen)})},
};

// Spreadsheets in countries with a decimal comma write a whole score as 85,0 in a semicolon
// file.
const std::vector<Counted> kNumbers{
    {"a zero fraction after either mark in a semicolon file",
     "A;B;C;D;85,0;85.0;-3,00;0,0;1;2;3;4;5;6", {}, {},
     record("A", "B", "C", "D", {85, 85, -3, 0, 1, 2, 3, 4, 5, 6})},
    {"a fraction after a comma is not a whole number", "A;B;C;D;12,5;0;0;0;0;0;0;0;0;0", {},
     {"in.csv:1:5: column E: \"12,5\" is not a whole number" + kRule}, {}},
    {"in a comma file a comma is no decimal mark", "A,B,C,D,\"85,0\",0,0,0,0,0,0,0,0,0", {},
     {"in.csv:1:5: column E: \"85,0\" is not a number" + kRule}, {}},
};
// clang-format on

TEST(Import, ShapeErrorsAreSaidOncePerRowOrOnceForTheFile) {
    TextConverter converter;
    // Goes over pointers so that neither table is copied into the list. In kNumbers the separator
    // decides what a comma means: in a semicolon file "85,0" is 85, while in a comma file the
    // quoted "85,0" is not a number.
    for (const std::vector<Counted>* table : {&kShapes, &kNumbers}) {
        for (const Counted& c : *table) {
            const ImportResult r = importCsv(c.csv, c.options, converter);
            // For the cases that expect no lines this also proves silence: dropped extra columns
            // and empty cells past the layout give no warning.
            EXPECT_EQ(problemLines(r), c.lines) << c.what;
            EXPECT_EQ(r.ok(), !c.file.empty()) << c.what;
            if (r.ok()) {
                EXPECT_EQ(r.file, c.file) << c.what;
            }
        }
    }
}

TEST(Import, TheLastLineCountsBothKinds) {
    EXPECT_EQ(problemCounts(2, 5), "2 errors, 5 warnings");
    EXPECT_EQ(problemCounts(1, 0), "1 error");
    EXPECT_EQ(problemCounts(0, 1), "1 warning");
    EXPECT_EQ(problemCounts(1, 1), "1 error, 1 warning");
    // Warnings count beside errors, and the first 50 of all are shown in the order of the file.
    std::string csv;
    for (int i = 0; i < 30; ++i) csv += "A,B,C,D,,x,0,0,0,0,0,0,0,0\n";
    TextConverter converter;
    const ImportResult r = importCsv(csv, {}, converter);
    EXPECT_EQ(r.diagnostics.errors(), 30u);
    EXPECT_EQ(r.diagnostics.warnings(), 30u);
    const std::vector<Diagnostic> shown = r.diagnostics.shown();
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(r.diagnostics.notShown(), 10u);
    EXPECT_EQ(formatDiagnostic("in.csv", shown[0]),
              "in.csv:1:5: warning: column E: empty, stored as 0");
    EXPECT_EQ(shown[1].column, 6u);
    EXPECT_EQ(shown[49].row, 25u);
}

}  // namespace
}  // namespace brenk::scores

namespace brenk::scores {
namespace {

struct Columns {
    const char* what;
    std::string csv;
    std::vector<std::string> lines;
    Bytes file;  // none: refused
};

const std::string kFourTests = "Name,Form,Room,Tutor,Test 1,Test 2,Test 3,Test 4";
const std::string kOtherSix = "the report's other 6 scores are stored as 0 in every row";

// clang-format off
const std::vector<Columns> kColumns{
    {"a column of words between the details and the tests is left out",
     "Name,Form,Room,Tutor,E-mail,Test 1,Test 2,Test 3,Test 4\n"
     "A,B,C,D,a@school.example,1,2,3,4\nE,F,G,H,,5,6,7,8\n",
     {"in.csv:1:5: warning: column E 'E-mail' holds words, not scores (a comment, a remark): left out",
      "in.csv:1:10: warning: the header names 4 scores (column F 'Test 1' to column I 'Test 4'): " + kOtherSix},
     concat({record("A", "B", "C", "D", {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}),
             record("E", "F", "G", "H", {5, 6, 7, 8, 0, 0, 0, 0, 0, 0})})},
    {"a word among a test's numbers is a wrong score, named with the test's heading",
     kFourTests + "\nA,B,C,D,1,2,3,4\nE,F,G,H,5,absent,7,8\n",
     {"in.csv:1:9: warning: the header names 4 scores (column E 'Test 1' to column H 'Test 4'): " + kOtherSix,
      "in.csv:3:6: column F 'Test 2': \"absent\" is not a number" + kRule},
     {}},
    {"a headed column whose cells are all empty is a test no one took",
     kFourTests + "\nA,B,C,D,1,,3,4\n",
     {"in.csv:1:9: warning: the header names 4 scores (column E 'Test 1' to column H 'Test 4'): " + kOtherSix,
      "in.csv:2:6: warning: column F 'Test 2': empty, stored as 0"},
     record("A", "B", "C", "D", {1, 0, 3, 4, 0, 0, 0, 0, 0, 0})},
    {"a row too short is named by the column it lacks, past a column of words",
     "Name,Form,Room,Tutor,Notes,Test 1,Test 2\nA,B,C,D,ok,1,2\nE,F,G,H,fine,5\n",
     {"in.csv:1:5: warning: column E 'Notes' holds words, not scores (a comment, a remark): left out",
      "in.csv:1:8: warning: the header names 2 scores (column F 'Test 1' to column G 'Test 2'): "
      "the report's other 8 scores are stored as 0 in every row",
      "in.csv:3:7: too few cells: 6, where a row holds 7 (A to G: name, 3 details, 2 scores, 1 column of "
      "words left out)"},
     {}},
    {"a column of words whose first word comes after the tests' numbers is still left out",
     "Name,Form,Room,Tutor,Test 1,Test 2,Notes\nA,B,C,D,1,2,\nE,F,G,H,3,4,late\n",
     {"in.csv:1:7: warning: column G 'Notes' holds words, not scores (a comment, a remark): left out",
      "in.csv:1:8: warning: the header names 2 scores (column E 'Test 1' to column F 'Test 2'): "
      "the report's other 8 scores are stored as 0 in every row"},
     concat({record("A", "B", "C", "D", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}),
             record("E", "F", "G", "H", {3, 4, 0, 0, 0, 0, 0, 0, 0, 0})})},
    {"a number in the last row makes a column of words a column of scores",
     "Name,Form,Room,Tutor,Test 1,Notes\nA,B,C,D,1,ok\nE,F,G,H,2,\nI,J,K,L,3,4\n",
     {"in.csv:1:7: warning: the header names 2 scores (column E 'Test 1' to column F 'Notes'): "
      "the report's other 8 scores are stored as 0 in every row",
      "in.csv:2:6: column F 'Notes': \"ok\" is not a number" + kRule,
      "in.csv:3:6: warning: column F 'Notes': empty, stored as 0"},
     {}},
    {"a quote out of place in the last row is found when the columns were clear at the first",
     kFourTests + "\nA,B,C,D,1,2,3,4\nE,F,G,H,5,6,7,8\nI,J,K,L,9,1\"0,2,3\n",
     {"in.csv:1:9: warning: the header names 4 scores (column E 'Test 1' to column H 'Test 4'): " + kOtherSix,
      "in.csv:4:6: a quote inside a cell that does not begin with one (quote the cell and double the "
      "quote); the rest of the file is not read"},
     {}},
    {"without a header a column of words is no column to leave out",
     "A,B,C,D,1,2,3,4,5,6,7,8,9,10,good\nE,F,G,H,1,2,3,4,5,6,7,8,9,10,fine\n",
     {"in.csv:1:15: every row has 15 cells, where a row holds 14 (A to N: name, 3 details, 10 scores): "
      "column O is not part of the layout; remove it or use --ignore-extra-columns"},
     {}},
};
// clang-format on

TEST(Import, AColumnOfWordsIsLeftOutAndColumnsAreNamedByTheirLetters) {
    TextConverter converter;
    for (const Columns& c : kColumns) {
        const ImportResult r = importCsv(c.csv, {}, converter);
        EXPECT_EQ(problemLines(r), c.lines) << c.what;
        EXPECT_EQ(r.ok(), !c.file.empty()) << c.what;
        if (r.ok()) {
            EXPECT_EQ(r.file, c.file) << c.what;
        }
    }
}

TEST(ColumnLetters, AreTheSpreadsheetsOwn) {
    // Thirteen columns past the tenth test: columns 15 to 27, O to AA.
    std::string header = "Name,Form,Room,Tutor,T1,T2,T3,T4,T5,T6,T7,T8,T9,T10";
    std::string row = "A,B,C,D,1,2,3,4,5,6,7,8,9,10";
    for (int i = 1; i <= 13; ++i) {
        header += ",X" + std::to_string(i);
        row += ",0";
    }
    TextConverter converter;
    const ImportResult r = importCsv(header + "\n" + row + "\n", {}, converter);
    EXPECT_EQ(problemLines(r), std::vector<std::string>{
                                   "in.csv:1:15: columns O to AA ('X1', 'X2', 'X3' and 10 more) "
                                   "are not part of the layout; remove them or use "
                                   "--ignore-extra-columns"});
}

}  // namespace
}  // namespace brenk::scores
