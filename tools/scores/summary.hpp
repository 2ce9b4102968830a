// How the class did: the figures of each test and of each student over the records the report
// prints, and the table of them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/score_record.hpp"

namespace brenk::scores {

// A fraction's value to one decimal, rounded half away from zero: "74.3", "-0.5", "76.0".
std::string tenths(std::int64_t numerator, std::int64_t denominator);

struct TestFigures {
    std::vector<std::int16_t> sorted;  // every student's score, lowest first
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
    std::int64_t sum = 0;      // of the ten scores
};

struct WideScore {
    std::uint32_t record = 0;  // from 1
    std::string name;
    int test = 0;
    std::int16_t score = 0;
};

struct Summary {
    std::array<TestFigures, report::kScoresPerRecord> tests;
    std::vector<StudentFigures> students;
    std::vector<WideScore> wide;  // the scores the report prints with "%", in record order
};

// The figures of the records the report prints of a file of `fileBytes` bytes whose first bytes
// are `head` (a partial record it counts is read with its missing bytes as zero).
Summary summarize(std::span<const std::uint8_t> head, std::uint64_t fileBytes);

// The table as lines: a title line naming the file, the tests, the students, the wide scores.
std::vector<std::string> summaryTable(const Summary& summary, std::string_view name);

// The lines of the table's parts, for the page as well.
std::string testHeading();
std::string testLine(int test, const TestFigures& figures);
std::string studentLine(const StudentFigures& student);
std::string wideLine(const WideScore& wide);

}  // namespace brenk::scores
