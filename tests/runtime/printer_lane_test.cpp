// Whole reports with the printer offering a lane (a window into its buffer that the usual items
// are written into without a call) of many sizes: every byte printed, every cell shown and the
// way the run ends are those of a printer without a lane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixture.hpp"

namespace brenk::report::test {
namespace {

struct Outcome {
    int code = 0;
    std::string printed;
    std::vector<std::string> rows;
    std::uint64_t laneBytes = 0;
};

// One run over `students` (or `scoreBytes` when given), the printer's lane `lane` bytes long.
Outcome runWithLane(std::size_t lane, const std::vector<Student>& students,
                    const std::string& scoreBytes = "") {
    ReportRun r;
    r.pc.printer.offerLane(lane);
    if (scoreBytes.empty()) {
        r.writeStudents(students);
    } else {
        r.writeScoreFile(scoreBytes);
    }
    Outcome out;
    out.code = r.run();
    out.printed = r.printed();
    for (int row = 1; row <= 25; ++row) out.rows.push_back(r.pc.row(row));
    out.laneBytes = r.pc.printer.port(0).laneBytes;
    return out;
}

std::vector<Student> manyStudents(int count) {
    std::vector<Student> students;
    for (int i = 0; i < count; ++i) {
        Student s = bakerAnn();
        s.name = "STUDENT " + std::to_string(i + 1);
        for (std::size_t j = 0; j < s.scores.size(); ++j)
            s.scores[j] = static_cast<std::int16_t>((i * 37 + static_cast<int>(j) * 11) % 1000);
        students.push_back(s);
    }
    return students;
}

// Lane sizes around the lengths of the report's items (1, 2, 3, 30 and 32 bytes, a line end
// of two) and the lane's largest.
const std::size_t kLanes[] = {1, 2, 3, 4, 5, 29, 30, 31, 32, 33, 34, 80, 255, 256};

TEST(PrinterLane, ReportsPrintTheirLaidOutPagesWhateverTheLaneSize) {
    Student controlBytes = bakerAnn();
    controlBytes.name = padded("AB\rCD\tEF", 30);
    Student wide = bakerAnn();
    wide.scores = {1000, -32768, 5, -5, 999, -99, 32767, 0, 1, -1};
    // Six fields of four digits push the ninth blank to the 80th column: the line ends there,
    // before the last score.
    Student blankAtTheWidth = bakerAnn();
    blankAtTheWidth.scores = {1000, 2000, 3000, 4000, 5000, 6000, 1, 2, 3, 4};
    Student narrowDetails = bakerAnn();
    narrowDetails.detail1 = std::string(10, '\x1F');
    narrowDetails.detail3 = "\x7F\x80\xFF";

    struct Case {
        const char* what;
        std::vector<Student> students;
        bool laidOut;  // the fixture's report() describes the page (names of counted bytes)
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"the worked example", {bakerAnn(), bakerAnn()}, true},
        {"three pages", manyStudents(40), true},
        {"wide scores broken by the printer", {wide, blankAtTheWidth, bakerAnn(), wide}, true},
        {"control bytes in a name and the details", {controlBytes, narrowDetails}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Outcome none = runWithLane(0, c.students);
        ASSERT_EQ(none.code, 0) << c.what;
        EXPECT_EQ(none.laneBytes, 0u);
        if (c.laidOut) {
            ASSERT_EQ(none.printed, report(c.students, {defaultReading()})) << c.what;
        }
        for (const std::size_t lane : kLanes) {
            SCOPED_TRACE(std::string(c.what) + ", lane of " + std::to_string(lane));
            const Outcome with = runWithLane(lane, c.students);
            EXPECT_EQ(with.code, none.code);
            EXPECT_EQ(with.printed, none.printed);
            EXPECT_EQ(with.rows, none.rows);
            // Short lanes take the one-byte items; long ones nearly everything.
            EXPECT_GT(with.laneBytes, 0u);
            if (lane >= 80) {
                EXPECT_GT(with.laneBytes, with.printed.size() / 2);
            }
        }
    }
}

TEST(PrinterLane, OddScoreFilesEndAsWithoutALane) {
    // A partial record, a record count that rounds up, a file of one byte.
    const std::vector<std::string> files = {
        recordBytes(bakerAnn()) + std::string(40, '\xEE'),
        recordBytes(bakerAnn()) + recordBytes(bakerAnn()).substr(0, 41),
        std::string(1, 'x'),
    };
    for (const std::string& bytes : files) {
        const Outcome none = runWithLane(0, {}, bytes);
        for (const std::size_t lane : {1u, 7u, 256u}) {
            SCOPED_TRACE("file of " + std::to_string(bytes.size()) + " bytes, lane of " +
                         std::to_string(lane));
            const Outcome with = runWithLane(lane, {}, bytes);
            EXPECT_EQ(with.code, none.code);
            EXPECT_EQ(with.printed, none.printed);
            EXPECT_EQ(with.rows, none.rows);
        }
    }
}

TEST(PrinterLane, AFailureScriptedForALaterByteIsMetAtTheSameItem) {
    // The lane opens only once the printer's scripted statuses have run out, so a failure due
    // at byte n is still met by the n-th byte, whatever items came before it.
    for (const std::size_t failAt : {0u, 1u, 236u, 268u, 300u, 420u}) {
        std::string printedWithout;
        std::vector<std::string> rowsWithout;
        for (const std::size_t lane : {0u, 3u, 256u}) {
            SCOPED_TRACE("failure at byte " + std::to_string(failAt) + ", lane of " +
                         std::to_string(lane));
            ReportRun r;
            r.pc.printer.offerLane(lane);
            auto& script = r.pc.printer.port(0).statusScript;
            script.assign(failAt, 0x90);
            script.push_back(0x29);  // out of paper, I/O error, time-out
            r.writeStudents(manyStudents(3));
            EXPECT_EQ(r.run(), 3);
            EXPECT_EQ(r.printed().size(), failAt);
            std::vector<std::string> rows;
            for (int row = 1; row <= 25; ++row) rows.push_back(r.pc.row(row));
            if (lane == 0) {
                printedWithout = r.printed();
                rowsWithout = rows;
            } else {
                EXPECT_EQ(r.printed(), printedWithout);
                EXPECT_EQ(rows, rowsWithout);
            }
        }
    }
}

}  // namespace
}  // namespace brenk::report::test
