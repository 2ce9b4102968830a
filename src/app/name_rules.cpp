#include "app/name_rules.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/linux/names/host_file_names.hpp"
#include "io/devices.hpp"

namespace brenk::app {

std::string quotedName(const std::string& codes) {
    return "\"" + platform::host::utf8Spelling(codes) + "\"";
}

std::string brokenNameRule(const std::string& codes) {
    // The codes are viewed as unsigned bytes, so those above 127 do not turn negative where char
    // is signed.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(codes.data()), codes.size());
    const std::optional<io::NameFault> fault = io::nameFault(bytes);
    if (!fault) return "";
    const std::string name = quotedName(codes);
    switch (*fault) {
        case io::NameFault::TooLongBeforeTheDot:
            return name + ": at most 8 characters before the dot and 3 after";
        case io::NameFault::DotFirst:
            return name + ": a file name cannot begin with a dot";
        case io::NameFault::ControlCharacter:
            return name + ": a file name cannot hold a control character";
        case io::NameFault::NothingBeforeTheColon:
            return name + ": nothing before the colon (a drive letter A: to Y: goes there)";
        case io::NameFault::NoSuchDrive:
            return name + ": a drive is a letter from A to Y before the colon";
        case io::NameFault::NoSuchDevice: {
            std::string devices;
            for (const std::string_view device : io::kDeviceNames)
                devices += (devices.empty() ? "" : ", ") + std::string(device);
            // The part before the first colon is what was taken for a device: "FOO:X.DAT" is
            // reported with "FOO".
            const std::string prefix = codes.substr(0, codes.find(':'));
            return name + ": " + quotedName(prefix) +
                   " before the colon is no drive letter and no device (" + devices + ")";
        }
        case io::NameFault::OptionsTooLong:
            return name + ": a communication device's options are at most 64 characters";
    }
    return "";
}

std::string didYouMean(const std::vector<std::string>& names) {
    std::string line;
    // The first name is tested for before the last, because a single name is both: one gives ";
    // did you mean A?", two give "A or B?", three "A, B or C?".
    for (std::size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? "; did you mean " : i + 1 == names.size() ? " or " : ", ") + names[i];
    return names.empty() ? line : line + "?";
}

}  // namespace brenk::app
