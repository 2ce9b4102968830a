#include "pages/byte_sink.hpp"

#include <algorithm>
#include <cstring>

namespace brenk::pages {

std::size_t HeldBytes::take(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), waiting());
    if (n > 0) std::memcpy(into.data(), bytes_.data() + taken_, n);
    taken_ += n;
    if (taken_ == bytes_.size()) {
        // All taken: the memory is kept for what comes next.
        bytes_.clear();
        taken_ = 0;
    }
    return n;
}

}  // namespace brenk::pages
