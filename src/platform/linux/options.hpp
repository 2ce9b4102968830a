// The command line of brenk-report: how the stand-in PC is configured (printers, display mode,
// clock, drives, screen dump, sound). The report program itself reads no options.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pages/paper.hpp"
#include "platform/linux/print_options.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

// What stands for one printer port: no port, a file the raw bytes are appended to, a pipe into a
// command, or a page printer whose sheets become a PDF file, a text file, or a print job of the
// host's print system.
struct PrinterSpec {
    enum class Kind : std::uint8_t { Absent, File, Command, Pdf, Text, Cups };
    Kind kind = Kind::Absent;
    std::string target;  // the path, the command for /bin/sh -c, or the queue ("" the default)
    // The path was named on the command line, so a symbolic link there is followed as the user
    // meant it; the default file is never opened through a link (someone else may have put it
    // in a shared working directory).
    bool named = true;
    friend bool operator==(const PrinterSpec&, const PrinterSpec&) = default;
};

// Whether a port of this kind lays the bytes out on sheets (the page printers' module).
constexpr bool isPagePrinter(PrinterSpec::Kind kind) {
    return kind == PrinterSpec::Kind::Pdf || kind == PrinterSpec::Kind::Text ||
           kind == PrinterSpec::Kind::Cups;
}

struct FixedClock {
    DosDate date;
    DosTime time;
};

// How the speaker's tones reach the host: not at all, as the terminal bell, or as a WAV file.
struct SoundMode {
    enum class Kind : std::uint8_t { None, Bell, Wav };
    Kind kind = Kind::None;
    std::string wavPath;  // for Wav
    friend bool operator==(const SoundMode&, const SoundMode&) = default;
};

// "none", "bell" or "wav:PATH" (PATH not empty); none for anything else.
std::optional<SoundMode> parseSoundMode(std::string_view text);

struct Options {
    std::array<PrinterSpec, 3> printers{PrinterSpec{PrinterSpec::Kind::File, "LPT1.PRN", false},
                                        PrinterSpec{}, PrinterSpec{}};
    std::uint8_t videoMode = 3;
    std::optional<FixedClock> clock;
    std::array<std::optional<std::filesystem::path>, 26> drives;  // 1..25 = A..Y
    std::optional<std::filesystem::path> screenDump;
    std::optional<SoundMode> sound;         // none given: the bell on a terminal, silence otherwise
    std::optional<pages::Paper> paper;      // none given: the host's paper setting
    std::vector<PrintOption> printOptions;  // for the print system's jobs
    bool help = false;
    bool version = false;
    // How long a printer sink may take no byte before the port reports a time-out. Set only by
    // the hidden option --printer-timeout-ms, for tests.
    std::chrono::milliseconds printerTimeout{30'000};
};

// A command line that cannot be used: one line for standard error, without the program name.
struct OptionError {
    std::string message;
};

// Parses argv[1..]. Options take their value as the next argument or after "=".
std::variant<Options, OptionError> parseOptions(const std::vector<std::string>& args);

// Parses the --clock value 'YYYY-MM-DD HH:MM:SS.CC'; none when malformed or out of range
// (years 1980 to 2099, a real calendar day).
std::optional<FixedClock> parseClock(const std::string& text);

// Day of the week of a date, 0 = Sunday.
std::uint8_t dayOfWeek(std::uint16_t year, std::uint8_t month, std::uint8_t day);

// The --help text (every option with an example) and the --version line.
std::string usageText();
std::string versionText();

}  // namespace brenk::platform::host
