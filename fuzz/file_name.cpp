// libFuzzer entry point: file name (the body is bodies/file_name.cpp, its rules are in
// oracles.cpp).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brenk::fuzz::fileName(data, size);
}
