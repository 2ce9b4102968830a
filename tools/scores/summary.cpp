#include "scores/summary.hpp"

#include <algorithm>
#include <cstdio>

#include "scores/words.hpp"

namespace brenk::scores {

namespace {

using report::kRecordLength;
using report::kScoresPerRecord;

// Blanks in front up to `width` characters (a character is one code point).
std::string padLeft(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return std::string(width > characters ? width - characters : 0, ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return text + std::string(width > characters ? width - characters : 0, ' ');
}

}  // namespace

std::string tenths(std::int64_t numerator, std::int64_t denominator) {
    const bool negative = (numerator < 0) != (denominator < 0) && numerator != 0;
    const std::int64_t n = numerator < 0 ? -numerator : numerator;
    const std::int64_t d = denominator < 0 ? -denominator : denominator;
    // round(10 n / d), half away from zero
    const std::int64_t scaled = (20 * n + d) / (2 * d);
    const std::string text = std::to_string(scaled / 10) + "." + std::to_string(scaled % 10);
    return negative && scaled != 0 ? "-" + text : text;
}

double TestFigures::quartile(int q) const {
    if (sorted.empty()) return 0;
    const double at = static_cast<double>(sorted.size() - 1) * q / 4.0;
    const auto below = static_cast<std::size_t>(at);
    const double part = at - static_cast<double>(below);
    if (below + 1 >= sorted.size()) return sorted.back();
    return sorted[below] + part * (sorted[below + 1] - sorted[below]);
}

Summary summarize(std::span<const std::uint8_t> head, std::uint64_t fileBytes) {
    const report::ReportOutcome outcome = report::reportOutcomeFor(fileBytes);
    Summary summary;
    const std::uint32_t printed =
        outcome.error == base::ErrorCode::Overflow ? 0 : outcome.printedRecords;
    std::array<std::uint8_t, kRecordLength> record{};
    for (std::uint32_t r = 0; r < printed; ++r) {
        // The records the report prints; a partial one is read with its missing bytes as zero.
        record.fill(0);
        const std::size_t at = static_cast<std::size_t>(r) * kRecordLength;
        const std::size_t have =
            head.size() > at ? std::min<std::size_t>(kRecordLength, head.size() - at) : 0;
        std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(std::min(at, head.size())), have,
                    record.begin());
        StudentFigures student{r + 1, shownName(record), 0};
        for (int i = 0; i < kScoresPerRecord; ++i) {
            const std::int16_t score = report::scoreAt(record, i);
            summary.tests[static_cast<std::size_t>(i)].sorted.push_back(score);
            summary.tests[static_cast<std::size_t>(i)].sum += score;
            student.sum += score;
            if (report::printsWider(score)) summary.wide.push_back({r + 1, student.name, i, score});
        }
        summary.students.push_back(std::move(student));
    }
    for (TestFigures& test : summary.tests) {
        std::sort(test.sorted.begin(), test.sorted.end());
        const std::size_t n = test.sorted.size();
        if (n == 0) continue;
        if (n % 2 == 1) {
            test.medianSum = test.sorted[n / 2];
            test.medianCount = 1;
        } else {
            test.medianSum = static_cast<std::int64_t>(test.sorted[n / 2 - 1]) + test.sorted[n / 2];
            test.medianCount = 2;
        }
    }
    return summary;
}

std::string testHeading() {
    return "Test  Count    Mean  Median     Min     Max";
}

std::string testLine(int test, const TestFigures& f) {
    char line[96];
    std::snprintf(line, sizeof line, "%4d %6zu %7s %7s %7d %7d", test, f.count(),
                  tenths(f.sum, static_cast<std::int64_t>(f.count())).c_str(),
                  tenths(f.medianSum, f.medianCount).c_str(), f.lowest(), f.highest());
    return line;
}

std::string studentLine(const StudentFigures& s) {
    return padLeft(std::to_string(s.record), 6) + "  " + padRight(s.name, 30) + " " +
           padLeft(tenths(s.sum, kScoresPerRecord), 7);
}

std::string wideLine(const WideScore& w) {
    return "record " + grouped(w.record) + " (" + w.name + "): score " + std::to_string(w.test) +
           " is " + std::to_string(w.score) + ", printed as %" + std::to_string(w.score);
}

std::vector<std::string> summaryTable(const Summary& summary, std::string_view name) {
    std::vector<std::string> lines;
    const std::size_t n = summary.students.size();
    lines.push_back(std::string(name) + ": " + plural(n, "student", "students") +
                    ", the records the report prints.");
    if (n == 0) return lines;
    lines.emplace_back();
    lines.push_back(testHeading());
    for (int i = 0; i < kScoresPerRecord; ++i)
        lines.push_back(testLine(i, summary.tests[static_cast<std::size_t>(i)]));
    lines.emplace_back();
    lines.push_back(padRight("Record", 6) + "  " + padRight("Student", 30) + " " +
                    padLeft("Mean", 7));
    for (const StudentFigures& s : summary.students) lines.push_back(studentLine(s));
    lines.emplace_back();
    if (summary.wide.empty()) {
        lines.push_back("Every score prints in three columns (-99 to 999).");
    } else {
        lines.push_back(plural(summary.wide.size(), "score prints", "scores print") +
                        " wider than three columns, with \"%\" in front, and " +
                        (summary.wide.size() == 1 ? "is" : "are") + " counted like the others:");
        for (const WideScore& w : summary.wide) lines.push_back("  " + wideLine(w));
    }
    return lines;
}

}  // namespace brenk::scores
