// Replays every kept fuzz input (the seed corpus and the saved findings) through the fuzz
// targets' bodies, without libFuzzer, so a finding that was fixed stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The bodies are the fuzzers' own, from the library they link.
#include "targets.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> keptInputs(std::string_view target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(BRENK_SOURCE_DIR) / "fuzz" / kind / std::string(target);
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

}  // namespace

namespace brenk::fuzz {
// Printed by its name, so test names stay the same from run to run.
inline void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}
}  // namespace brenk::fuzz

namespace {

class FuzzReplay : public ::testing::TestWithParam<brenk::fuzz::Target> {};

TEST_P(FuzzReplay, EveryKeptInputKeepsTheRules) {
    const brenk::fuzz::Target& target = GetParam();
    const std::vector<fs::path> inputs = keptInputs(target.name);
    ASSERT_FALSE(inputs.empty()) << "no seed inputs kept for " << target.name;
    for (const fs::path& path : inputs) {
        const std::vector<std::uint8_t> bytes = contents(path);
        try {
            target.body(bytes.data(), bytes.size());
        } catch (const brenk::fuzz::Violation& v) {
            ADD_FAILURE() << path.string() << ": " << v.what();
        } catch (...) {
            ADD_FAILURE() << path.string() << ": an exception left the run";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(brenk::fuzz::kTargets),
                         [](const ::testing::TestParamInfo<brenk::fuzz::Target>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
