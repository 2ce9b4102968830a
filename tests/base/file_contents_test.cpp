// Telling a file's contents from its first bytes: a spreadsheet saved as text (CSV, or UTF-16
// "Unicode text") is known for one, while a score file is never taken for text, whatever its
// names and scores hold, and neither is the report's own printer output taken for a
// spreadsheet.
#include "base/file_contents.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/utf16.hpp"

namespace brenk::base {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// One 80-byte record, by the layout: name 30, details 10, 8 and 8, ten scores low byte first, 4
// unused bytes.
std::string record(std::string name, std::string d1, std::string d2, std::string d3,
                   const std::vector<int>& scores,
                   const std::string& unused = std::string(4, '\0')) {
    const auto field = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    std::string r = field(std::move(name), 30) + field(std::move(d1), 10) +
                    field(std::move(d2), 8) + field(std::move(d3), 8);
    for (int i = 0; i < 10; ++i) {
        const auto v =
            static_cast<std::uint16_t>(i < static_cast<int>(scores.size()) ? scores[i] : 0);
        r += static_cast<char>(v & 0xFF);
        r += static_cast<char>(v >> 8);
    }
    return r + unused;
}

Contents guess(const std::string& file) {
    const std::vector<std::uint8_t> bytes = bytesOf(file);
    return guessContents(bytes, bytes.size());
}

// A printed report as the printer receives it: the page-start byte, the header, the ruler, then
// three lines a student (the name line holds the name's comma).
std::string printedReport(int students) {
    std::string out =
        "\x8C" + std::string(29, ' ') + "BRENK STUDENT REPORT     01-04-2027     21:30:00\r\n\r\n";
    out += "STUDENT NAME                    0   1   2   3   4   5   6   7   8   9\r\n\r\n";
    for (int i = 0; i < students; ++i) {
        out += "BAKER, ANN                       85  92   7 100   0  64  78  99  50   3 \r\n";
        out += "ALPHA       - BRAVO    - CHARLIE \r\n";
        out += " \r\n";
    }
    return out;
}

TEST(FileContents, SpreadsheetsSavedAsText) {
    struct Case {
        const char* what;
        std::string file;
        Contents expected;
    };
    const std::string row = "\"BAKER, ANN\",ALPHA,BRAVO,CHARLIE,85,92,7,100,0,64,78,99,50,3";
    const Case cases[] = {
        {"a CSV with a header, CR LF", "name,d1,d2,d3,t1,t2\r\n" + row + "\r\n" + row + "\r\n",
         Contents::Csv},
        {"a CSV of one row and a line end", row + "\n", Contents::Csv},
        {"a CSV ending without a line end", row + "\n" + row, Contents::Csv},
        {"semicolons, in UTF-8 with a byte-order mark",
         "\xEF\xBB\xBFName;Note\n\xC3\x98ster, Bo;1\n", Contents::Csv},
        {"Windows-1252 bytes", "Name,Test\nM\xFCller,85\n", Contents::Csv},
        {"a quoted cell holding a line end", "a,\"two\nlines\",c\nd,e,f\n", Contents::Csv},
        {"an old Mac CSV (CR only)", "a,b\rc,d\r", Contents::Csv},
        {"a blank line and empty rows", "a,b\n\n,,\nc,d\n", Contents::Csv},
        {"tabs", "a\tb\tc\nd\te\tf\n", Contents::Csv},
        {"Unicode text: UTF-16 with a byte-order mark, tab-separated",
         test::utf16le(u"Name\tTest 1\r\nBaker, Ann\t85\r\n\u00D8ster\t92\r\n"),
         Contents::UnicodeText},
        {"a log: text in lines, no separators", "started\nworking\ndone\n", Contents::Text},
        {"prose with a comma here and there", "One, two.\nThree.\nFour.\nFive, six.\n",
         Contents::Text},
        {"the report's own printer output", printedReport(20), Contents::Text},
        {"a PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nstream\n\x01\x02", Contents::Other},
        {"text without a line end", "a,b,c", Contents::Other},
        {"nothing", "", Contents::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guess(c.file), c.expected);
    }
}

TEST(FileContents, AScoreFileIsNeverText) {
    struct Case {
        const char* what;
        std::string file;
        Contents expected;
    };
    const std::string baker =
        record("BAKER, ANN", "ALPHA", "BRAVO", "CHARLIE", {85, 92, 7, 100, 0, 64, 78, 99, 50, 3});
    // Every byte printable (blanks and digits, a comma in every name), and the scores' bytes
    // too: 0x3031 is "10" as bytes.
    const std::string printable =
        record("SMITH, JOHN 1234", "12345", "678", "90", std::vector<int>(10, 0x3031), "    ");
    std::string allText;
    for (int i = 0; i < 12; ++i) allText += printable;
    // The same, with line feeds and commas in the scores' bytes of some records: every
    // line-end byte lies in the scores, so the file is records.
    std::string linesInScores;
    for (int i = 0; i < 12; ++i)
        linesInScores += record("SMITH, JOHN", "A,B", "C,D", "E",
                                std::vector<int>(10, i % 3 == 0 ? 0x2C0A : 0x3132), "9999");
    std::string ones;
    for (int i = 0; i < 30; ++i) ones += baker;
    const Case cases[] = {
        {"records of small scores", ones, Contents::ScoreRecords},
        {"records of printable bytes only", allText, Contents::ScoreRecords},
        {"records whose line ends lie in the scores", linesInScores, Contents::ScoreRecords},
        {"records starting like UTF-16",
         record("\xFF\xFE"
                "A",
                "B", "C", "D", std::vector<int>(10, 0x0A0A), "    "),
         Contents::ScoreRecords},
        {"zero bytes", std::string(800, '\0'), Contents::ScoreRecords},
        {"a partial record", ones.substr(0, 120), Contents::Other},
        {"a log of 160 bytes is text, not records",
         std::string(79, 'x') + "\n" + std::string(79, 'y') + "\n", Contents::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guess(c.file), c.expected);
    }
}

// Only the head of a large file is read; a CSV is known from it, and a line cut by the head's end
// is not counted.
TEST(FileContents, AnOpenFileByItsHeadWithItsOffsetKept) {
    test::TempDir dir;
    std::string csv = "name,t1,t2\n";
    while (csv.size() < 3 * kContentsHeadBytes) csv += "\"BAKER, ANN\",85,92\n";
    const std::string records(std::size_t{80} * 40, '\0');
    struct Case {
        const char* name;
        std::string file;
        Contents expected;
    } const cases[] = {{"big.csv", csv, Contents::Csv}, {"S.DAT", records, Contents::ScoreRecords}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.path() / c.name, std::ios::binary) << c.file;
        const int fd = ::open((dir.path() / c.name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
        EXPECT_EQ(contentsOf(fd), c.expected);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
        ::close(fd);
    }
    EXPECT_EQ(contentsOf(-1), std::nullopt);
}

TEST(FileContents, TheRefusalNamesTheImportThatMakesAScoreFile) {
    EXPECT_EQ(spreadsheetRefusal(Contents::Csv, "CLASS9B.CSV", "CLASS9B.CSV",
                                 scoreFileNameFor("CLASS9B.CSV")),
              "CLASS9B.CSV looks like a spreadsheet saved as CSV: make a score file with "
              "brenk-scores import CLASS9B.CSV CLASS9B.DAT");
    EXPECT_EQ(
        spreadsheetRefusal(Contents::UnicodeText, "/srv/9b.txt", "/srv/9b.txt", "/srv/My 9b.DAT"),
        "/srv/9b.txt looks like a spreadsheet saved as Unicode text (UTF-16): "
        "make a score file with brenk-scores import /srv/9b.txt '/srv/My "
        "9b.DAT'");
    struct Case {
        const char* name;
        const char* made;
    } const cases[] = {
        {"CLASS9B.CSV", "CLASS9B.DAT"},
        {"year9-maths.csv", "year9-ma.DAT"},
        {"CLASS.DAT", "CLASS1.DAT"},
        {"classdat", "classdat.DAT"},
        {".csv", "SCORES.DAT"},
        {"A, B.csv", "AB.DAT"},
        {"\xC3\x98sterby.csv", "\xC3\x98sterby.DAT"},
        {"a\xC3\x85\xC3\x85\xC3\x85\xC3\x85.csv", "a\xC3\x85\xC3\x85\xC3\x85.DAT"},
    };
    for (const Case& c : cases) EXPECT_EQ(scoreFileNameFor(c.name), c.made) << c.name;
}

}  // namespace
}  // namespace brenk::base
