// A quick hash of a file's bytes, to tell whether a file is one seen before (the packaged font
// the build's code page subset was made from): four FNV-1a lanes, each over every fourth 8-byte
// word (little-endian) of the file's 32-byte blocks, so that the four multiplications of a block
// run side by side; then one FNV-1a over the four lanes, the bytes after the last whole block
// and the length. A few instructions for every 8 bytes. Not a guard against a file made to
// collide. The bytes may come in pieces of any size: the hash is that of all of them in order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/little_endian.hpp"

namespace brenk::base {

class FileHash {
  public:
    void add(std::span<const std::uint8_t> bytes) {
        // An empty piece may have no bytes at all to point at (memcpy takes no null pointer).
        if (bytes.empty()) return;
        total_ += bytes.size();
        std::size_t at = 0;
        if (held_ > 0) {
            const std::size_t take = std::min(kBlock - held_, bytes.size());
            std::memcpy(block_.data() + held_, bytes.data(), take);
            held_ += take;
            at = take;
            if (held_ < kBlock) return;
            mix(block_.data());
            held_ = 0;
        }
        for (; at + kBlock <= bytes.size(); at += kBlock) mix(bytes.data() + at);
        held_ = bytes.size() - at;
        if (held_ > 0) std::memcpy(block_.data(), bytes.data() + at, held_);
    }

    std::uint64_t value() const {
        std::uint64_t hash = kStart;
        for (const std::uint64_t lane : lanes_) hash = (hash ^ lane) * kPrime;
        for (std::size_t i = 0; i < held_; ++i) hash = (hash ^ block_[i]) * kPrime;
        return (hash ^ total_) * kPrime;
    }

  private:
    static constexpr std::uint64_t kStart = 14695981039346656037ull;
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    static constexpr std::size_t kBlock = 32;

    void mix(const std::uint8_t* block) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const std::uint64_t word = loadLittle<std::uint64_t>(block + 8 * lane);
            lanes_[lane] = (lanes_[lane] ^ word) * kPrime;
        }
    }

    std::array<std::uint64_t, 4> lanes_{kStart, kStart + 1, kStart + 2, kStart + 3};
    std::array<std::uint8_t, kBlock> block_{};
    std::size_t held_ = 0;
    std::uint64_t total_ = 0;
};

inline std::uint64_t fileHash(std::span<const std::uint8_t> bytes) {
    FileHash hash;
    hash.add(bytes);
    return hash.value();
}

}  // namespace brenk::base
