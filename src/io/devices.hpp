// The device table and the interpretation of file names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "values/bytestring.hpp"

namespace brenk {
struct Run;
}

namespace brenk::io {

enum class Device : std::uint8_t { KYBD, SCRN, CAS1, COM1, COM2, LPT1, LPT2, LPT3 };
inline constexpr int kDeviceCount = 8;

struct DeviceTable {
    std::array<bool, kDeviceCount> available{};
};

struct FileSpec {
    std::optional<Device> device;                // none: a disk file
    std::uint8_t drive = 0;                      // 0 current, 1..25 = A..Y
    std::array<std::uint8_t, 11> nameSlots{};    // 8 name + 3 extension, blank-filled
    std::array<std::uint8_t, 64> options{};      // COM1/COM2 option text
    std::uint8_t optionLength = 0;
};

void initDevices(Run& run);
FileSpec parseFileName(Run& run, const values::ByteString& name);

}  // namespace brenk::io
