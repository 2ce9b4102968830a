// The rules the fuzz targets hold their inputs' outcomes to, worked out apart from the code they
// check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "io/display.hpp"

namespace brenk::fuzz {

// Throws Violation(rule) unless the rule holds.
void require(bool holds, const std::string& rule);

// The printer's rules: every carriage return is followed by a line feed, and no line holds more
// than 80 counted bytes (32 and above). A run that ended on a failed line feed may leave its
// last carriage return alone.
void checkPrinterStream(const std::vector<std::uint8_t>& stream, bool mayEndOnCarriageReturn);

// Whether a display position lies on a screen `width` columns wide.
bool onScreen(io::CursorPosition p, int width);

// The hardware cursor is on the screen.
void checkHardwareCursor(const platform::sim::SimulatedPc& pc);

// A rendering matches the one the rule gives (support/number_rendering.hpp); digits past the
// eighth significant digit may be any digit, since a single carries only about seven.
bool sameRendering(const std::string& got, const std::string& expected);

}  // namespace brenk::fuzz
