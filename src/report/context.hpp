// What one run keeps for the report program: its variables and the call site now executing.
#pragma once

#include "input/context.hpp"
#include "report/place.hpp"
#include "report/program.hpp"

namespace brenk::report {

struct Context : input::Context {
    using input::Context::Context;
    ProgramState program;
    Site place = Site::None;  // the call site of the report program now executing
};

}  // namespace brenk::report
