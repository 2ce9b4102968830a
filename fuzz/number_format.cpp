// libFuzzer entry point: number format (the body is bodies/number_format.cpp, its rules are in
// oracles.cpp).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brenk::fuzz::numberFormat(data, size);
}
