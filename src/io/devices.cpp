// The device table, file names, and each device's answers to the file operations.
#include "io/devices.hpp"

#include <variant>

#include "base/ascii.hpp"
#include "base/control_bytes.hpp"
#include "base/error.hpp"
#include "io/context.hpp"
#include "io/display.hpp"
#include "io/files.hpp"
#include "io/printer.hpp"

namespace brenk::io {

using base::ErrorCode;
using base::raiseError;

namespace {

constexpr std::uint8_t kColon = ':';
constexpr std::uint8_t kDot = '.';
using base::kBlank;

// The enumerator order doubles as the subscript of kDeviceNames, kOps and the available flags, so
// the enum and those tables have to change together.
constexpr int index(Device d) {
    return static_cast<int>(d);
}

// Counts the printers from 0: LPT1 gives 0 and LPT3 gives 2. This needs the three to stay adjacent
// in the enum, and a printer as the argument.
std::uint8_t printerNumber(Device d) {
    return static_cast<std::uint8_t>(index(d) - index(Device::LPT1));
}

// Raises instead of returning a result, so the code after a call may rely on the device being
// available.
void requireAvailable(Context& run, Device d) {
    if (!run.devices.available[index(d)]) raiseError(ErrorCode::DeviceUnavailable);
}

// The channel state of a printer opened as a file.
PrinterChannelState printerChannel(const RandomFile& file) {
    // Built afresh from the file for each operation, so the printer layer gets the file's present
    // mode and width. The file must be a device file, since its device is read without a test.
    PrinterChannelState channel;
    channel.printer = printerNumber(*file.device);
    channel.mode = file.mode == FileMode::Random ? ChannelMode::Random : ChannelMode::Output;
    channel.width = file.width;
    return channel;
}

// ---------------------------------------------------------------- KYBD: input only

DeviceOpen keyboardOpen(Context& run, Device d) {
    // A missing keyboard is reported before the mode is refused. Open raises either way, and
    // openRandom calls it before allocating a block, so no file entry is left behind.
    requireAvailable(run, d);
    raiseError(ErrorCode::BadFileMode);
}

// ---------------------------------------------------------------- SCRN: an output channel

DeviceOpen screenOpen(Context& run, Device d) {
    requireAvailable(run, d);
    // Output mode makes defineFields and getRecord refuse the file with BadFileMode. The width is
    // the display's at the time of the open.
    return DeviceOpen{FileMode::Output, run.display.width};
}

void screenByteOut(Context& run, RandomFile& file, std::uint8_t byte) {
    requireAvailable(run, *file.device);
    putScreenByte(run, byte);
}

std::uint8_t screenColumn(Context& run, const RandomFile& file) {
    requireAvailable(run, *file.device);
    // The display counts columns from 1 and a file's column counts from 0, so a cursor in column 1
    // gives 0.
    return static_cast<std::uint8_t>(run.display.cursor.column - 1);
}

std::uint8_t fileWidth(Context& run, const RandomFile& file) {
    requireAvailable(run, *file.device);
    return file.width;
}

// ---------------------------------------------------------------- CAS1, COM1, COM2: absent

DeviceOpen unavailableOpen(Context&, Device) {
    raiseError(ErrorCode::DeviceUnavailable);
}

void noByteOut(Context&, RandomFile&, std::uint8_t) {
    raiseError(ErrorCode::DeviceUnavailable);
}

std::uint8_t noColumn(Context&, const RandomFile&) {
    raiseError(ErrorCode::DeviceUnavailable);
}

// ---------------------------------------------------------------- LPT1..LPT3

DeviceOpen printerOpen(Context& run, Device d) {
    requireAvailable(run, d);
    // Random mode lets a printer past the mode test of getRecord, which then refuses it as a
    // device with IllegalFunctionCall.
    return DeviceOpen{FileMode::Random, run.printers.ports[printerNumber(d)].defaultWidth};
}

void printerByteOut(Context& run, RandomFile& file, std::uint8_t byte) {
    printerWrite(run, printerChannel(file), byte);
}

std::uint8_t printerFileColumn(Context& run, const RandomFile& file) {
    return printerColumn(run, printerChannel(file));
}

// Unlike fileWidth, which returns the width stored in the file, this leaves the answer to the
// printer layer.
std::uint8_t printerFileWidth(Context& run, const RandomFile& file) {
    return printerWidth(run, printerChannel(file));
}

// Releasing a device file takes no platform call.
void releaseOnly(Context&, RandomFile&) {}

// No entry in these tables is null, so a caller can go through them without a test. An operation a
// device lacks raises instead.
constexpr DeviceOps kKeyboardOps{keyboardOpen, releaseOnly, noByteOut, noColumn, noColumn};
constexpr DeviceOps kScreenOps{screenOpen, releaseOnly, screenByteOut, screenColumn, fileWidth};
constexpr DeviceOps kAbsentOps{unavailableOpen, releaseOnly, noByteOut, noColumn, noColumn};
constexpr DeviceOps kPrinterOps{printerOpen, releaseOnly, printerByteOut, printerFileColumn,
                                printerFileWidth};

// Indexed by the Device value, so the rows must keep the enum's order: position 5 is LPT1.
constexpr std::array<const DeviceOps*, kDeviceCount> kOps = {
    &kKeyboardOps, &kScreenOps,  &kAbsentOps,  &kAbsentOps,
    &kAbsentOps,   &kPrinterOps, &kPrinterOps, &kPrinterOps};

// The device whose name the text spells in full (folded to upper case).
std::optional<Device> deviceNamed(std::span<const std::uint8_t> text) {
    for (int i = 0; i < kDeviceCount; ++i) {
        const std::string_view name = kDeviceNames[i];
        if (text.size() != name.size()) continue;
        bool same = true;
        // Only the text is folded, so the names in the table must be upper case. "lpt1" matches
        // "LPT1" and yields device 5.
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = base::asciiUpper(text[k]) == static_cast<std::uint8_t>(name[k]);
        if (same) return static_cast<Device>(i);
    }
    return std::nullopt;
}

}  // namespace

const DeviceOps& deviceOps(Device device) {
    return *kOps[index(device)];
}

void initDevices(Context& run) {
    // Reverse table order: the printers first, then the communication devices and the cassette.
    initPrinters(run);
    // The printers' flags are copied from their ports, so initPrinters has to run before this
    // point.
    auto& available = run.devices.available;
    for (Device d : {Device::LPT3, Device::LPT2, Device::LPT1})
        available[index(d)] = run.printers.ports[printerNumber(d)].available;
    available[index(Device::COM2)] = false;
    available[index(Device::COM1)] = false;
    available[index(Device::CAS1)] = false;
    available[index(Device::SCRN)] = true;
    available[index(Device::KYBD)] = true;
}

namespace {

// The rules of a name, once: the name as the file control block holds it, or the rule the name
// breaks.
std::variant<FileSpec, NameFault> interpretName(std::span<const std::uint8_t> name) {
    // The first colon splits off a drive or device, COM1 and COM2 then take the rest as options,
    // and otherwise the rest fills the name slots, even for the other devices. An empty name
    // breaks no rule: it gives blank slots on the current drive.
    FileSpec fileSpec;
    fileSpec.nameSlots.fill(kBlank);

    std::span<const std::uint8_t> filePart = name;
    // The full size stands for "no colon found". The search stops at the first colon, so a later
    // one stays in the file part as an ordinary character.
    std::size_t colon = name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == kColon) {
            colon = i;
            break;
        }
    }
    if (colon < name.size()) {
        const std::span<const std::uint8_t> prefix = name.first(colon);
        filePart = name.subspan(colon + 1);
        if (prefix.empty()) return NameFault::NothingBeforeTheColon;
        if (prefix.size() == 1) {
            // "@" (code 64) is the current drive, "A" to "Y" the drives 1 to 25.
            const int drive = base::asciiUpper(prefix[0]) - 64;
            // The signed type keeps codes below "@" negative: "1" gives 49 - 64 = -15 and "Z"
            // gives 26, and both are refused.
            if (drive < 0 || drive > 25) return NameFault::NoSuchDrive;
            fileSpec.drive = static_cast<std::uint8_t>(drive);
        } else {
            fileSpec.device = deviceNamed(prefix);
            if (!fileSpec.device) return NameFault::NoSuchDevice;
        }
    }

    if (fileSpec.device == Device::COM1 || fileSpec.device == Device::COM2) {
        // Checked before the copy because the options array holds just 64 bytes. The name rules
        // are not applied here, so dots and control bytes go through unchanged.
        if (filePart.size() > kMaxOptionText) return NameFault::OptionsTooLong;
        for (std::size_t i = 0; i < filePart.size(); ++i) fileSpec.options[i] = filePart[i];
        fileSpec.optionLength = static_cast<std::uint8_t>(filePart.size());
        return fileSpec;
    }

    std::size_t filled = 0;
    std::size_t i = 0;
    for (; i < filePart.size() && filled < fileSpec.nameSlots.size(); ++i) {
        const std::uint8_t c = filePart[i];
        if (c < kBlank) return NameFault::ControlCharacter;
        if (c == kDot) {
            if (filled == 0) return NameFault::DotFirst;
            // "AB.TXT" fills slots 0 and 1, jumps to 8 and puts TXT in 8 to 10. The test also
            // stops a second dot after an extension has begun: in "A.B.C" the B raises the count
            // to 9.
            if (filled > kNameSlots) return NameFault::TooLongBeforeTheDot;
            filled = kNameSlots;  // the rest of the name stays blank
            continue;
        }
        fileSpec.nameSlots[filled++] = c;
    }
    // Characters past the eleventh slot are dropped, but a control character is refused
    // wherever it stands in the name.
    for (; i < filePart.size(); ++i)
        if (filePart[i] < kBlank) return NameFault::ControlCharacter;
    return fileSpec;
}

}  // namespace

FileSpec parseFileName(std::span<const std::uint8_t> name) {
    const std::variant<FileSpec, NameFault> interpreted = interpretName(name);
    // This is where a broken rule turns into an error; interpretName itself raises nothing.
    if (const auto* fault = std::get_if<NameFault>(&interpreted))
        raiseError(*fault == NameFault::OptionsTooLong ? ErrorCode::BadFileName
                                                       : ErrorCode::BadFileNumber);
    return std::get<FileSpec>(interpreted);
}

// Goes through the same interpretName as parseFileName, so the two cannot disagree about which
// names are valid.
std::optional<NameFault> nameFault(std::span<const std::uint8_t> name) {
    const std::variant<FileSpec, NameFault> interpreted = interpretName(name);
    if (const auto* fault = std::get_if<NameFault>(&interpreted)) return *fault;
    return std::nullopt;
}

// Reads the text without releasing it; openRandom releases the name once the parse has returned.
FileSpec parseFileName(Context& run, const values::ByteString& name) {
    return parseFileName(run.strings.bytes(name));
}

}  // namespace brenk::io
