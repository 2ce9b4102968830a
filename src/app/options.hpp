// The command line of brenk-report: how the stand-in PC is configured (printers, display mode,
// clock, drives, sound, the page printers' paper and job options), the screen dump, the help and
// the version. The report program itself reads no options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/linux/host_config.hpp"

namespace brenk::app {

using platform::host::FixedClock;
using platform::host::HostConfig;
using platform::host::PrinterSpec;
using platform::host::SoundMode;

struct Options {
    HostConfig host;  // the stand-in PC
    // A score file's name to type at the prompt, as given (checked when the host is made).
    std::optional<std::string> scoreFile;
    std::optional<std::filesystem::path> screenDump;
    bool verbose = false;  // the closing line also when standard error is no terminal
    // Outputs are written over existing files of any content (score records, a spreadsheet).
    bool force = false;
    bool help = false;
    bool version = false;
};

// The longest --page-label: with "Page 32767" after it, it fits in the 80 columns of a text
// sheet.
inline constexpr std::size_t kLongestPageLabel = 64;

// Why TEXT cannot be a page label ("" when it can): it is UTF-8 text of at most
// kLongestPageLabel characters, none of them a control character.
std::string pageLabelFault(std::string_view label);

// A command line that cannot be used: one line for standard error, without the program name.
struct OptionError {
    std::string message;
};

// Parses argv[1..]: options and at most one score file's name, in any order ("--" ends the
// options). Options take their value as the next argument or after "=". The time-out of the
// printer sinks is set only by the hidden option --printer-timeout-ms, for tests.
std::variant<Options, OptionError> parseOptions(const std::vector<std::string>& args);

// "none", "bell" or "wav:PATH" (PATH not empty); none for anything else.
std::optional<SoundMode> parseSoundMode(std::string_view text);

// Parses the --clock value 'YYYY-MM-DD HH:MM:SS.CC'; none when malformed or out of range
// (years 1980 to 2099, a real calendar day).
std::optional<FixedClock> parseClock(const std::string& s);

// Day of the week of a date, 0 = Sunday.
std::uint8_t dayOfWeek(std::uint16_t year, std::uint8_t month, std::uint8_t day);

// The --help text (every option with an example) and the --version line.
std::string usageText();
std::string versionText();

}  // namespace brenk::app
