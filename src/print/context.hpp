// What one run keeps for its print statements, on top of its devices.
#pragma once

#include "io/context.hpp"
#include "print/channel.hpp"

namespace brenk::print {

struct Context : io::Context {
    using io::Context::Context;
    PrintState print;
};

}  // namespace brenk::print
