// One run's whole state, passed explicitly to every operation; no mutable globals, so a test
// can make many independent runs in one process. Each layer sees the run through its own
// context (io, print, input, report), which the run extends with the state of its ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/services.hpp"
#include "report/context.hpp"
#include "runtime/control.hpp"

namespace brenk {

struct Run : report::Context {
    explicit Run(platform::Machine& machine) : report::Context(machine) {}
    runtime::Control control;
};

// How a run ended, for the host to explain in its own terms.
struct RunOutcome {
    std::uint8_t completionCode = 0;         // 0 normal, 3 error or break, 4 internal-error stop
    std::optional<base::ErrorCode> error;    // the run-time error that ended it
    report::Site site = report::Site::None;  // the call site executing then
    std::string typedName;                   // the score file's name as typed, its codes
    int students = -1;                       // a normal end: the students printed; else -1
};

// Runs the report generator once on the machine: start-up, the report program, and whichever
// end comes.
RunOutcome runReport(platform::Machine& machine);
// The same, returning the CompletionCode alone.
std::uint8_t runReportGenerator(platform::Machine& machine);
// The same with another program in place of the report program (for tests of the ends). The
// program's first step would be programStart; running past its last statement ends the run
// normally.
std::uint8_t runReportGenerator(platform::Machine& machine,
                                const std::function<void(Run&)>& program);

}  // namespace brenk
