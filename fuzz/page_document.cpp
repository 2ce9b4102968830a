// libFuzzer entry point: page document (the body and its rules are in bodies/page_document.cpp).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brenk::fuzz::pageDocument(data, size);
}
