// libFuzzer entry point: brenk-scores import (the body is bodies/scores_import.cpp, its rules are
// in oracles.cpp).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brenk::fuzz::scoresImport(data, size);
}
