// A run on the simulated PC whose drive 0 is a fresh temporary directory, for the tests of file
// names, devices, random-access files and the printer.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "host/sim/simulated_pc.hpp"
#include "io/context.hpp"
#include "support/host_disk.hpp"
#include "support/temp_dir.hpp"

namespace brenk::io::testing {

using TempDir = brenk::test::TempDir;

// The code a call raises, or none.
inline std::optional<int> raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const base::RuntimeError& e) {
        return static_cast<int>(e.code);
    }
    return std::nullopt;
}

class SimRunTest : public ::testing::Test {
  protected:
    SimRunTest() { restart(); }

    // A fresh machine and run; `prepare` may change the machine before the devices are set up.
    void restart(const std::function<void(platform::sim::SimulatedPc&)>& prepare = {}) {
        run_.reset();
        pc_ = std::make_unique<platform::sim::SimulatedPc>(3, brenk::test::hostDisk(dir.path()));
        if (prepare) prepare(*pc_);
        run_ = std::make_unique<io::Context>(pc_->machine());
        // The disk's critical errors become the run's errors, as start-up arranges.
        pc_->system.setCriticalErrorHandler([](std::uint8_t code) {
            base::raiseError(code == 0   ? base::ErrorCode::DiskWriteProtect
                             : code == 2 ? base::ErrorCode::DiskNotReady
                                         : base::ErrorCode::DiskMediaError);
        });
        initDevices(*run_);
    }

    io::Context& run() { return *run_; }
    platform::sim::SimulatedPc& pc() { return *pc_; }

    // A text constant that lives as long as the test.
    values::ByteString text(const std::string& s) {
        texts_.push_back(std::make_unique<std::string>(s));
        return values::ByteString::constant(std::string_view(*texts_.back()));
    }

    TempDir dir;

  private:
    std::unique_ptr<platform::sim::SimulatedPc> pc_;
    std::unique_ptr<io::Context> run_;
    std::vector<std::unique_ptr<std::string>> texts_;
};

}  // namespace brenk::io::testing
