// A print context on a simulated PC with its display set up, for the print statement tests.
#pragma once

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "print/channel.hpp"
#include "print/context.hpp"
#include "support/screen_fixture.hpp"

namespace brenk::print::test {

using PrintFixture = brenk::test::ScreenFixture<print::Context>;
using io::CursorPosition;

// The code of the RuntimeError that `f` raises, or 0 when it raises none.
template <typename F>
int errorCodeOf(F&& f) {
    try {
        f();
    } catch (const base::RuntimeError& e) {
        return static_cast<int>(e.code);
    }
    return 0;
}

}  // namespace brenk::print::test
