// A simulated PC in a scratch directory of its own, for tests of the run's ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "support/host_disk.hpp"

namespace brenk::testing {

inline std::filesystem::path scratchDir() {
    const char* base = std::getenv("BRENK_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir =
        std::filesystem::path(base ? base : "/tmp/brenk-runtime-tests") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One 80-byte score record: the name, three fields, ten scores low byte first, 4 unused bytes.
inline std::vector<std::uint8_t> scoreRecord(const std::string& name, int score) {
    std::vector<std::uint8_t> r(80, ' ');
    for (std::size_t i = 0; i < name.size() && i < 30; ++i) r[i] = std::uint8_t(name[i]);
    for (int i = 0; i < 10; ++i) {
        r[56 + 2 * i] = std::uint8_t(score & 0xFF);
        r[57 + 2 * i] = std::uint8_t((score >> 8) & 0xFF);
    }
    return r;
}

// Open descriptors of this process, to tell whether a run left a file open.
inline int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The place text of a call site: the code base and the offset, four uppercase hex digits each.
inline std::string placeText(unsigned base, unsigned offset) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X:%04X", base, offset);
    return buffer;
}

struct RuntimeFixture : ::testing::Test {
    std::filesystem::path dir = scratchDir();
    platform::sim::SimulatedPc pc{3, brenk::test::hostDisk(dir)};

    int cursorRow() const { return pc.screen().cursorRow() + 1; }
    int cursorColumn() const { return pc.screen().cursorColumn() + 1; }

    // What every end leaves: the code stored, the cursor visible in its plain shape, silence,
    // the serial lines masked, every hook given back, the process terminated.
    void expectEnded(std::uint8_t code) const {
        EXPECT_EQ(pc.system.completionCode, std::optional<std::uint8_t>(code));
        EXPECT_TRUE(pc.system.terminated);
        EXPECT_TRUE(pc.screen().cursorVisible());
        EXPECT_EQ(pc.screen().cursorShape(), (platform::CursorShape{6, 7}));
        EXPECT_TRUE(pc.speaker.timerAtNormalRate());
        EXPECT_TRUE(pc.system.serialMasked);
        EXPECT_FALSE(pc.system.breakHandler);
        EXPECT_FALSE(pc.system.criticalErrorHandler);
        EXPECT_FALSE(pc.system.divisionFaultHandler);
        EXPECT_FALSE(pc.system.vectorsKept);
        EXPECT_EQ(pc.system.equipment, 0x0021);
        EXPECT_EQ(pc.system.memorySize, 640);
    }
};

inline const std::string kPrompt = "Enter name of Score file to print? ";

}  // namespace brenk::testing
