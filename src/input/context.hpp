// What one run keeps for the operator's line input, on top of its print statements.
#pragma once

#include "input/line_input.hpp"
#include "print/context.hpp"

namespace brenk::input {

struct Context : print::Context {
    using print::Context::Context;
    LineEditor editor;
};

}  // namespace brenk::input
