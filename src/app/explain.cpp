#include "app/explain.hpp"

#include <algorithm>
#include <span>

#include "io/devices.hpp"
#include "platform/linux/host_file_names.hpp"
#include "report/place.hpp"
#include "runtime/control.hpp"

namespace brenk::app {

namespace {

using base::ErrorCode;
using report::Site;

// The typed name as the user sees it: its code page letters in UTF-8, quoted.
std::string quotedName(const std::string& codes) {
    return "\"" + platform::host::utf8Spelling(codes) + "\"";
}

// What rule of file names the typed name broke.
std::string nameRule(const std::string& typed) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size());
    const std::optional<io::NameFault> fault = io::nameFault(bytes);
    if (!fault) return "";
    const std::string name = quotedName(typed);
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
            const std::string prefix = typed.substr(0, typed.find(':'));
            return name + ": " + quotedName(prefix) +
                   " before the colon is no drive letter and no device (" + devices + ")";
        }
        case io::NameFault::OptionsTooLong:
            return name + ": a communication device's options are at most 64 characters";
    }
    return "";
}

std::string mappedDrives(const platform::host::HostMachine::Facts& facts) {
    if (facts.mappedDrives.empty()) return "no drive letter is mapped";
    std::string mapped = "mapped:";
    for (const auto& [letter, dir] : facts.mappedDrives)
        mapped += std::string(mapped.size() > 7 ? "," : "") + " " + letter + ": " + dir;
    return mapped;
}

std::string withThousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace

std::vector<std::string> explainRun(const RunOutcome& outcome,
                                    const platform::host::HostMachine::Facts& facts) {
    const platform::host::DiskFacts& disk = facts.disk;
    std::vector<std::string> lines;
    if (outcome.completionCode == 0) {
        if (!disk.made.empty()) {
            std::string line = quotedName(outcome.typedName) +
                               " did not exist: an empty score file of that name was made, " +
                               disk.made + ", and the report is empty";
            for (std::size_t i = 0; i < disk.similar.size(); ++i)
                line += (i == 0                         ? "; did you mean "
                         : i + 1 == disk.similar.size() ? " or "
                                                        : ", ") +
                        disk.similar[i];
            if (!disk.similar.empty()) line += "?";
            lines.push_back(line);
        }
        return lines;
    }
    if (!outcome.error) return lines;
    const ErrorCode code = *outcome.error;
    const std::string message = runtime::errorMessage(code);
    const bool atTheOpen = outcome.site == Site::OpenScoreFile;
    switch (code) {
        case ErrorCode::DiskNotReady:
            if (disk.unmappedDrive) {
                const std::string letter(1, *disk.unmappedDrive);
                lines.push_back(message + ": drive " + letter +
                                ": is not mapped to a directory (map it with --drive " + letter +
                                "=DIR); " + mappedDrives(facts));
                break;
            }
            [[fallthrough]];
        case ErrorCode::DiskWriteProtect:
        case ErrorCode::DiskMediaError:
            if (!disk.failure.empty()) lines.push_back(message + ": " + disk.failure);
            break;
        case ErrorCode::OutOfPaper:
        case ErrorCode::DeviceFault:
        case ErrorCode::DeviceTimeout:
            for (const std::string& failure : facts.printerFailures) {
                if (failure.empty()) continue;
                lines.push_back(message + ": " + failure);
                break;
            }
            break;
        case ErrorCode::DeviceUnavailable:
            if (facts.printerAbsent[0] && !atTheOpen)
                lines.push_back(message + ": the machine has no printer LPT1 (--printer none)");
            break;
        case ErrorCode::BadFileNumber:
        case ErrorCode::BadFileName:
            if (atTheOpen) {
                if (std::string rule = nameRule(outcome.typedName); !rule.empty())
                    lines.push_back(rule);
            }
            break;
        case ErrorCode::TooManyFiles:
            if (!atTheOpen) break;
            if (outcome.typedName.find_first_not_of(' ') == std::string::npos) {
                lines.push_back(
                    "no name was typed: type the name of a score file at the prompt, such as "
                    "SCORES.DAT");
            } else if (disk.refusal != "printer" && !disk.refusal.empty()) {
                lines.push_back(message + ": " + disk.refusal);
            }
            break;
        case ErrorCode::Overflow:
            if (outcome.site == Site::RecordCount && !disk.opened.empty())
                lines.push_back(message + ": " + disk.opened + " is too long to count (" +
                                withThousands(disk.openedSize) +
                                " bytes): 2,621,400 bytes or more hold more records than the "
                                "report can number, 32,767 at most");
            break;
        case ErrorCode::IllegalFunctionCall:
            if (outcome.site == Site::NextRecord && !disk.opened.empty())
                lines.push_back(message + ": " + disk.opened +
                                " holds 32,767 records, the most there can be: the whole report "
                                "was printed, then the record number ran past 32,767");
            break;
        default:
            break;
    }
    return lines;
}

}  // namespace brenk::app
