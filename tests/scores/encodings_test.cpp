// The character sets spreadsheets save CSVs in, as real files: a Windows-1252 semicolon file
// and a UTF-16 file (tests/scores/data, made with iconv), and Latin-1, code page 437 and UTF-16
// without a byte-order mark with their bytes worked out here. Each file that is not UTF-8 gets
// an error whose hint, followed, gives the right records: the code page 437 codes of the
// letters come from the code page's chart (ü 0x81, é 0x82, å 0x86, ç 0x87, è 0x8A, Å 0x8F,
// É 0x90, ö 0x94, ë 0x89, Ü 0x9A, á 0xA0, í 0xA1, ú 0xA3, ñ 0xA4, ß 0xE1).
#include "scores/encodings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scores/csv_import.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

using test::Bytes;
using test::concat;
using test::record;

// A path that does not open gives an empty string and no error here, so a missing sample shows up
// only where a test compares its contents.
std::string sample(const std::string& name) {
    // Binary mode keeps CR LF pairs and the zero bytes of UTF-16 as they are in the file, on
    // platforms that translate text files too.
    std::ifstream in(std::filesystem::path(BRENK_SOURCE_DIR) / "tests" / "scores" / "data" / name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16 code units as bytes, little- or big-endian.
std::string utf16(const std::u16string& text, bool bigEndian = false) {
    // No byte-order mark is added: a caller that wants one puts it in front. Units are taken one
    // by one with no check of surrogate pairs, so a lone 0xD800 passes through as 00 D8.
    std::string bytes;
    for (const char16_t unit : text) {
        const auto low = static_cast<char>(unit & 0xFF);
        const auto high = static_cast<char>(unit >> 8);
        // U+00DC gives DC 00 little-endian and 00 DC big-endian. The braces matter:
        // std::string(high, low) would mean a count and a fill character.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Warnings come out as well as errors, so comparing the whole vector also proves that nothing else
// was reported. The file name is only the label in front of each line; the default matches the
// "in.csv" of the expected texts.
std::vector<std::string> lines(const ImportResult& r, const std::string& file = "in.csv") {
    std::vector<std::string> out;
    for (const Diagnostic& d : r.diagnostics.shown()) out.push_back(formatDiagnostic(file, d));
    return out;
}

ImportOptions encoded(const Encoding& e) {
    ImportOptions o;
    o.encoding = e;
    return o;
}

// The expected records hold code page 437 bytes whatever the encoding of the source: ü is 0xFC in
// the Windows-1252 sample and 0x81 here. This constant, kTen and kTenScores must stay above
// kHinted, which copies them while the file's globals are initialized in order.
const Bytes kWindowsClass = concat({
    record("M\x81"
           "ller-L\x81"
           "denscheid, J\x94rg",
           "9a", "R 12", "3. Std", {85, 92, 77, 100, 0, 64, 78, 99, 50, 3}),
    record("Wei\xE1, Zo\x89", "9a", "R 12", "3. Std", {71, 68, 80, 77, 90, 84, 66, 73, 88, 79}),
    record("\x8Fstr\x94m, Bj\x94rn", "9b", "R 14", "4. Std",
           {88, 91, 79, 94, 85, 90, 87, 92, 86, 89}),
    record("Fran\x87oise Lef\x8Avre", "9b", "R 14", "4. Std",
           {65, 70, 58, 62, 71, 66, 69, 60, 64, 67}),
});

// The leading comma lets this follow four text cells, which makes a row of fourteen. The values
// must stay the same as those of kTenScores.
const std::string kTen = ",1,2,3,4,5,6,7,8,9,10";
constexpr std::array<int, 10> kTenScores{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Hinted {
    const char* what;
    std::string bytes;
    std::string error;  // the one error without --encoding, up to the first likely encoding
    // Stated apart from the error text, so that the name in the message is checked against the
    // enumerator it has to stand for.
    Encoding hinted;    // the encoding its hint names
    Bytes file;         // what the hinted encoding gives
};

// clang-format off
const std::vector<Hinted> kHinted{
    {"a Windows-1252 semicolon file (its header is the first to hold a letter)",
     sample("class-windows-1252.csv"),
     "in.csv:1:1: byte 0xFC is not UTF-8; the file looks like Windows-1252 (\"Schüler\"): use --encoding windows-1252",
     Encoding::Windows1252, kWindowsClass},
    {"a Latin-1 file: Windows-1252 reads its letters the same",
     "\"J\xF6nsson, \xC5sa\",A,B,C" + kTen + "\r\n\"N\xFA\xF1" "ez, Jos\xE9\",A,B,C" + kTen + "\r\n",
     "in.csv:1:1: byte 0xF6 is not UTF-8; the file looks like Windows-1252 (\"Jönsson\"): use --encoding windows-1252",
     Encoding::Windows1252,
     concat({record("J\x94nsson, \x8Fsa", "A", "B", "C", kTenScores),
             record("N\xA3\xA4" "ez, Jos\x82", "A", "B", "C", kTenScores)})},
    {"a code page 437 file with bytes Windows-1252 lacks",
     "NAME,D1,D2,D3,S0,S1,S2,S3,S4,S5,S6,S7,S8,S9\r\n\"M\x9ALLER, JOS\x90\",\x8FSTR\x94M,B,C" + kTen + "\r\n",
     "in.csv:2:1: byte 0x9A is not UTF-8; the file looks like code page 437 (\"MÜLLER\"): use --encoding cp437",
     Encoding::Cp437, record("M\x9ALLER, JOS\x90", "\x8FSTR\x94M", "B", "C", kTenScores)},
    {"a code page 437 file whose bytes Windows-1252 reads as marks",
     "\"J\x94rg Zo\x89\",H\x82l\x8Ane,B,C" + kTen + "\r\n",
     "in.csv:1:1: byte 0x94 is not UTF-8; the file looks like code page 437 (\"Jörg\"): use --encoding cp437",
     Encoding::Cp437, record("J\x94rg Zo\x89", "H\x82l\x8Ane", "B", "C", kTenScores)},
    {"UTF-16 without a byte-order mark",
     utf16(u"BAKER,A,B,C,1,2,3,4,5,6,7,8,9,10\r\nM\u00DCLLER,A,B,C,1,2,3,4,5,6,7,8,9,10\r\n"),
     "in.csv:1:1: byte 0x00 is no character of a text; the file looks like UTF-16: use --encoding utf-16",
     Encoding::Utf16,
     concat({record("BAKER", "A", "B", "C", kTenScores), record("M\x9ALLER", "A", "B", "C", kTenScores)})},
};
// clang-format on

TEST(Encodings, AFileThatIsNotUtf8GetsAHintThatReadsItRight) {
    TextConverter converter;
    for (const Hinted& c : kHinted) {
        const ImportResult plain = importCsv(c.bytes, {}, converter);
        EXPECT_FALSE(plain.ok()) << c.what;
        const std::vector<std::string> said = lines(plain);
        ASSERT_EQ(said.size(), 1u) << c.what;
        // The most likely first, then maybe others that the bytes do not rule out.
        EXPECT_TRUE(said[0].starts_with(c.error)) << c.what << "\n" << said[0];
        const std::string others = said[0].substr(std::min(c.error.size(), said[0].size()));
        EXPECT_TRUE(others.empty() || others.starts_with("; it may also be ")) << others;

        // The hint, followed, gives the records.
        const std::string use = "use --encoding ";
        const std::size_t at = c.error.find(use);
        ASSERT_NE(at, std::string::npos) << c.what;
        const std::optional<Encoding> named = encodingNamed(c.error.substr(at + use.size()));
        ASSERT_EQ(named, c.hinted) << c.what;
        const ImportResult followed = importCsv(c.bytes, encoded(*named), converter);
        EXPECT_TRUE(followed.ok()) << c.what << "\n" << ::testing::PrintToString(lines(followed));
        EXPECT_EQ(followed.file, c.file) << c.what;
    }
}

TEST(Encodings, Latin1AndWindows1252DifferOnlyWhereLatin1HasControls) {
    TextConverter converter;
    const std::string latin = "\"J\xF6nsson, \xC5sa\",A,B,C" + kTen;
    EXPECT_EQ(importCsv(latin, encoded(Encoding::Latin1), converter).file,
              record("J\x94nsson, \x8Fsa", "A", "B", "C", kTenScores));
    // 0x80 is the euro sign in Windows-1252 and a control in Latin-1; 0x81 is neither.
    const std::string euro = "\"5 \x80\",A,B,C" + kTen;
    EXPECT_EQ(
        lines(importCsv(euro, encoded(Encoding::Latin1), converter)),
        std::vector<std::string>{"in.csv:1:1: column A (name): U+0080 is not in code page 437"});
    EXPECT_EQ(lines(importCsv(euro, encoded(Encoding::Windows1252), converter)),
              std::vector<std::string>{
                  "in.csv:1:1: column A (name): \"€\" (U+20AC) is not in code page 437 "
                  "(--transliterate stores it as \"EUR\")"});
    const std::vector<std::string> lacking =
        lines(importCsv("\"M\x81ller\",A,B,C" + kTen, encoded(Encoding::Windows1252), converter));
    ASSERT_EQ(lacking.size(), 1u);
    EXPECT_TRUE(
        lacking[0].starts_with("in.csv:1:1: byte 0x81 is not Windows-1252; the file looks "
                               "like code page 437 (\"Müller\"): use --encoding cp437"))
        << lacking[0];
}

TEST(Encodings, AUtf16FileIsFoundByItsByteOrderMark) {
    TextConverter converter;
    const std::string file = sample("class-utf16.csv");
    ASSERT_EQ(file.substr(0, 2), "\xFF\xFE");
    const ImportResult refused = importCsv(file, {}, converter);
    EXPECT_EQ(refused.encoding, Encoding::Utf16);
    EXPECT_EQ(lines(refused, "class-utf16.csv"),
              (std::vector<std::string>{
                  "class-utf16.csv:2:1: column A 'Name': \"Ø\" (U+00D8) is not in code page 437 "
                  "(--transliterate stores it as \"O\")",
                  "class-utf16.csv:3:1: column A 'Name': \"ř\" (U+0159) is not in code page 437 "
                  "(--transliterate stores it as \"r\")",
                  "class-utf16.csv:4:1: column A 'Name': \"ễ\" (U+1EC5) is not in code page 437 "
                  "(--transliterate stores it as \"e\")"}));

    ImportOptions spelled;
    spelled.transliterate = true;
    const ImportResult taken = importCsv(file, spelled, converter);
    EXPECT_TRUE(taken.ok());
    EXPECT_EQ(lines(taken, "class-utf16.csv"),
              (std::vector<std::string>{
                  "class-utf16.csv:2:1: warning: column A 'Name': \"Ødegård, Ingrid\" stored as "
                  "\"Odegård, Ingrid\"",
                  "class-utf16.csv:3:1: warning: column A 'Name': \"Dvořák, Antonín\" stored as "
                  "\"Dvorák, Antonín\"",
                  "class-utf16.csv:4:1: warning: column A 'Name': \"Nguyễn, Thị\" stored as "
                  "\"Nguyen, Thi\""}));
    EXPECT_EQ(taken.file, concat({record("Odeg\x86"
                                         "rd, Ingrid",
                                         "GRADE 10", "ROOM 2", "PERIOD 1",
                                         {91, 88, 95, 79, 84, 90, 86, 93, 80, 87}),
                                  record("Dvor\xA0k, Anton\xA1n", "GRADE 10", "ROOM 2", "PERIOD 1",
                                         {72, 65, 70, 81, 77, 69, 74, 68, 73, 71}),
                                  record("Nguyen, Thi", "GRADE 10", "ROOM 3", "PERIOD 2",
                                         {85, 90, 88, 92, 79, 83, 91, 87, 86, 89}),
                                  record("BAKER, ANN", "GRADE 10", "ROOM 3", "PERIOD 2",
                                         {85, 92, 7, 100, 0, 64, 78, 99, 50, 3})}));
}

TEST(Encodings, Utf16InEitherByteOrder) {
    TextConverter converter;
    const std::u16string text = u"\u00C9MILE;A;B;C;1;2;3;4;5;6;7;8;9;10\n";
    const Bytes expected = record("\x90MILE", "A", "B", "C", kTenScores);
    for (const bool bigEndian : {false, true}) {
        const std::string marked = (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + utf16(text, bigEndian);
        // The mark settles the byte order and must not reach the name, whose first byte is 0x90
        // for É.
        EXPECT_EQ(importCsv(marked, {}, converter).file, expected) << bigEndian;
        // The same option serves both orders, so without a mark the order has to come from the
        // text's own bytes.
        EXPECT_EQ(importCsv(utf16(text, bigEndian), encoded(Encoding::Utf16), converter).file,
                  expected)
            << bigEndian;
    }
    // A lone surrogate is no UTF-16: named with the place of the cell it stands in.
    const std::string broken =
        "\xFF\xFE" + utf16(u"A,B,C,D" + std::u16string(u",1,2,3,4,5,6,7,8,9,10\nE,") +
                           std::u16string(1, u'\xD800') + u"F");
    // Row 1 is whole; in row 2 the cell after "E," holds 0xD800 followed by F, which is no low
    // surrogate. The bytes are named in file order, 00 before D8, and the short row gets no second
    // error.
    EXPECT_EQ(
        lines(importCsv(broken, {}, converter)),
        std::vector<std::string>{"in.csv:2:2: bytes 0x00 0xD8 are not UTF-16; the rest of the "
                                 "file looks like UTF-16: correct the bytes there"});
}

}  // namespace
}  // namespace brenk::scores

namespace brenk::scores {
namespace {

TEST(Encodings, AFileReadInItsOwnSetIsNotWarnedAbout) {
    // Windows-1252 bytes: an apostrophe 0x92 between letters, á 0xE1, ø 0xF8, Æ 0xC6.
    const std::string csv =
        "\"O\x92"
        "Brien, Se\xE1n\",A,B,C" +
        kTen +
        "\r\n\"S\xF8rensen, \xC6"
        "bel\xF8\",A,B,C" +
        kTen + "\r\n";
    TextConverter converter;
    const ImportResult plain = importCsv(csv, {}, converter);
    ASSERT_EQ(lines(plain).size(), 1u);
    EXPECT_TRUE(lines(plain)[0].starts_with(
        "in.csv:1:1: byte 0x92 is not UTF-8; the file looks like Windows-1252 (\"O’Brien\"): use "
        "--encoding windows-1252"))
        << lines(plain)[0];

    ImportOptions named = encoded(Encoding::Windows1252);
    named.transliterate = true;
    const ImportResult taken = importCsv(csv, named, converter);
    EXPECT_EQ(
        lines(taken),
        (std::vector<std::string>{
            "in.csv:1:1: warning: column A (name): \"O’Brien, Seán\" stored as \"O'Brien, Seán\"",
            "in.csv:2:1: warning: column A (name): \"Sørensen, Æbelø\" stored as \"Sorensen, "
            "Æbelo\""}));
    EXPECT_EQ(taken.file, concat({record("O'Brien, Se\xA0n", "A", "B", "C", kTenScores),
                                  record("Sorensen, \x92"
                                         "belo",
                                         "A", "B", "C", kTenScores)}));
}

}  // namespace
}  // namespace brenk::scores
