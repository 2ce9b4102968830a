// Short runs of bytes, the length of the pieces of a report line, copied with a few moves that
// may overlap rather than through the library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brenk::platform {

// Copies n bytes (0 to 32); the two areas do not overlap.
[[gnu::always_inline]] inline void copyShortRun(std::uint8_t* to, const std::uint8_t* from,
                                                std::size_t n) {
    // The shortest runs, the most common, are tested first.
    if (n < 4) {
        if (n == 0) return;
        // 1 to 3 bytes: the first, the middle and the last (some of them the same).
        const std::uint8_t first = from[0];
        const std::uint8_t middle = from[n / 2];
        const std::uint8_t last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    } else if (n < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else {
        std::uint8_t head[16];
        std::uint8_t tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    }
}

}  // namespace brenk::platform
