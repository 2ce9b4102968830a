// The place of a RuntimeError: a fixed code base and one offset per call site of the report
// program. The offsets are fixed here, once, so they stay the same from build to build.
#pragma once

#include <cstdint>

namespace brenk::runtime {

inline constexpr std::uint16_t kCodeBase = 0x1A3C;

// Each call site of the report program, as the offset of the point its call returns to.
enum class Site : std::uint16_t {
    None = 0x0000,
    // Filled in by the report program's module; keep every value distinct.
};

}  // namespace brenk::runtime
