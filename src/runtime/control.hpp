// Start-up, the ends of a run, the break key and the report of a RuntimeError.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/error.hpp"
#include "runtime/place.hpp"

namespace brenk {
struct Run;
}

namespace brenk::runtime {

struct Control {
    bool pendingBreak = false;
    std::uint8_t completionCode = 0;
    bool roundingConversion = false;
    std::uint8_t startupMode = 3;
    std::uint16_t savedEquipmentWord = 0;
    std::uint16_t savedMemorySizeWord = 0;
    Site place = Site::None;  // the call site of the report program now executing
    bool ended = false;
    // An end of the run is under way (an error report, the break end, endRun): nothing raises
    // any more, and the display no longer waits for the printer.
    bool ending = false;
};

// The report program marks each call site before it calls.
inline void at(Control& control, Site site) {
    control.place = site;
}

void startUp(Run& run);
void programStart(Run& run);
[[noreturn]] void endProgram(Run& run);
[[noreturn]] void endRun(Run& run, std::uint8_t completionCode);
// The line editor received the break code 3.
[[noreturn]] void breakEnd(Run& run);
// The platform's break interrupt: stopSound and pendingBreak, nothing else.
void breakInterrupt(Run& run);
// Takes a pending break in one step (reads and clears it).
bool takePendingBreak(Run& run);

// Shows the message of a RuntimeError, closes the files and ends the run with code 3.
[[noreturn]] void reportError(Run& run, const RuntimeError& error);
// The string space was found damaged.
[[noreturn]] void internalErrorStop(Run& run, const InternalErrorStop& stop);

// The message of a code, "Unprintable error" for a code without one.
const char* errorMessage(ErrorCode code);

// Helpers of the ends: text and line ends on the ScreenChannel, which an end that is under way
// writes whatever a byte's output reports, and closeAllFiles, which goes on past a failure.
void writeScreenText(Run& run, std::string_view text);
void screenLineEnd(Run& run);
void closeFilesAtEnd(Run& run);

}  // namespace brenk::runtime
