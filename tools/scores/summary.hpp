// How the class did: the figures of each test and of each student, and the table of them. The
// class comes from a score file (the records the report prints) or from a spreadsheet, whose
// header names the tests and whose empty cells are tests a student did not take.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/score_record.hpp"

namespace brenk::scores {

struct ImportResult;

// A fraction's value to one decimal, rounded half away from zero: "74.3", "-0.5", "76.0".
std::string tenths(std::int64_t numerator, std::int64_t denominator);

struct TestFigures {
    std::string name;                  // "Test 2", "Essay"; "Score 3" in a score file
    int score = 0;                     // which of a record's ten scores (0 to 9)
    std::vector<std::int16_t> sorted;  // the scores of the students who took it, lowest first
    std::int64_t sum = 0;
    // The median as a fraction: the middle score over 1, or the two middle scores over 2.
    std::int64_t medianSum = 0;
    std::int64_t medianCount = 1;

    std::size_t count() const { return sorted.size(); }
    std::int16_t lowest() const { return sorted.front(); }
    std::int16_t highest() const { return sorted.back(); }
    // The quartile q (1 or 3) by linear interpolation between the sorted scores.
    double quartile(int q) const;
};

struct StudentFigures {
    std::uint32_t record = 0;  // from 1
    std::string name;          // as shownName gives it
    std::int64_t sum = 0;      // of the tests the student took
    int taken = 0;             // of the class's tests; a student who took none has no mean
};

struct WideScore {
    std::uint32_t record = 0;  // from 1
    std::string name;
    std::string test;
    std::int16_t score = 0;
};

struct Summary {
    std::vector<TestFigures> tests;  // the class's tests, in the order of the record
    std::vector<StudentFigures> students;
    std::vector<WideScore> wide;  // the scores the report prints with "%", in record order
    bool fromScoreFile = true;    // the records the report prints, where no test can be absent
    // Lines that say which of the record's scores are not tests of the class, and why.
    std::vector<std::string> leftOut;
};

// The figures of the records the report prints of a file of `fileBytes` bytes whose first bytes
// are `head` (a partial record it counts is read with its missing bytes as zero). A score file
// cannot hold a test not taken: with `tests` the class's tests are the first `tests` scores;
// without it every score that is 0 for every student is left out.
Summary summarize(std::span<const std::uint8_t> head, std::uint64_t fileBytes,
                  std::optional<int> tests = std::nullopt);

// The figures of an imported spreadsheet: its tests are the header's score columns, by their
// headings ("Score 0" to "Score 9" without a header), and an empty cell is a test not taken.
Summary summarize(const ImportResult& spreadsheet);

// The table as lines: a title line naming the file, the tests, the students, the wide scores.
std::vector<std::string> summaryTable(const Summary& summary, std::string_view name);

// The lines of the table's parts, for the page as well: the tests' heading and lines, with the
// tests' names padded to `nameWidth` characters (testNameWidth), a student's line, a wide
// score's line, and the notes under the tests (what "absent" means, the wide scores' count).
std::size_t testNameWidth(const Summary& summary);
std::string testHeading(std::size_t nameWidth);
std::string testLine(const TestFigures& figures, std::size_t nameWidth);
std::string studentLine(const StudentFigures& student);
std::string studentHeading();
std::string wideLine(const WideScore& wide);
std::string absentNote();
std::string wideNote(std::size_t wide);

}  // namespace brenk::scores
