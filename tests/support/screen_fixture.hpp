// A run's context on a simulated PC with its display set up and its printers ready, for the
// tests of the display and of print statements: `Ctx` is the context of the layer under test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/sim/simulated_pc.hpp"
#include "io/context.hpp"
#include "io/display.hpp"
#include "io/printer.hpp"

namespace brenk::test {

template <typename Ctx>
class ScreenFixture {
  public:
    explicit ScreenFixture(std::uint8_t videoMode = 3) : pc(videoMode) {
        run = std::make_unique<Ctx>(pc.machine());
        io::initScreen(*run);
        io::initPrinters(*run);
    }

    // The byte at a display cell, row and column from 1.
    std::uint8_t cell(int row, int column) const {
        return pc.screen().cell(row - 1, column - 1).ch;
    }
    io::CursorPosition cursor() const { return io::cursorPosition(*run); }
    // Row `row` from column 1 up to (not including) the display cursor, which stands on it.
    std::string rowToCursor(int row) const {
        return pc.row(row).substr(0, static_cast<std::size_t>(cursor().column - 1));
    }
    std::string printed() const {
        const auto& bytes = pc.printed(0);
        return std::string(bytes.begin(), bytes.end());
    }
    void writeScreen(const std::string& bytes) {
        for (char c : bytes) io::putScreenByte(*run, static_cast<std::uint8_t>(c));
    }

    platform::sim::SimulatedPc pc;
    std::unique_ptr<Ctx> run;
};

}  // namespace brenk::test
