// Start-up, programStart, the normal end, the break key and its end, and endRun, the common last
// steps of every end (docs/ARCHITECTURE.md describes them in order).
#include "runtime/control.hpp"

#include <string_view>
#include <utility>

#include "runtime/run.hpp"

namespace brenk::runtime {

using base::ErrorCode;
using base::InternalErrorStop;
using base::raiseError;
using base::RuntimeError;

namespace {

// The platform's critical-error codes as the failures of a file call.
[[noreturn]] void criticalError(std::uint8_t code) {
    raiseError(code == 0   ? ErrorCode::DiskWriteProtect
               : code == 2 ? ErrorCode::DiskNotReady
                           : ErrorCode::DiskMediaError);
}

// Step 5 of start-up, before the display's closing clear: the hooks taken over, the vectors and
// firmware words kept for the end, the tone queue emptied.
void takeOverPlatform(Run& run) {
    platform::SystemService& system = run.pc.system;
    system.setBreakHandler([&run] { io::breakInterrupt(run); });
    system.setCriticalErrorHandler([](std::uint8_t code) { criticalError(code); });
    system.setDivisionFaultHandler([] { raiseError(ErrorCode::DivisionByZero); });
    system.keepTimerAndKeyboardVectors();
    run.control.savedEquipmentWord = system.equipmentWord();
    run.control.savedMemorySizeWord = system.memorySizeWord();
    io::stopSound(run);
}

}  // namespace

void writeScreenText(Run& run, std::string_view text) {
    for (const char c : text) {
        try {
            print::putByte(run, print::Channel::Screen, static_cast<std::uint8_t>(c));
        } catch (const RuntimeError&) {
            // The display reports nothing; an end that is under way goes on.
        }
    }
}

void screenLineEnd(Run& run) {
    try {
        print::lineEnd(run, print::Channel::Screen);
    } catch (const RuntimeError&) {
    }
}

void closeFilesAtEnd(Run& run) {
    // The files are closed however a close fares: a failure here must not stop the end.
    for (int attempt = 0; attempt < io::kMaxFileNumber + 1; ++attempt) {
        try {
            io::closeAllFiles(run);
            return;
        } catch (const RuntimeError&) {
            // The file that failed has left the list; close the rest.
        }
    }
}

void startUp(Run& run) {
    // The steps of docs/ARCHITECTURE.md, "Start-up"; step 7, the report program, follows.
    // 1. The data area is the Run itself, made fresh for this run.
    // 2. The error state: no handler, no open and no free files (a fresh FileTable).
    run.control = Control{};
    run.pendingBreak = false;
    run.ending = false;
    run.place = report::Site::None;
    // 3. and 4. Every variable empty, the string space one free area, every slot free.
    run.strings.reset();
    // 5. The display, with the platform hooks taken over before its closing clearScreen.
    io::initScreen(run, [&run] { takeOverPlatform(run); });
    run.control.startupMode = run.display.mode;
    // 6. The devices and the printers that are present.
    io::initDevices(run);
}

void programStart(Run& run) {
    run.control.roundingConversion = true;
}

void endProgram(Run& run) {
    run.ending = true;
    screenLineEnd(run);
    closeFilesAtEnd(run);
    // The devices' end step does nothing for any device: the printer receives nothing more.
    endRun(run, 0);
}

void breakEnd(Run& run) {
    run.ending = true;
    // Byte 13 first, so "*Break*" starts the row below the cursor's row.
    writeScreenText(run, "\r*Break*");
    screenLineEnd(run);
    closeFilesAtEnd(run);
    endRun(run, 3);
}

void endRun(Run& run, std::uint8_t completionCode) {
    run.ending = true;
    platform::SystemService& system = run.pc.system;
    platform::VideoService& video = run.pc.video;

    // The steps of docs/ARCHITECTURE.md, "The ends of a run".
    // 1. The equipment word back; the display mode reset when it changed, or when a normal
    // end finds the display in another mode than start-up chose.
    const bool equipmentChanged = system.equipmentWord() != run.control.savedEquipmentWord;
    system.setEquipmentWord(run.control.savedEquipmentWord);
    if (equipmentChanged || (completionCode == 0 && video.getMode() != run.control.startupMode)) {
        video.setMode(run.control.startupMode);
        video.setCursorPosition(0, 0);
        run.display.cursor = io::CursorPosition{1, 1};
    }
    // 2. The completion code, where a following program reads it.
    run.control.completionCode = completionCode;
    system.storeCompletionCode(completionCode);
    // 3. Silence, and the timer at its normal rate.
    io::stopSound(run);
    // 4. The cursor visible in its plain shape.
    io::showCursor(run, false);
    // 5. The serial ports' interrupt lines masked.
    system.maskSerialInterrupts();
    // 6. Everything taken over or kept at start-up given back.
    system.setMemorySizeWord(run.control.savedMemorySizeWord);
    system.setBreakHandler({});
    system.setCriticalErrorHandler({});
    system.setDivisionFaultHandler({});
    system.restoreTimerAndKeyboardVectors();
    // 7. The operating system's terminate service; the run then unwinds to its top.
    system.terminate();
    run.control.ended = true;
    throw RunEnded{completionCode};
}

}  // namespace brenk::runtime
