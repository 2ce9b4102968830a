// The report program: title screen, prompt, record loop, page layout.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "print/block_plan.hpp"
#include "print/channel.hpp"
#include "report/place.hpp"
#include "report/score_record.hpp"
#include "values/bytestring.hpp"
#include "values/number.hpp"

namespace brenk::report {
struct Context;
}

namespace brenk::report {

// The program's text variables, as entries of the string space's variable table.
enum Variable : values::VariableId {
    kScoreFileName = 0,
    kStudentName,
    kDetail1,
    kDetail2,
    kDetail3,
    kScoreBytes,
    kReserved,
};
// The print statements keep their own copy of a format text in the variable after these.
static_assert(kReserved < print::kFormatCopy);

// The score file is always file number 1; its records are kRecordLength (80) bytes.
inline constexpr std::int16_t kScoreFile = 1;
// A page header comes before a student block when the line counter is above this.
inline constexpr std::int16_t kPageLimit = 55;
inline constexpr std::int16_t kLinesBeforeFirstPage = 56;
inline constexpr std::int16_t kHeaderLines = 6;
inline constexpr std::int16_t kStudentLines = 3;
// The printer lines of the page header: the title line, two blank lines, the caption with the
// ruler, the underline, two blank lines.
inline constexpr int kHeaderPrintedLines = 7;
// The most printer lines a page takes: its header and 17 students of three lines each (a score
// line that reaches the printer's width adds a line of its own).
inline constexpr int kLongestPageLines = kHeaderPrintedLines + kStudentsPerPage * kStudentLines;

struct ProgramState {
    values::Integer recordCount;
    values::Integer recordNumber;
    values::Integer lineCounter;
    std::array<values::Single, 11> scores{};  // element 10 is never written
    // How a student block is printed through the printer's lane (see print/block_plan.hpp): the
    // printer's state of the run, not the program's.
    print::BlockPlan<Site> studentPlan;
    // The same for the page header's lines after its first (constants and tabs alone).
    print::BlockPlan<Site> headerPlan;
};

// The whole report program, from its first statement to its last, END, after which the run
// ends normally (the caller carries the normal end out). `programStart` is the program's first
// step, which the run's start-up provides.
void reportProgram(Context& run, const std::function<void()>& programStart);

// The TitleScreen, seven rows of a box from column 20 of the display, and the five empty lines
// below it; the prompt follows at the cursor.
void printTitleScreen(Context& run);
// scores 0..9 from the score bytes of the record in the record buffer.
void decodeScores(Context& run);
// The page header on the printer; the line counter becomes 6.
void printPageHeader(Context& run);
// The three printer lines of the student in the record buffer.
void printStudentBlock(Context& run);

}  // namespace brenk::report
