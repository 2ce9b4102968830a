// The device table and the interpretation of file names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "values/bytestring.hpp"

namespace brenk::io {
struct Context;
}

namespace brenk::io {

enum class Device : std::uint8_t { KYBD, SCRN, CAS1, COM1, COM2, LPT1, LPT2, LPT3 };
inline constexpr int kDeviceCount = 8;

// The device names as the table holds them, in table order.
inline constexpr std::array<std::string_view, kDeviceCount> kDeviceNames = {
    "KYBD", "SCRN", "CAS1", "COM1", "COM2", "LPT1", "LPT2", "LPT3"};

struct DeviceTable {
    std::array<bool, kDeviceCount> available{};
};

inline constexpr std::size_t kNameSlots = 8;
inline constexpr std::size_t kExtensionSlots = 3;
inline constexpr std::size_t kMaxOptionText = 64;

struct FileSpec {
    std::optional<Device> device;              // none: a disk file
    std::uint8_t drive = 0;                    // 0 current, 1..25 = A..Y
    std::array<std::uint8_t, 11> nameSlots{};  // 8 name + 3 extension, blank-filled
    std::array<std::uint8_t, 64> options{};    // COM1/COM2 option text
    std::uint8_t optionLength = 0;
};

void initDevices(Context& run);
FileSpec parseFileName(Context& run, const values::ByteString& name);
// The same rules on plain bytes (the name parser does not need the string space).
FileSpec parseFileName(std::span<const std::uint8_t> name);

// The rule of file names that a name breaks ("Bad file number", or "Bad file name" for the
// options of a communication device), for an explanation in the host's terms.
enum class NameFault : std::uint8_t {
    NothingBeforeTheColon,  // ":NAME"
    NoSuchDrive,            // a one-byte prefix that is not "@" or a letter from A to Y
    NoSuchDevice,           // a longer prefix that names no device
    OptionsTooLong,         // a communication device's options of more than 64 bytes
    ControlCharacter,       // a byte below 32 in the name
    DotFirst,               // the name begins with a dot (".", "..", ".DAT")
    TooLongBeforeTheDot,    // more than 8 characters before the dot
};
// None for a name that keeps every rule.
std::optional<NameFault> nameFault(std::span<const std::uint8_t> name);

// ------------------------------------------------------------ the devices' operations

struct RandomFile;  // io/files.hpp

enum class FileMode : std::uint8_t { Unopened, Random, Output };

// What a device's open settles for the file it makes.
struct DeviceOpen {
    FileMode mode = FileMode::Random;
    std::uint8_t width = 255;
};

// Each device is reached through a table of its operations. `open` is the device's answer to an
// open in random mode: it raises, or says which mode and width the file gets. `close` releases
// what the device holds for the file (the file's memory is the files module's).
struct DeviceOps {
    DeviceOpen (*open)(Context& run, Device device);
    void (*close)(Context& run, RandomFile& file);
    void (*byteOut)(Context& run, RandomFile& file, std::uint8_t byte);
    std::uint8_t (*column)(Context& run, const RandomFile& file);
    std::uint8_t (*width)(Context& run, const RandomFile& file);
};

const DeviceOps& deviceOps(Device device);

}  // namespace brenk::io
