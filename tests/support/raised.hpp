// The error code a call raises as a RuntimeError, or nothing.
#pragma once

#include <optional>

#include "runtime/error.hpp"

namespace brenk::test {

template <typename F>
std::optional<runtime::ErrorCode> raised(F&& f) {
    try {
        f();
    } catch (const runtime::RuntimeError& e) {
        return e.code;
    }
    return std::nullopt;
}

}  // namespace brenk::test
