// libFuzzer entry point: line editor (the body is bodies/line_editor.cpp, its rules are in
// oracles.cpp).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brenk::fuzz::lineEditor(data, size);
}
