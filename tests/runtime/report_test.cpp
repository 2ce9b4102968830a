// Whole runs of the report: what reaches the printer, page by page, and what the display shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/place.hpp"
#include "report/program.hpp"
#include "report_fixture.hpp"

namespace brenk::report::test {
namespace {

// The printed lines, split at every 13 10.
std::vector<std::string> lines(const std::string& printed) {
    // A text with n line ends gives n + 1 entries, since what follows the last end is kept too: a
    // print that stops right after a line end has "" as its last entry.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = printed.find(kCrLf); at != std::string::npos;
         at = printed.find(kCrLf, start)) {
        out.push_back(printed.substr(start, at - start));
        start = at + 2;
    }
    out.push_back(printed.substr(start));
    return out;
}

// The text at columns from..to (counted from 1) of a line.
std::string columns(const std::string& line, int from, int to) {
    // substr throws when its start lies past the end, so a line that is too short gives "" and the
    // comparison fails instead. A line that ends inside the range gives the part it has.
    if (line.size() < static_cast<std::size_t>(from - 1)) return "";
    return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

TEST(ReportLayout, WorkedExampleColumnByColumn) {
    ReportRun r;
    r.writeStudents({bakerAnn(), bakerAnn()});
    ASSERT_EQ(r.run(), 0);
    const std::vector<std::string> l = lines(r.printed());
    ASSERT_EQ(l.size(), 14u);  // 7 header lines, 2 x 3 student lines, nothing after the last end

    EXPECT_EQ(columns(l[0], 1, 1), "\x8C");
    EXPECT_EQ(columns(l[0], 2, 29), std::string(28, ' '));
    EXPECT_EQ(columns(l[0], 30, 49), "BRENK STUDENT REPORT");
    EXPECT_EQ(columns(l[0], 50, 54), std::string(5, ' '));
    EXPECT_EQ(columns(l[0], 55, 64), "03-01-2026");
    EXPECT_EQ(columns(l[0], 65, 69), std::string(5, ' '));
    EXPECT_EQ(l[0].substr(69), "09:05:07");
    EXPECT_EQ(l[1], " ");
    EXPECT_EQ(l[2], " ");
    EXPECT_EQ(columns(l[3], 1, 29), "STUDENT NAME" + std::string(17, ' '));
    EXPECT_EQ(l[3].size(), 70u);
    EXPECT_EQ(l[4].size(), 71u);
    // Heading d has a field of three columns with the digit in the middle: for d = 2 the
    // underscores fill columns 41 to 43 and the digit stands in 42.
    for (int d = 0; d <= 9; ++d) {
        EXPECT_EQ(columns(l[3], 34 + 4 * d, 34 + 4 * d), std::to_string(d));
        EXPECT_EQ(columns(l[4], 33 + 4 * d, 35 + 4 * d), "___");
        EXPECT_EQ(columns(l[3], 31 + 4 * d, 33 + 4 * d), "   ");
    }
    EXPECT_EQ(l[5], " ");
    EXPECT_EQ(l[6], " ");

    const char* scores[] = {"  85", " 92", "  7", "100", "  0", " 64", " 78", " 99", " 50", "  3"};
    EXPECT_EQ(columns(l[7], 1, 30), padded("BAKER, ANN", 30));
    EXPECT_EQ(columns(l[7], 31, 32), "  ");
    EXPECT_EQ(columns(l[7], 33, 35), " 85");
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(columns(l[7], 33 + 4 * i, 35 + 4 * i), scores[i]) << i;
        EXPECT_EQ(columns(l[7], 32 + 4 * i, 32 + 4 * i), " ");
    }
    EXPECT_EQ(l[7].substr(71), "  ");  // blanks in 72 and 73, then the line end
    // Detail 1 takes 10 columns and two blanks after it, detail 2 takes 8, then " - ", then 8 for
    // detail 3: 31 bytes with the padding.
    EXPECT_EQ(l[8], "ALPHA       BRAVO    - CHARLIE ");
    EXPECT_EQ(l[9], " ");
    EXPECT_EQ(l[10], l[7]);
    EXPECT_EQ(l[11], l[8]);
    EXPECT_EQ(l[12], " ");
    EXPECT_EQ(l[13], "");

    EXPECT_EQ(r.printed(), report({bakerAnn(), bakerAnn()}, {defaultReading()}));
}

std::vector<Student> classOf(int n) {
    std::vector<Student> students;
    for (int i = 0; i < n; ++i) {
        Student s;
        char name[32];
        std::snprintf(name, sizeof name, "STUDENT %02d", i + 1);
        s.name = name;
        s.detail1 = "ROOM " + std::to_string(i % 7);
        // The remainder runs from 0 to 1098, and less 99 that is -99 to 999, the scores that fit
        // three columns. Student 0 begins with -99, -92, -85.
        for (int k = 0; k < 10; ++k)
            s.scores[static_cast<std::size_t>(k)] =
                static_cast<std::int16_t>((i * 13 + k * 7) % 1099 - 99);
        students.push_back(s);
    }
    return students;
}

// The counts lie on both sides of the page boundaries: 1 and 17 students need one header, 18 and
// 34 two, 35 three. The second reading is 60 hundredths past 23:59:59 and is expected as 24:00:00
// with the date unchanged: the time is rounded to a second without moving the date on.
TEST(ReportLayout, SeventeenStudentsToAPageWithAFreshClockReadingPerHeader) {
    // clang-format off
    const std::vector<Reading> readings = {
        {{1999, 12, 31, 5}, {23, 59, 58, 10}, "12-31-1999", "23:59:58"},
        {{1999, 12, 31, 5}, {23, 59, 59, 60}, "12-31-1999", "24:00:00"},
        {{2000, 1, 1, 6}, {0, 0, 1, 0}, "01-01-2000", "00:00:01"},
    };
    // clang-format on
    for (int n : {1, 17, 18, 34, 35}) {
        SCOPED_TRACE(n);
        ReportRun r;
        r.setReadings(readings);
        const std::vector<Student> students = classOf(n);
        r.writeStudents(students);
        ASSERT_EQ(r.run(), 0);
        EXPECT_EQ(r.printed(), report(students, readings));
        // Rounds up to whole pages: 17 students give 33 / 17 = 1, and 18 give 34 / 17 = 2.
        const int headers = (n + 16) / 17;
        std::size_t pageStarts = 0;
        for (char c : r.printed()) pageStarts += c == '\x8C' ? 1 : 0;
        EXPECT_EQ(pageStarts, static_cast<std::size_t>(headers));
        // One date and one time for each header: with 18 students a clock read once a run would
        // give 1, once a student 18, not 2.
        EXPECT_EQ(r.pc.clock.dateReads, headers);
        EXPECT_EQ(r.pc.clock.timeReads, headers);
    }
}

// The print column counts only bytes from 32 up, though the other bytes of the name are handled by
// the printer too. The blanks needed before the scores therefore depend on what the name holds,
// not on its length.
TEST(ReportLayout, NameWithBytesBelow32StillHasItsScoresFromColumn33) {
    ReportRun r;
    Student zeros = bakerAnn();
    zeros.name = std::string("ABCDE") + std::string(25, '\0');
    Student carriageReturn = bakerAnn();
    // After the carriage return the column counts anew: CD and 25 padding blanks make 27, so 4
    // blanks reach column 31 and one more comes before the scores.
    carriageReturn.name = padded("AB\rCD", 30);
    r.writeStudents({zeros, carriageReturn});
    ASSERT_EQ(r.run(), 0);

    std::string scores;
    for (std::int16_t s : bakerAnn().scores) scores += scoreField(s) + " ";
    scores += " ";
    const std::string details = "ALPHA       BRAVO    - CHARLIE ";
    // Five counted bytes, then the tab to column 32 writes 26 blanks and the item one more.
    const std::string first =
        zeros.name + std::string(26, ' ') + " " + scores + kCrLf + details + kCrLf + " " + kCrLf;
    // The carriage return ends a printed line inside the name; the column restarts there.
    const std::string second = "AB\r\nCD" + std::string(25, ' ') + std::string(4, ' ') + " " +
                               scores + kCrLf + details + kCrLf + " " + kCrLf;
    EXPECT_EQ(r.printed(), pageHeader("03-01-2026", "09:05:07") + first + second);
}

TEST(ReportLayout, WideScoresPushTheLineOnAndThePrinterBreaksIt) {
    Student wide = bakerAnn();
    wide.scores = {1000, -32768, 5, -5, 999, -99, 32767, 0, 1, -1};
    Student widest = bakerAnn();
    widest.scores.fill(-32768);
    Student extremes = bakerAnn();
    extremes.scores = {32767, -32768, 1000, -100, 0, 0, 0, 0, 0, 0};
    const std::vector<Student> students = {wide, widest, extremes, bakerAnn()};
    ReportRun r;
    r.writeStudents(students);
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.printed(), report(students, {defaultReading()}));
    // The first line: 32 columns and 81 bytes of scores and blanks, broken after the 80th, so
    // its last two blanks make a printed line of their own. The all-minimum line: ten "%-32768 "
    // and a blank make 113 counted bytes, broken after the 80th.
    const std::vector<std::string> l = lines(r.printed());
    // The first student has 32 bytes before the scores, 6 + 8 + 7 for the three wide ones, 7 x 4
    // for the others and a closing blank: 82, printed as 80 and 2. The second has 32 + 10 x 8 + 1
    // = 113, printed as 80 and 33, and starts at l[11] because the first student takes four lines.
    EXPECT_EQ(l[7].size(), 80u);
    EXPECT_EQ(l[8], "  ");
    EXPECT_EQ(l[11].size(), 80u);
    EXPECT_EQ(l[12].size(), 33u);
    EXPECT_EQ(l[7].substr(32, 6), "%1000 ");
}

// Half a record or more at the end counts as a student: 39 bytes give none, 40 give one. The
// expected text is built from the raw bytes, so a cut record shows its zeros.
TEST(RecordCount, FileLengthDecidesHowManyStudentsArePrinted) {
    struct Case {
        std::size_t length;
        int students;
    };
    const Case cases[] = {{0, 0}, {39, 0}, {40, 1}, {119, 1}, {120, 2}, {199, 2}, {200, 3}};
    std::string full;
    for (const Student& s : classOf(3)) full += recordBytes(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ReportRun r;
        r.writeScoreFile(full.substr(0, c.length));
        ASSERT_EQ(r.run(), 0);
        // Records past the end of the file read as zero bytes.
        const std::string content = full.substr(0, c.length) + std::string(240, '\0');
        std::vector<Student> expected;
        std::string printedExpected;
        if (c.students > 0) printedExpected = pageHeader("03-01-2026", "09:05:07");
        for (int k = 0; k < c.students; ++k) {
            const std::string rec = content.substr(static_cast<std::size_t>(k) * 80, 80);
            std::string scores;
            for (std::size_t i = 0; i < 10; ++i) {
                // Scores start at byte 56, low byte first. Without the unsigned casts a low byte
                // from 0x80 up could be sign-extended over the high one. 0x9D and 0xFF join to
                // 0xFF9D, which is -99.
                const auto lo = static_cast<std::uint8_t>(rec[56 + 2 * i]);
                const auto hi = static_cast<std::uint8_t>(rec[57 + 2 * i]);
                scores += scoreField(static_cast<std::int16_t>(lo | hi << 8)) + " ";
            }
            std::string line = rec.substr(0, 30);
            int counted = 0;
            // Only bytes from 32 up move the column: a name of 30 such bytes gets 31 - 30 = 1
            // blank, and one more follows before the scores.
            for (char ch : line) counted += static_cast<std::uint8_t>(ch) >= 32 ? 1 : 0;
            line += std::string(static_cast<std::size_t>(31 - counted), ' ') + " " + scores + " ";
            printedExpected += line + kCrLf + rec.substr(30, 10) + "  " + rec.substr(40, 8) +
                               " - " + rec.substr(48, 8) + kCrLf + " " + kCrLf;
        }
        EXPECT_EQ(r.printed(), printedExpected);
        EXPECT_EQ(r.pc.trimmedRow(14), "REPORT FINISHED");
    }
}

// Forty bytes hold just the name (30) and detail 1 (10); the rest of the record reads as zero
// bytes, scores included.
TEST(RecordCount, PartialRecordOfFortyBytesPrintsZeroScores) {
    ReportRun r;
    r.writeScoreFile(recordBytes(bakerAnn()).substr(0, 40));
    ASSERT_EQ(r.run(), 0);
    const std::vector<std::string> l = lines(r.printed());
    ASSERT_GE(l.size(), 9u);
    std::string zeros;
    for (int i = 0; i < 10; ++i) zeros += "  0 ";
    EXPECT_EQ(l[7], padded("BAKER, ANN", 30) + "  " + zeros + " ");
    // Details 2 and 3 reach the printer as eight zero bytes each, not as blanks.
    EXPECT_EQ(l[8], "ALPHA     " + std::string("  ") + std::string(8, '\0') + " - " +
                        std::string(8, '\0'));
}

struct CountCase {
    std::uint32_t length;
    int count;  // -1: Overflow
};

// Works on lengths alone, with no file. The largest length that counts is 32767 x 80 + 39 =
// 2621399; one byte more rounds up to 32768, which a 16-bit integer cannot hold.
TEST(RecordCount, RoundsHalfARecordUpAndOverflowsPast32767) {
    const CountCase cases[] = {{0, 0},           {39, 0},       {40, 1},      {119, 1},
                               {120, 2},         {199, 2},      {200, 3},     {800, 10},
                               {2621399, 32767}, {2621400, -1}, {4000000, -1}};
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.length);
        try {
            // If an expected overflow does not come, the comparison with -1 fails; if one comes
            // unexpectedly, the handler's check of c.count fails.
            const values::Integer n = recordCountFor(values::Double::fromByteCount(c.length));
            EXPECT_EQ(n.value(), c.count);
        } catch (const base::RuntimeError& e) {
            EXPECT_EQ(c.count, -1);
            EXPECT_EQ(e.code, base::ErrorCode::Overflow);
        }
    }
}

TEST(ReportRunDisplay, NormalRunShowsTitlePromptAndFinishedMessage) {
    ReportRun r;
    r.writeScoreFile("");
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(r.printed().empty());
    const std::string top = std::string(1, '\xC9') + std::string(39, '\xCD') + "\xBB";
    const std::string side = std::string(1, '\xBA');
    // Compared with its trailing blanks, unlike the trimmed rows below, so this row is checked
    // over the full width: 19 + 41 + 20 = 80.
    EXPECT_EQ(r.pc.row(1), std::string(19, ' ') + top + std::string(20, ' '));
    EXPECT_EQ(r.pc.trimmedRow(2), std::string(19, ' ') + side + std::string(39, ' ') + side);
    EXPECT_EQ(r.pc.trimmedRow(3),
              std::string(19, ' ') + side + "    BRENK STUDENT REPORT GENERATOR     " + side);
    EXPECT_EQ(r.pc.trimmedRow(4),
              std::string(19, ' ') + side + "                 by                    " + side);
    EXPECT_EQ(r.pc.trimmedRow(5),
              std::string(19, ' ') + side + "          Dorwen P. Halvick            " + side);
    EXPECT_EQ(r.pc.trimmedRow(6), r.pc.trimmedRow(2));
    EXPECT_EQ(r.pc.trimmedRow(7), std::string(19, ' ') + "\xC8" + std::string(39, '\xCD') + "\xBC");
    for (int row = 8; row <= 12; ++row) EXPECT_EQ(r.pc.trimmedRow(row), "") << row;
    EXPECT_EQ(r.pc.trimmedRow(13), "Enter name of Score file to print? SCORES.DAT");
    EXPECT_EQ(r.pc.trimmedRow(14), "REPORT FINISHED");
    EXPECT_EQ(r.pc.trimmedRow(15), "");
    EXPECT_EQ(r.pc.screen().cursorRow(), 15);
    EXPECT_EQ(r.pc.screen().cursorColumn(), 0);
}

TEST(ReportRunDisplay, MissingFileIsCreatedEmptyAndPrintsNothing) {
    ReportRun r;
    ASSERT_EQ(r.run("NEWFILE.DAT"), 0);
    EXPECT_TRUE(r.printed().empty());
    EXPECT_EQ(r.pc.trimmedRow(14), "REPORT FINISHED");
    std::error_code ec;
    bool found = false;
    // The directory is searched for either spelling, so the test holds whichever case the new
    // file's name is stored in.
    for (const auto& entry : std::filesystem::directory_iterator(r.dir)) {
        if (entry.path().filename().string() == "NEWFILE.DAT" ||
            entry.path().filename().string() == "newfile.dat") {
            found = true;
            // With an error code file_size does not throw; on failure it returns the largest
            // value, which is not 0, so the check fails.
            EXPECT_EQ(std::filesystem::file_size(entry.path(), ec), 0u);
        }
    }
    EXPECT_TRUE(found);
}

std::string placeText(report::Site site) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", report::kCodeBase, static_cast<unsigned>(site));
    return text;
}

// Each block has a fresh run. The address in the message belongs to the item being printed, so it
// shows how far the run came.
TEST(ReportRunDisplay, PrinterFailureEndsTheRunAtTheItemThatMetIt) {
    {
        SCOPED_TRACE("no printer: the first item of the first header");
        ReportRun r;
        r.pc.printer.port(0).present = false;
        r.writeStudents({bakerAnn()});
        EXPECT_EQ(r.run(), 3);
        EXPECT_TRUE(r.printed().empty());
        EXPECT_EQ(r.pc.trimmedRow(15),
                  "Device Unavailable at address " + placeText(report::Site::HeaderPageByte));
        EXPECT_EQ(r.pc.trimmedRow(14), "");
        EXPECT_EQ(r.pc.trimmedRow(16), "");
    }
    {
        SCOPED_TRACE("no printer and no records: nothing is sent, the run ends normally");
        ReportRun r;
        r.pc.printer.port(0).present = false;
        // 39 bytes are one short of half a record, so the count is 0 and the missing printer is
        // never met.
        r.writeScoreFile(std::string(39, 'x'));
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.pc.trimmedRow(14), "REPORT FINISHED");
    }
    {
        SCOPED_TRACE("out of paper on the first score");
        ReportRun r;
        // The header is 7 lines: 77 + 1 + 1 + 70 + 71 + 1 + 1 counted bytes and 7 line ends
        // of two bytes each; the student line then has 32 bytes before the first score.
        const std::size_t before = 77 + 1 + 1 + 70 + 71 + 1 + 1 + 7 * 2 + 32;
        auto& script = r.pc.printer.port(0).statusScript;
        // The script gives one status for each byte sent: 222 + 14 + 32 = 268 that let the byte
        // through, then one that reports the paper out on the first byte of the first score.
        script.assign(before, 0x90);
        script.push_back(0x28);
        r.writeStudents({bakerAnn()});
        EXPECT_EQ(r.run(), 3);
        EXPECT_EQ(r.printed().size(), before);  // the failing byte is not printed
        EXPECT_EQ(r.pc.trimmedRow(15), "Out of Paper at address " + placeText(report::Site::Score));
    }
}

}  // namespace
}  // namespace brenk::report::test
