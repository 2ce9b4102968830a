// What a file holds, judged by its first bytes: score records and spreadsheets are known for
// what they are, and no printer output, text or document of another kind is taken for them.
#include "base/file_kinds.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace brenk::base::test {
namespace {

std::string padded(std::string text, std::size_t width, char fill = ' ') {
    text.resize(width, fill);
    return text;
}

// One record as the layout has it: a 30-byte name, details of 10, 8 and 8 bytes, ten scores
// low byte first, and four bytes never read.
std::string record(const std::string& name, const std::vector<int>& scores, char fill = ' ') {
    std::string r = padded(name, 30, fill) + padded("GRADE 9", 10, fill) +
                    padded("ROOM 4", 8, fill) + padded("PERIOD 2", 8, fill);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto bits = static_cast<std::uint16_t>(i < scores.size() ? scores[i] : 0);
        r.push_back(static_cast<char>(bits & 0xFF));
        r.push_back(static_cast<char>(bits >> 8));
    }
    return r + std::string(4, '\0');
}

std::string records(int n, char fill = ' ') {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += record("STUDENT " + std::to_string(i),
                        {i % 100, 85, 999, -5, 0, 64, 78, 99, 50, 3}, fill);
    return bytes;
}

// A report as the printer gets it: the page start, code page 437, CR LF line ends.
std::string printedReport(int students, char nameFill = ' ') {
    std::string out = "\x8C" + std::string(28, ' ') +
                      "BRENK STUDENT REPORT     03-01-2026     09:05:07\r\n \r\n \r\n"
                      "STUDENT NAME                     0   1   2   3   4   5   6   7   8   9\r\n"
                      "                                ___ ___ ___ ___ ___ ___ ___ ___ ___ ___\r\n"
                      " \r\n \r\n";
    for (int i = 0; i < students; ++i)
        out += padded("BAKER, ANN", 30, nameFill) +
               "   85  92   7 100   0  64  78  99  50   3  \r\n"
               "ALPHA       BRAVO    - CHARLIE \r\n \r\n";
    return out;
}

FileKind judged(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t head = std::min(bytes.size(), kContentsHeadBytes);
    return judgeFileKind({data, head}, bytes.size());
}

struct Case {
    const char* what;
    std::string bytes;
    FileKind kind;
};

TEST(FileKinds, EachKindIsKnownAndNoneIsTakenForAnother) {
    // Lines of 78 printable bytes and CR LF: 80-byte "records" whose scores are letters.
    std::string eighty;
    for (int i = 0; i < 40; ++i)
        eighty += std::string(78, static_cast<char>('A' + i % 26)) + "\r\n";
    // A printer stream of the old machine: a reset code, box lines of code page 437.
    const std::string oldStream = "\x1B@" + std::string(60, '\xC4') + "\r\n\xB3 CLASS 4B \xB3\r\n" +
                                  std::string(60, '\xC4') + "\r\n\f";
    // The text printer's sheets: UTF-8, LF, a form feed between sheets, a label with a comma.
    const std::string sheets =
        "Class 8A, History" + std::string(60, ' ') +
        "Page 1\n\n"
        "                            BRENK STUDENT REPORT     03-01-2026     09:05:07\n"
        "BAKER, ANN                       85  92   7 100   0  64  78  99  50   3\n"
        "ALPHA       BRAVO    - CHARLIE\n\fBRENK \xE2\x95\x90\xE2\x95\x90 \xC3\xA9\n";
    std::string wide = records(20);
    wide += record("WIDE", {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
    const std::string csv =
        "Name,Detail 1,Detail 2,Detail 3,0,1,2,3,4,5,6,7,8,9\r\n"
        "\"BAKER, ANN\",ALPHA,BRAVO,CHARLIE,85,92,7,100,0,64,78,99,50,3\r\n"
        "\"ABERNATHY, CLIVE\",GRADE 11,ROOM 4,PERIOD 2,71,68,80,77,90,84,66,73,88,79\r\n";
    std::string utf16("\xFF\xFE", 2);
    for (const char c : std::string("Name\tScore\r\nAnn\t85\r\n")) utf16 += std::string{c, '\0'};
    std::string noise;
    // Bytes that are no text in a size of whole records pass for records: noise of another size.
    for (std::uint32_t x = 12345, i = 0; i < 4001; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 24));
    }
    // clang-format off
    const Case cases[] = {
        {"an empty file", "", FileKind::Empty},
        {"one record", records(1), FileKind::ScoreRecords},
        {"forty records", records(40), FileKind::ScoreRecords},
        {"names padded with zeros", records(40, '\0'), FileKind::ScoreRecords},
        {"a record with wide scores among others", wide, FileKind::ScoreRecords},
        // Whole records only: a score file cut short is no kind an output writes over either.
        {"a partial record after whole ones", records(5) + "BAKER", FileKind::Binary},
        {"records past the judged head", records(2000), FileKind::ScoreRecords},
        {"a printed report", printedReport(17), FileKind::PrinterOutput},
        {"two reports one after the other", printedReport(40) + printedReport(3), FileKind::PrinterOutput},
        {"a report of names holding zeros", printedReport(30, '\0'), FileKind::PrinterOutput},
        {"lines of exactly 80 bytes", eighty, FileKind::Text},
        {"an old machine's printer stream", oldStream, FileKind::PrinterOutput},
        {"the text printer's sheets", sheets, FileKind::Text},
        {"a CSV with a header", csv, FileKind::Spreadsheet},
        {"a CSV with a byte-order mark", "\xEF\xBB\xBF" + csv, FileKind::Spreadsheet},
        {"semicolons", "Name;A;B\nAnn;85;92\nClive;71;68\n", FileKind::Spreadsheet},
        {"tabs", "Name\tA\tB\nAnn\t85\t92\n", FileKind::Spreadsheet},
        {"a CSV of one row", "BAKER,85,92,7\n", FileKind::Spreadsheet},
        {"a word without a line end", "keep", FileKind::Text},
        {"prose with a comma or two", "Dear parents,\nthe marks are in.\nRegards, the school\n", FileKind::Text},
        {"Unicode text", utf16, FileKind::UnicodeText},
        {"a PDF", "%PDF-1.7\n%\xE2\xE3\n1 0 obj\n", FileKind::Pdf},
        {"a spreadsheet of today (ZIP)", std::string("PK\x03\x04\x14\0\0\0", 8), FileKind::OfficeDocument},
        {"an old spreadsheet (compound file)", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'), FileKind::OfficeDocument},
        {"a WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), FileKind::Sound},
        {"a PNG image", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), FileKind::PngImage},
        {"a JPEG image", "\xFF\xD8\xFF\xE0" + std::string(300, '\0'), FileKind::Binary},
        {"a program", "\x7F" "ELF\x02\x01\x01" + std::string(500, '\0'), FileKind::Binary},
        {"noise", noise, FileKind::Binary},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judged(c.bytes), c.kind) << fileKindWords(judged(c.bytes));
    }
}

// The name a refusal suggests: the path with the output's extension, the first free one of
// "-2", "-3", ... where a file is there, and the file that took the first name said.
TEST(FileKinds, TheSuggestedNameIsFreeAndSaysWhichNameIsTaken) {
    const brenk::test::TempDir dir("file-kinds");
    const std::string d = dir.path().string() + "/";
    for (const char* name : {"r.pdf", "t.txt", "t-2.txt", "box.d"})
        std::ofstream(d + name) << "x\n";
    struct Row {
        std::string path, extension, name, taken;
    };
    // clang-format off
    const Row rows[] = {
        {d + "s.DAT",     ".pdf", d + "s.pdf",        ""},
        {d + "r.txt",     ".pdf", d + "r-2.pdf",      d + "r.pdf"},
        {d + "r.pdf",     ".pdf", d + "r-2.pdf",      ""},  // the file refused itself
        {d + "t.DAT",     ".txt", d + "t-3.txt",      d + "t.txt"},
        {d + "NOTES",     ".txt", d + "NOTES.txt",    ""},
        {d + ".profile",  ".txt", d + ".profile.txt", ""},
        {d + "box.d/s",   ".pdf", d + "box.d/s.pdf",  ""},
        {"s.DAT",         ".PRN", "s.PRN",            ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const SuggestedName suggested = suggestedName(row.path, row.extension);
        EXPECT_EQ(suggested.name, row.name);
        EXPECT_EQ(suggested.taken, row.taken);
    }
}

}  // namespace
}  // namespace brenk::base::test
