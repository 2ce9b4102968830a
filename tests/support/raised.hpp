// The error code a call raises as a RuntimeError, or nothing.
#pragma once

#include <optional>

#include "base/error.hpp"

namespace brenk::test {

template <typename F>
std::optional<base::ErrorCode> raised(F&& f) {
    try {
        f();
    } catch (const base::RuntimeError& e) {
        return e.code;
    }
    return std::nullopt;
}

}  // namespace brenk::test
