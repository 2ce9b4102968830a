// Score records to CSV rows: texts without their padding, in UTF-8 (code page 437's É 0x90 is
// U+00C9, Ü 0x9A U+00DC, ░ 0xB0 U+2591, the no-break space 0xFF U+00A0), quoted only where
// they must be, signed scores, and the partial record at the end as the report reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scores/csv_export.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::concat;
using test::record;

const std::string kHeader =
    "Name,Detail 1,Detail 2,Detail 3,Score 0,Score 1,Score 2,Score 3,Score 4,Score 5,Score 6,"
    "Score 7,Score 8,Score 9\r\n";
constexpr std::array<int, 10> kZero{};

// A record whose text fields are given byte for byte, all 30 + 10 + 8 + 8 of them.
Bytes rawRecord(const std::string& texts, const std::array<int, 10>& scores) {
    Bytes r = record("", "", "", "", scores);
    std::copy(texts.begin(), texts.end(), r.begin());
    return r;
}

struct Case {
    const char* what;
    Bytes file;
    ExportOptions options;
    std::string csv;  // after the header row
};

ExportOptions semicolons() {
    ExportOptions o;
    o.separator = ';';
    return o;
}
ExportOptions cp437() {
    ExportOptions o;
    o.encoding = Encoding::Cp437;
    return o;
}

// clang-format off
const std::vector<Case> kCases{
    {"no records: the header alone", {}, {}, ""},
    {"plain texts and signed scores", record("BAKER", "A", "B", "C", {85, -1, 0, 32767, -32768, 1000, -99, 999, 7, 3}), {},
     "BAKER,A,B,C,85,-1,0,32767,-32768,1000,-99,999,7,3\r\n"},
    {"a comma, quotes and leading blanks are quoted", record("BAKER, ANN", "\"X\"", "  Y", "Z;", kZero), {},
     "\"BAKER, ANN\",\"\"\"X\"\"\",\"  Y\",Z;,0,0,0,0,0,0,0,0,0,0\r\n"},
    {"semicolons: a semicolon is quoted, a comma is not", record("BAKER, ANN", "Z;", "B", "C", kZero), semicolons(),
     "BAKER, ANN;\"Z;\";B;C;0;0;0;0;0;0;0;0;0;0\r\n"},
    {"code page 437 to UTF-8", record("M\x9ALLER, JOS\x90", "\xB0", "A\xFF", "C", kZero), {},
     "\"MÜLLER, JOSÉ\",░,A\u00A0,C,0,0,0,0,0,0,0,0,0,0\r\n"},
    {"--encoding cp437 keeps the bytes", record("M\x9ALLER", "\xB0", "B", "C", kZero), cp437(),
     "M\x9ALLER,\xB0,B,C,0,0,0,0,0,0,0,0,0,0\r\n"},
    {"trailing blanks and NUL bytes go, inner ones stay",
     rawRecord("AB \0 C"s + std::string(24, '\0') + "D \0\0 \0\0\0\0\0"s + "E\0F\0\0\0\0\0"s +
               std::string(8, ' '), kZero), {},
     "AB \0 C,D,E\0F,,0,0,0,0,0,0,0,0,0,0\r\n"s},
    {"all-blank texts are empty cells", record("", "", "", "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), {},
     ",,,,0,0,0,0,0,0,0,0,0,1\r\n"},
};
// clang-format on

TEST(Export, RecordsBecomeRows) {
    for (const Case& c : kCases) {
        const ExportResult r = exportCsv(c.file, c.options);
        std::string expectedHeader = kHeader;
        if (c.options.separator == ';')
            for (char& ch : expectedHeader) ch = ch == ',' ? ';' : ch;
        EXPECT_EQ(r.csv, expectedHeader + c.csv) << c.what;
        EXPECT_TRUE(r.notes.empty()) << c.what;
    }
}

TEST(Export, AByteOrderMarkOnlyWhenAskedFor) {
    ExportOptions withMark;
    withMark.byteOrderMark = true;
    EXPECT_EQ(exportCsv({}, withMark).csv, "\xEF\xBB\xBF" + kHeader);
    EXPECT_EQ(exportCsv({}, {}).csv, kHeader);
}

TEST(Export, APartialRecordIsExportedAsTheReportReadsIt) {
    const Bytes whole = record("BAKER", "A", "B", "C", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string wholeRow = "BAKER,A,B,C,1,2,3,4,5,6,7,8,9,10\r\n";
    const Bytes second =
        record("COLE", "DETAIL ONE", "SECOND", "THIRD", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

    // 40 bytes: the name and the first detail; details 2 and 3 and the scores read as zero.
    Bytes file = concat({whole, Bytes(second.begin(), second.begin() + 40)});
    ExportResult r = exportCsv(file, {});
    EXPECT_EQ(r.csv, kHeader + wholeRow + "COLE,DETAIL ONE,,,0,0,0,0,0,0,0,0,0,0\r\n");
    EXPECT_EQ(r.notes, std::vector<std::string>{"the file ends with a partial record of 40 bytes; "
                                                "exported as the report reads it, its missing 40 "
                                                "bytes as zero"});

    // 61 bytes: the details and the first two bytes of the scores: score 0 is 1 (01 00), score 2
    // has its low byte only (03) and reads as 3.
    file = concat({whole, Bytes(second.begin(), second.begin() + 61)});
    r = exportCsv(file, {});
    EXPECT_EQ(r.csv, kHeader + wholeRow + "COLE,DETAIL ONE,SECOND,THIRD,1,2,3,0,0,0,0,0,0,0\r\n");

    // 39 bytes are less than half a record: the report does not read them.
    file = concat({whole, Bytes(second.begin(), second.begin() + 39)});
    r = exportCsv(file, {});
    EXPECT_EQ(r.csv, kHeader + wholeRow);
    EXPECT_EQ(r.notes, std::vector<std::string>{"the file ends with a partial record of 39 bytes, "
                                                "less than half a record, which the report does "
                                                "not read; not exported"});
}

}  // namespace
}  // namespace brenk::scores
