// What check says of a score file, held against what the real report program does with the same
// file: its exit status, its closing message or error on the display, the students and pages
// it prints, and the score lines the printer breaks.
#include "scores/check.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "report/score_record.hpp"
#include "scores/scores_fixture.hpp"
#include "scores/words.hpp"
#include "support/temp_dir.hpp"

namespace brenk::scores {
namespace {

using test::Bytes;
using test::quoted;

// n records named "PUPIL 1" and on, then the first `partial` bytes of one more.
Bytes students(std::size_t n, std::size_t partial = 0) {
    Bytes file;
    file.reserve((n + 1) * 80);
    for (std::size_t i = 1; i <= n + (partial > 0 ? 1 : 0); ++i) {
        const Bytes r = test::record("PUPIL " + std::to_string(i), "D1", "D2", "D3",
                                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        file.insert(file.end(), r.begin(),
                    i <= n ? r.end() : r.begin() + static_cast<long>(partial));
    }
    return file;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

struct ReportRun {
    int status = -1;
    std::string screen;
    std::string printed;
};

// The real report program on the file, typed name SCORES.DAT, printer and display to files.
ReportRun runReport(const Bytes& file) {
    brenk::test::TempDir dir("brenk-check");
    std::filesystem::create_directories(dir / "drive");
    dir.write("drive/SCORES.DAT", file);
    dir.write("typed", Bytes{'S', 'C', 'O', 'R', 'E', 'S', '.', 'D', 'A', 'T', '\r'});
    const std::string command = "cd " + quoted((dir / "drive").string()) + " && " +
                                quoted(BRENK_BINARY) + " --clock '2026-03-01 09:05:07.49'" +
                                " --printer " + quoted((dir / "printed").string()) +
                                " --screen-dump " + quoted((dir / "screen").string()) + " < " +
                                quoted((dir / "typed").string()) + " > /dev/null 2>&1";
    ReportRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes screen = dir.read("screen");
    const Bytes printed = dir.read("printed");
    run.screen.assign(screen.begin(), screen.end());
    run.printed.assign(printed.begin(), printed.end());
    return run;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return grouped(n) + " " + (n == 1 ? one : many);
}

struct Limit {
    const char* what;
    std::size_t records;
    std::size_t partial;
};

// clang-format off
const std::vector<Limit> kLimits{
    {"an empty file", 0, 0},
    {"two records and 39 bytes", 2, 39},
    {"two records and 40 bytes", 2, 40},
    {"17 records: one page", 17, 0},
    {"18 records: two pages", 18, 0},
    {"32,766 records", 32766, 0},
    {"32,767 records", 32767, 0},
    {"2,621,399 bytes", 32767, 39},
    {"2,621,400 bytes", 32767, 40},
};
// clang-format on

TEST(Check, TheVerdictIsWhatTheReportDoes) {
    for (const Limit& c : kLimits) {
        const Bytes file = students(c.records, c.partial);
        const CheckResult said = checkScoreFile("SCORES.DAT", file, file.size());
        const std::string text = joined(said.lines);
        const ReportRun real = runReport(file);

        EXPECT_EQ(said.endsNormally, real.status == 0) << c.what << "\n" << text;
        const bool finished = real.screen.find("REPORT FINISHED") != std::string::npos;
        EXPECT_EQ(said.endsNormally, finished) << c.what;
        for (const char* error : {"Overflow", "Illegal function call"}) {
            const bool shown = real.screen.find(error) != std::string::npos;
            EXPECT_EQ(text.find(std::string("Verdict: the report ends with \"") + error + "\"") !=
                          std::string::npos,
                      shown)
                << c.what << ": " << error << "\n"
                << text;
        }

        // The students and pages it says are the ones printed.
        const std::size_t printedStudents = count(real.printed, "PUPIL ");
        const std::size_t printedPages = count(real.printed, "\x8c");
        if (printedStudents == 0) {
            EXPECT_TRUE(text.find("prints no student") != std::string::npos ||
                        text.find("before printing anything") != std::string::npos)
                << c.what << "\n"
                << text;
        } else {
            EXPECT_NE(
                text.find("The report prints " + plural(printedStudents, "student", "students") +
                          " on " + plural(printedPages, "page", "pages")),
                std::string::npos)
                << c.what << "\n"
                << text;
        }
        if (c.partial > 0) {
            const bool partialPrinted =
                count(real.printed, "PUPIL " + std::to_string(c.records + 1) + " ") > 0;
            EXPECT_EQ(text.find("the report counts it") != std::string::npos, partialPrinted)
                << c.what << "\n"
                << text;
        }
    }
}

// Scores wider than three columns lengthen the score line; from 80 bytes on the printer ends
// it by itself and the student takes a fourth line.
TEST(Check, ScoreLinesThePrinterBreaksAreNamed) {
    struct Case {
        std::array<int, 10> scores;
        int lineBytes;  // 32 + each score's width and blank + 1
    };
    // clang-format off
    const std::vector<Case> cases{
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 73},
        {{1000, -100, 1000, 1, 1, 1, 1, 1, 1, 1}, 79},
        {{1000, -100, 10000, 1, 1, 1, 1, 1, 1, 1}, 80},
        {{1000, -100, -10000, 1, 1, 1, 1, 1, 1, 1}, 81},
        {{-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768}, 113},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Bytes file = test::record("ANN", "D1", "D2", "D3", c.scores);
        EXPECT_EQ(report::scoreLineBytes(report::RecordBytes(file.data(), 80)), c.lineBytes);
        const std::string text = joined(checkScoreFile("S.DAT", file, file.size()).lines);
        const bool named = text.find("record 1 (ANN): " + std::to_string(c.lineBytes) + " bytes") !=
                           std::string::npos;
        const ReportRun real = runReport(file);
        ASSERT_EQ(real.status, 0);
        // Seven header lines and the student's three, or four.
        const std::size_t lines = count(real.printed, "\r\n");
        EXPECT_EQ(lines == 11, named) << c.lineBytes << "\n" << text << real.printed;
        EXPECT_TRUE(lines == 10 || lines == 11) << lines;
        for (const int s : c.scores) {
            if (s < -99 || s > 999) {
                EXPECT_NE(real.printed.find("%" + std::to_string(s)), std::string::npos) << s;
            }
        }
    }
}

TEST(Check, TheWholeTextOfAFileWithEverythingToSay) {
    // A name with a bell byte and an accent, a detail with a NUL, two wide scores, and a
    // partial record of 50 bytes whose missing bytes read as zero (detail 3, from byte 48, keeps
    // its first two bytes; the scores are all zero).
    Bytes file = test::concat({
        test::record("JOS\x90 \x07", "D1", "DZX", "D3", {1000, 5, -100, 0, 0, 0, 0, 0, 0, 0}),
        test::record("BAKER", "D1", "D2", "D3", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
    });
    file[41] = 0;  // detail 2 (from byte 40) of the first record: "D", NUL, "X"
    const Bytes last = test::record("COLE", "D1", "D2", "D3", {});
    file.insert(file.end(), last.begin(), last.begin() + 50);
    const CheckResult said = checkScoreFile("S.DAT", file, file.size());
    const std::vector<std::string> expected{
        "S.DAT: 210 bytes, 2 whole records of 80 bytes and a partial record of 50 bytes.",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, split at the margin
        "The partial record holds at least half a record, so the report counts it and prints "
        "it with its missing 30 bytes read as zero.",
        "The report prints 3 students on 1 page (17 to a page) and ends normally with \"REPORT "
        "FINISHED\".",
        "2 scores print wider than three columns, with \"%\" in front (scores outside -99 to "
        "999):",
        "  record 1 (JOSÉ ?): score 0 is 1000, printed as %1000",
        "  record 1 (JOSÉ ?): score 2 is -100, printed as %-100",
        "3 texts hold control bytes, which go to the printer as they are:",
        "  record 1 (JOSÉ ?), name: 7 at byte 6",
        "  record 1 (JOSÉ ?), detail 2: 0 at byte 2",
        "  record 3 (COLE), detail 3: 0 at bytes 3 to 8",
        "Verdict: the report ends normally.",
    };
    EXPECT_EQ(said.lines, expected);
    EXPECT_TRUE(said.endsNormally);
}

}  // namespace
}  // namespace brenk::scores
