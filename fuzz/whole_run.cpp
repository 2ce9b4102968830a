// libFuzzer entry point: whole run (the body is bodies/whole_run.cpp, its rules are in
// oracles.cpp).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brenk::fuzz::wholeRun(data, size);
}
