// The disk operating system's 37-byte file control block, with its fields named once.
#pragma once

#include <array>
#include <cstdint>

#include "base/little_endian.hpp"

namespace brenk::platform {

class Fcb {
  public:
    static constexpr std::size_t kSize = 37;
    static constexpr std::size_t kDrive = 0;
    static constexpr std::size_t kName = 1;       // 8 bytes, blank-filled
    static constexpr std::size_t kExtension = 9;  // 3 bytes, blank-filled
    static constexpr std::size_t kCurrentBlock = 12;
    static constexpr std::size_t kRecordSize = 14;
    static constexpr std::size_t kFileSize = 16;  // 32-bit, bytes
    static constexpr std::size_t kDate = 20;
    static constexpr std::size_t kTime = 22;
    static constexpr std::size_t kReserved = 24;  // 8 bytes the platform keeps its own state in
    static constexpr std::size_t kCurrentRecord = 32;
    // Takes bytes 33 to 36, the last four of the 37, so a wider field here would run past the
    // array.
    static constexpr std::size_t kRandomRecord = 33;  // 32-bit

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t drive() const { return bytes[kDrive]; }
    void setDrive(std::uint8_t d) { bytes[kDrive] = d; }
    // The extension follows the name directly, so one index walks both: i = 8 reads byte 9, which
    // is kExtension.
    std::uint8_t nameByte(std::size_t i) const { return bytes[kName + i]; }  // i in 0..10
    void setNameByte(std::size_t i, std::uint8_t b) { bytes[kName + i] = b; }

    std::uint16_t recordSize() const { return get16(kRecordSize); }
    void setRecordSize(std::uint16_t v) { put16(kRecordSize, v); }
    std::uint32_t fileSize() const { return get32(kFileSize); }
    void setFileSize(std::uint32_t v) { put32(kFileSize, v); }
    std::uint32_t randomRecord() const { return get32(kRandomRecord); }
    void setRandomRecord(std::uint32_t v) { put32(kRandomRecord, v); }
    std::uint32_t reservedWord() const { return get32(kReserved); }
    void setReservedWord(std::uint32_t v) { put32(kReserved, v); }

  private:
    // The fields are little-endian, as on the PC.
    template <class Word>
    Word get(std::size_t at) const {
        return base::loadLittle<Word>(&bytes[at]);
    }
    template <class Word>
    void put(std::size_t at, Word v) {
        base::storeLittle(&bytes[at], v);
    }
    std::uint16_t get16(std::size_t at) const { return get<std::uint16_t>(at); }
    void put16(std::size_t at, std::uint16_t v) { put(at, v); }
    std::uint32_t get32(std::size_t at) const { return get<std::uint32_t>(at); }
    void put32(std::size_t at, std::uint32_t v) { put(at, v); }
};

}  // namespace brenk::platform
