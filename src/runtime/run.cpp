// One run of the report generator: start-up, the report program, and whichever end comes.
#include "runtime/run.hpp"

#include <algorithm>
#include <memory>

#include "base/error.hpp"
#include "report/program.hpp"

namespace brenk {

namespace {

// Gives the platform back whatever start-up took, however the run unwinds: after an end that
// went through endRun this finds everything given back already.
struct PlatformGiveBack {
    Run& run;
    ~PlatformGiveBack() {
        platform::SystemService& system = run.pc.system;
        system.setBreakHandler({});
        system.setCriticalErrorHandler({});
        system.setDivisionFaultHandler({});
        if (!run.control.ended) system.restoreTimerAndKeyboardVectors();
    }
};

// The run is ended at once from outside (SIGTERM, SIGHUP): the files closed and the printer
// output pushed out, so nothing accepted is lost; the host gives the terminal back.
void endFromOutside(Run& run) {
    run.ending = true;
    try {
        io::stopSound(run);
    } catch (...) {
    }
    runtime::closeFilesAtEnd(run);
    for (std::uint8_t printer = 0; printer < 3; ++printer) {
        try {
            if (run.pc.printer.portAddress(printer) != 0) run.pc.printer.flush(printer);
        } catch (...) {
        }
    }
}

// Carries out a step of the run, and the end that whatever cuts it short calls for, until an
// end has run to its last step (every end finishes in endRun, which throws RunEnded).
std::uint8_t carryOut(Run& run, const std::function<void()>& step) {
    try {
        step();
    } catch (const runtime::RunEnded& ended) {
        return ended.completionCode;
    } catch (const base::RuntimeError& error) {
        return carryOut(run, [&] { runtime::reportError(run, error); });
    } catch (const base::BreakEnd&) {
        return carryOut(run, [&] { runtime::breakEnd(run); });
    } catch (const base::InternalErrorStop& stop) {
        return carryOut(run, [&] { runtime::internalErrorStop(run, stop); });
    }
    // Not reached: every end above finishes in endRun.
    return run.control.completionCode;
}

// The run with `program` as its report program, and how it ended (kept before the run's state
// goes).
RunOutcome runWith(platform::Machine& machine, const std::function<void(Run&)>& program) {
    auto run = std::make_unique<Run>(machine);
    PlatformGiveBack giveBack{*run};
    RunOutcome outcome;
    try {
        outcome.completionCode = carryOut(*run, [&] {
            runtime::startUp(*run);
            program(*run);
            // Running past the program's last statement acts as its explicit end.
            runtime::endProgram(*run);
        });
    } catch (const platform::EndAtOnce&) {
        endFromOutside(*run);
        throw;
    }
    outcome.error = run->control.error;
    outcome.site = run->place;
    const auto typed = run->strings.bytes(run->strings.variable(report::kScoreFileName));
    outcome.typedName.assign(typed.begin(), typed.end());
    // A normal end has printed every record it counted.
    if (outcome.completionCode == 0)
        outcome.students = std::max<int>(run->program.recordCount.value(), 0);
    return outcome;
}

}  // namespace

std::uint8_t runReportGenerator(platform::Machine& machine,
                                const std::function<void(Run&)>& program) {
    return runWith(machine, program).completionCode;
}

RunOutcome runReport(platform::Machine& machine) {
    return runWith(machine, [](Run& run) {
        report::reportProgram(run, [&run] { runtime::programStart(run); });
    });
}

std::uint8_t runReportGenerator(platform::Machine& machine) {
    return runReport(machine).completionCode;
}

}  // namespace brenk
