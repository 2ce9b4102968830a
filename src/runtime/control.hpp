// Start-up, the ends of a run, the break key and the report of a RuntimeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace brenk {
struct Run;
}

namespace brenk::runtime {

struct Control {
    std::uint8_t completionCode = 0;
    bool roundingConversion = false;
    std::uint8_t startupMode = 3;
    std::uint16_t savedEquipmentWord = 0;
    std::uint16_t savedMemorySizeWord = 0;
    bool ended = false;
    std::optional<base::ErrorCode> error;  // the run-time error whose report ended the run
};

// Thrown by endRun after every end step is done, to unwind to the top of the run.
struct RunEnded {
    std::uint8_t completionCode = 0;
};

void startUp(Run& run);
void programStart(Run& run);
[[noreturn]] void endProgram(Run& run);
[[noreturn]] void endRun(Run& run, std::uint8_t completionCode);
// The break key ended the run (the line editor received the break code 3, or a tone found a
// pending break): base::BreakEnd was thrown.
[[noreturn]] void breakEnd(Run& run);

// Shows the message of a RuntimeError, closes the files and ends the run with code 3.
[[noreturn]] void reportError(Run& run, const base::RuntimeError& error);
// The string space was found damaged.
[[noreturn]] void internalErrorStop(Run& run, const base::InternalErrorStop& stop);

// The message of a code, "Unprintable error" for a code without one.
const char* errorMessage(base::ErrorCode code);

// Helpers of the ends: text and line ends on the ScreenChannel, which an end that is under way
// writes whatever a byte's output reports, and closeAllFiles, which goes on past a failure.
void writeScreenText(Run& run, std::string_view text);
void screenLineEnd(Run& run);
void closeFilesAtEnd(Run& run);

}  // namespace brenk::runtime
