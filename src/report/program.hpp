// The report program: title screen, prompt, record loop, page layout.
#pragma once

#include <array>
#include <cstdint>

#include "report/score_record.hpp"
#include "values/bytestring.hpp"
#include "values/number.hpp"

namespace brenk {
struct Run;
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
    kFormatCopy,  // a print statement's own copy of a format text that is not a constant
    kFirstFreeVariable,
};

// The score file is always file number 1; its records are kRecordLength (80) bytes.
inline constexpr std::int16_t kScoreFile = 1;
// A page header comes before a student block when the line counter is above this.
inline constexpr std::int16_t kPageLimit = 55;
inline constexpr std::int16_t kLinesBeforeFirstPage = 56;
inline constexpr std::int16_t kHeaderLines = 6;
inline constexpr std::int16_t kStudentLines = 3;

struct ProgramState {
    values::Integer recordCount;
    values::Integer recordNumber;
    values::Integer lineCounter;
    std::array<values::Single, 11> scores{};  // element 10 is never written
};

// The whole report program, from its first statement to endProgram.
[[noreturn]] void reportProgram(Run& run);

// The TitleScreen, seven rows of a box from column 20 of the display, and the five empty lines
// below it; the prompt follows at the cursor.
void printTitleScreen(Run& run);
// scores 0..9 from the score bytes of the record in the record buffer.
void decodeScores(Run& run);
// The page header on the printer; the line counter becomes 6.
void printPageHeader(Run& run);
// The three printer lines of the student in the record buffer.
void printStudentBlock(Run& run);

}  // namespace brenk::report
