// Random-access files: records cut out of 128-byte platform blocks into a record buffer that a
// field map's variables view.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

#include "io/devices.hpp"
#include "platform/fcb.hpp"
#include "values/bytestring.hpp"
#include "values/number.hpp"
#include "values/string_space.hpp"

namespace brenk::io {
struct Context;
}

namespace brenk::io {

struct FieldSpec {
    values::VariableId variable;
    std::int16_t width;
};

// The file control block the disk services are given for a disk file's name: its drive and its
// blank-filled name and extension, every other field zero.
platform::Fcb fcbFor(const FileSpec& fileSpec);

void openRandom(Context& run, const values::ByteString& modeText, std::int16_t fileNumber,
                const values::ByteString& name, std::uint16_t recordLength);
void defineFields(Context& run, std::int16_t fileNumber, std::span<const FieldSpec> fields);
void getRecord(Context& run, std::int16_t fileNumber, std::int16_t recordNumber);
values::Double fileLength(Context& run, std::int16_t fileNumber);
void closeFile(Context& run, std::int16_t fileNumber);
void closeAllFiles(Context& run);

}  // namespace brenk::io

namespace brenk::io {

inline constexpr std::uint32_t kBlockBytes = 128;
// The highest byte position a record may reach (2^23), which keeps block numbers in 16 bits.
inline constexpr std::uint32_t kRecordPositionLimit = 1u << 23;

// The layout of a RandomFile's memory block in the string space: its own fields (file number,
// size, link, mode, device, width, record length, current record; the FCB as well for a disk
// file), then, for a disk file, the BlockBuffer and the RecordBuffer.
inline constexpr std::uint32_t kLinkFieldsBytes = 12;
inline constexpr std::uint32_t kDiskFieldsBytes = kLinkFieldsBytes + platform::Fcb::kSize;
inline constexpr std::uint32_t kBlockBufferAt = kDiskFieldsBytes;
inline constexpr std::uint32_t kRecordBufferAt = kBlockBufferAt + kBlockBytes;

// One open file (or one whose platform open never completed: mode Unopened).
struct RandomFile {
    std::uint8_t number = 0;
    std::uint16_t size = 0;    // bytes of its memory block, kept for reuse after the close
    std::uint32_t memory = 0;  // where the block lies in the string space
    FileMode mode = FileMode::Unopened;
    std::optional<Device> device;  // none: a disk file
    std::uint8_t width = 255;      // 255 for a disk file: its lines never end by themselves
    platform::Fcb fcb;             // disk files only
    std::uint16_t recordLength = 0;
    std::int16_t currentRecord = 0;
    // Variables bound to views of this file's RecordBuffer; they are emptied at the close so
    // that no variable keeps showing memory the file no longer owns.
    std::bitset<values::kVariableSlots> views;

    bool isDevice() const { return device.has_value(); }
    std::uint32_t blockBufferAt() const { return memory + kBlockBufferAt; }
    std::uint32_t recordBufferAt() const { return memory + kRecordBufferAt; }
};

inline constexpr int kMaxFileNumber = 127;

// The open files (most recent first), the reuse list of closed files' memory, and the records
// that describe them.
struct FileTable {
    // open[0] is the most recently opened; `count` entries are in use. Every file number has at
    // most one entry, so 127 entries always suffice.
    std::array<RandomFile, kMaxFileNumber> open{};
    int count = 0;
    // The first block of the reuse list; each block's size and link are kept in the block.
    std::optional<std::uint32_t> reuseHead;
};

}  // namespace brenk::io
