// A run on a simulated PC with its display set up, for the print and screen tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "io/printer.hpp"
#include "platform/sim/simulated_pc.hpp"
#include "print/channel.hpp"
#include "print/screen.hpp"
#include "runtime/error.hpp"
#include "runtime/run.hpp"

namespace brenk::print::test {

class PrintFixture {
  public:
    explicit PrintFixture(std::uint8_t videoMode = 3) : pc(videoMode) {
        run = std::make_unique<brenk::Run>(pc.machine());
        initScreen(*run);
        io::initPrinters(*run);
    }

    // The byte at a display cell, row and column from 1.
    std::uint8_t cell(int row, int column) const {
        return pc.screen().cell(row - 1, column - 1).ch;
    }
    CursorPosition cursor() const { return cursorPosition(*run); }
    // Row `row` from column 1 up to (not including) the display cursor, which stands on it.
    std::string rowToCursor(int row) const {
        return pc.row(row).substr(0, static_cast<std::size_t>(cursor().column - 1));
    }
    std::string printed() const {
        const auto& bytes = pc.printed(0);
        return std::string(bytes.begin(), bytes.end());
    }
    void writeScreen(const std::string& bytes) {
        for (char c : bytes) putScreenByte(*run, static_cast<std::uint8_t>(c));
    }

    platform::sim::SimulatedPc pc;
    std::unique_ptr<Run> run;
};

// The code of the RuntimeError that `f` raises, or 0 when it raises none.
template <typename F>
int errorCodeOf(F&& f) {
    try {
        f();
    } catch (const runtime::RuntimeError& e) {
        return static_cast<int>(e.code);
    }
    return 0;
}

}  // namespace brenk::print::test
