#include "scores/summary.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/cp437.hpp"
#include "scores/csv_import.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

namespace {

using report::kRecordLength;
using report::kScoresPerRecord;

// The widest test name the table shows; a longer one is cut, its last character an ellipsis.
constexpr std::size_t kLongestTestName = 20;

std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Blanks in front up to `width` characters (a character is one code point).
std::string padLeft(const std::string& text, std::size_t width) {
    const std::size_t n = characters(text);
    return std::string(width > n ? width - n : 0, ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    const std::size_t n = characters(text);
    return text + std::string(width > n ? width - n : 0, ' ');
}

// The first `most` characters of a text, the last of them an ellipsis when it is longer.
std::string cut(const std::string& text, std::size_t most) {
    if (characters(text) <= most) return text;
    return text.substr(0, base::utf8PrefixBytes(text, most - 1)) + "\u2026";
}

// A text broken at its blanks into lines of at most `width` characters (a longer word alone).
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && characters(line) + 1 + characters(word) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string scoreName(int i) {
    return "Score " + std::to_string(i);
}

// "Score 3", "Score 3 and Score 5", "Score 6 to Score 9", "Score 1, Score 3 and Score 6 to
// Score 9": the record's scores of a list, runs of three or more as a range.
std::string scoreNames(const std::vector<int>& scores) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < scores.size();) {
        std::size_t j = i;
        while (j + 1 < scores.size() && scores[j + 1] == scores[j] + 1) ++j;
        if (j - i >= 2) {
            parts.push_back(scoreName(scores[i]) + " to " + scoreName(scores[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k) parts.push_back(scoreName(scores[k]));
        }
        i = j + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// The figures of whole records, each with the scores that are absent (bit i for score i; none
// absent when `absent` is empty), over the class's tests.
Summary figuresOf(std::span<const std::uint8_t> records, std::span<const std::uint16_t> absent,
                  std::vector<TestFigures> tests) {
    Summary summary;
    summary.tests = std::move(tests);
    const std::size_t n = records.size() / kRecordLength;
    summary.students.reserve(n);
    for (TestFigures& test : summary.tests) test.sorted.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        const report::RecordBytes record(records.data() + r * kRecordLength, kRecordLength);
        const std::uint16_t missing = r < absent.size() ? absent[r] : 0;
        const auto number = static_cast<std::uint32_t>(r + 1);
        StudentFigures student{number, shownName(record), 0, 0};
        for (TestFigures& test : summary.tests) {
            if ((missing >> test.score) & 1u) continue;
            const std::int16_t score = report::scoreAt(record, test.score);
            test.sorted.push_back(score);
            test.sum += score;
            student.sum += score;
            ++student.taken;
            if (report::printsWider(score))
                summary.wide.push_back({number, student.name, test.name, score});
        }
        summary.students.push_back(std::move(student));
    }
    // Sorted by counting: a score is one of 65,536 values, so a class of any size takes two
    // passes over its scores and one over the values.
    std::vector<std::uint32_t> counts(std::size_t{1} << 16);
    for (TestFigures& test : summary.tests) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const std::int16_t score : test.sorted)
            ++counts[static_cast<std::uint16_t>(score + 32768)];
        auto next = test.sorted.begin();
        for (std::size_t v = 0; v < counts.size(); ++v)
            next = std::fill_n(next, counts[v],
                               static_cast<std::int16_t>(static_cast<int>(v) - 32768));
        const std::size_t count = test.sorted.size();
        if (count == 0) continue;
        if (count % 2 == 1) {
            test.medianSum = test.sorted[count / 2];
            test.medianCount = 1;
        } else {
            test.medianSum =
                static_cast<std::int64_t>(test.sorted[count / 2 - 1]) + test.sorted[count / 2];
            test.medianCount = 2;
        }
    }
    return summary;
}

TestFigures test(std::string name, int score) {
    TestFigures t;
    t.name = std::move(name);
    t.score = score;
    return t;
}

}  // namespace

// The denominator must not be 0.
std::string tenths(std::int64_t numerator, std::int64_t denominator) {
    const bool negative = (numerator < 0) != (denominator < 0) && numerator != 0;
    const std::int64_t n = numerator < 0 ? -numerator : numerator;
    const std::int64_t d = denominator < 0 ? -denominator : denominator;
    // round(10 n / d), half away from zero
    const std::int64_t scaled = (20 * n + d) / (2 * d);
    const std::string text = std::to_string(scaled / 10) + "." + std::to_string(scaled % 10);
    // -1/100 scales to 0 and gives "0.0", without a minus sign.
    return negative && scaled != 0 ? "-" + text : text;
}

double TestFigures::quartile(int q) const {
    if (sorted.empty()) return 0;
    // For the scores 10, 20, 30, 40 and q = 1 the position is 0.75, so the result is 10 + 0.75 *
    // 10 = 17.5.
    const double at = static_cast<double>(sorted.size() - 1) * q / 4.0;
    const auto below = static_cast<std::size_t>(at);
    const double part = at - static_cast<double>(below);
    // A single score has no upper neighbour to interpolate towards.
    if (below + 1 >= sorted.size()) return sorted.back();
    return sorted[below] + part * (sorted[below + 1] - sorted[below]);
}

Summary summarize(std::span<const std::uint8_t> head, std::uint64_t fileBytes,
                  std::optional<int> tests) {
    const report::ReportOutcome outcome = report::reportOutcomeFor(fileBytes);
    const std::uint32_t printed =
        outcome.error == base::ErrorCode::Overflow ? 0 : outcome.printedRecords;
    // The records the report prints; a partial one is read with its missing bytes as zero.
    const std::size_t length = std::size_t{printed} * kRecordLength;
    std::vector<std::uint8_t> padded;
    std::span<const std::uint8_t> records = head.first(std::min(head.size(), length));
    if (records.size() < length) {
        padded.assign(length, 0);
        std::copy(records.begin(), records.end(), padded.begin());
        records = padded;
    }

    // Which scores hold anything but 0.
    std::array<bool, kScoresPerRecord> used{};
    for (std::size_t at = 0; at < records.size(); at += kRecordLength) {
        const report::RecordBytes record(records.data() + at, kRecordLength);
        for (int i = 0; i < kScoresPerRecord; ++i)
            used[static_cast<std::size_t>(i)] =
                used[static_cast<std::size_t>(i)] || report::scoreAt(record, i) != 0;
    }
    std::vector<TestFigures> taken;
    std::vector<int> left;
    for (int i = 0; i < kScoresPerRecord; ++i) {
        const bool keep = tests ? i < *tests : used[static_cast<std::size_t>(i)] || printed == 0;
        if (keep)
            taken.push_back(test(scoreName(i), i));
        else if (!tests || used[static_cast<std::size_t>(i)])
            left.push_back(i);
    }
    Summary summary = figuresOf(records, {}, std::move(taken));
    if (!left.empty()) {
        const bool one = left.size() == 1;
        if (tests)
            summary.leftOut.push_back(scoreNames(left) + (one ? " holds" : " hold") +
                                      " scores other than 0, but --tests " +
                                      std::to_string(*tests) + " leaves " + (one ? "it" : "them") +
                                      " out.");
        else
            summary.leftOut.push_back(
                scoreNames(left) + (one ? " is" : " are") +
                " 0 for every student and left out: a score file cannot tell a test not taken "
                "from a 0 (--tests N says how many tests the class had).");
    }
    return summary;
}

Summary summarize(const ImportResult& spreadsheet) {
    std::vector<TestFigures> tests;
    if (spreadsheet.headerRow) {
        for (std::size_t i = 0; i < spreadsheet.scoreHeadings.size(); ++i) {
            const int score = static_cast<int>(i);
            const std::string& heading = spreadsheet.scoreHeadings[i];
            tests.push_back(test(heading.empty() ? scoreName(score) : heading, score));
        }
    } else {
        for (int i = 0; i < kScoresPerRecord; ++i) tests.push_back(test(scoreName(i), i));
    }
    Summary summary = figuresOf(spreadsheet.file, spreadsheet.emptyScores, std::move(tests));
    summary.fromScoreFile = false;
    return summary;
}

std::size_t testNameWidth(const Summary& summary) {
    std::size_t width = 4;  // "Test"
    for (const TestFigures& t : summary.tests)
        width = std::max(width, std::min(characters(t.name), kLongestTestName));
    return width;
}

std::string testHeading(std::size_t nameWidth) {
    return padRight("Test", nameWidth) + "  Count    Mean  Median     Min     Max";
}

std::string testLine(const TestFigures& f, std::size_t nameWidth) {
    const std::string name = padRight(cut(f.name, kLongestTestName), nameWidth);
    char line[96];
    if (f.count() == 0) {
        std::snprintf(line, sizeof line, " %6d %7s %7s %7s %7s", 0, "-", "-", "-", "-");
    } else {
        std::snprintf(line, sizeof line, " %6zu %7s %7s %7d %7d", f.count(),
                      tenths(f.sum, static_cast<std::int64_t>(f.count())).c_str(),
                      tenths(f.medianSum, f.medianCount).c_str(), f.lowest(), f.highest());
    }
    return name + line;
}

std::string studentHeading() {
    return padRight("Record", 6) + "  " + padRight("Student", 30) + " " + padLeft("Mean", 7);
}

std::string studentLine(const StudentFigures& s) {
    const std::string front = padLeft(std::to_string(s.record), 6) + "  ";
    if (s.taken == 0) return front + s.name;  // no score: no mean
    return front + padRight(s.name, 30) + " " + padLeft(tenths(s.sum, s.taken), 7);
}

std::string wideLine(const WideScore& w) {
    return "record " + grouped(w.record) + " (" + w.name + "): " + w.test + " is " +
           std::to_string(w.score) + ", printed as %" + std::to_string(w.score);
}

std::string absentNote() {
    return "An empty cell is a test not taken: the count is the students who took the test, "
           "and a student's mean is over the tests that student took.";
}

std::string wideNote(std::size_t wide) {
    if (wide == 0) return "Every score prints in three columns (-99 to 999).";
    return plural(wide, "score prints", "scores print") + " wider, with \"%\" in front, and " +
           (wide == 1 ? "is" : "are") + " counted like the others:";
}

std::vector<std::string> summaryTable(const Summary& summary, std::string_view name) {
    std::vector<std::string> lines;
    const std::size_t n = summary.students.size();
    lines.push_back(std::string(name) + ": " + plural(n, "student", "students") +
                    (summary.fromScoreFile ? ", the records the report prints." : "."));
    if (n == 0) return lines;
    constexpr std::size_t kWidth = 80;  // a terminal's line
    for (const std::string& note : summary.leftOut)
        for (std::string& l : wrapped(note, kWidth)) lines.push_back(std::move(l));
    lines.emplace_back();
    const std::size_t width = testNameWidth(summary);
    lines.push_back(testHeading(width));
    for (const TestFigures& t : summary.tests) lines.push_back(testLine(t, width));
    if (!summary.fromScoreFile)
        for (std::string& l : wrapped(absentNote(), kWidth)) lines.push_back(std::move(l));
    for (std::string& l : wrapped(wideNote(summary.wide.size()), kWidth))
        lines.push_back(std::move(l));
    for (const WideScore& w : summary.wide) lines.push_back("  " + wideLine(w));
    lines.emplace_back();
    lines.push_back(studentHeading());
    for (const StudentFigures& s : summary.students) lines.push_back(studentLine(s));
    return lines;
}

}  // namespace brenk::scores
