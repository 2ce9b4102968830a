// The report program: title screen, prompt, record loop, page layout.
#pragma once

#include <array>
#include <cstdint>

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
    kFirstFreeVariable,
};

struct ProgramState {
    values::Integer recordCount;
    values::Integer recordNumber;
    values::Integer lineCounter;
    std::array<values::Single, 11> scores{};
};

// The whole report program, from its first statement to endProgram.
[[noreturn]] void reportProgram(Run& run);

void decodeScores(Run& run);
void printPageHeader(Run& run);
void printStudentBlock(Run& run);
// recordCount from the file length: roundToInteger(length / 80.0).
values::Integer recordCountFor(values::Double fileLength);

}  // namespace brenk::report
