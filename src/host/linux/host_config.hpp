// What the Linux host is made of for one run: the printer ports, the display's video mode, the
// clock, the drive map, the speaker, the page printers' paper and print options, the printer
// time-out. Plain data: the program fills it in from its command line; the host reads nothing
// else to set itself up.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/output_timeout.hpp"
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
    // A File, Pdf or Text port that writes to standard output instead of a path ("-").
    bool standardOutput = false;
    // A File port given in the explicit raw form (file:PATH): whatever its name or content, the
    // user meant raw bytes.
    bool explicitRaw = false;
    friend bool operator==(const PrinterSpec&, const PrinterSpec&) = default;
};

// Whether a port of this kind lays the bytes out on sheets (the page printers' module).
constexpr bool isPagePrinter(PrinterSpec::Kind kind) {
    return kind == PrinterSpec::Kind::Pdf || kind == PrinterSpec::Kind::Text ||
           kind == PrinterSpec::Kind::Cups;
}

// One instant that every reading of the clock gives.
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

// An option of a print job of the host's print system, passed on as it is.
struct PrintOption {
    std::string name;
    std::string value;
    friend bool operator==(const PrintOption&, const PrintOption&) = default;
};

// A score file checked before the run and kept open since: the run's open of that name on that
// drive reads this descriptor, so the file read is the one checked even when the name was
// removed or replaced in between. The descriptor is closed when the last copy goes.
struct CheckedScoreFile {
    std::uint8_t drive = 0;
    std::string name;   // the host's name of the FCB's name and extension (hostFileName)
    std::string entry;  // the directory's entry it was found as
    std::shared_ptr<const int> descriptor;
};

struct HostConfig {
    // LPT1..LPT3. The default LPT1 is the file LPT1.PRN in the working directory.
    std::array<PrinterSpec, 3> printers{PrinterSpec{PrinterSpec::Kind::File, "LPT1.PRN", false},
                                        PrinterSpec{}, PrinterSpec{}};
    std::uint8_t videoMode = 3;       // the mode the display is found in, 0 to 7
    std::optional<FixedClock> clock;  // none: the host's local time
    std::array<std::optional<std::filesystem::path>, 26> drives;  // 1..25 = A..Y
    std::optional<SoundMode> sound;  // none: the bell on a terminal, silence otherwise
    // The page printers' paper, a name libpaper knows, as given; none: a paper a print job's
    // media option names, else the host's setting.
    std::optional<std::string> paper;
    std::vector<PrintOption> printOptions;  // for the print system's jobs
    // The longest page the program prints, in columns and lines: a paper that cannot hold it is
    // refused when the page printers start.
    int pageColumns = 80;
    int pageLines = 0;
    // A text (UTF-8) the page printers print with the page number in the margin of every sheet;
    // none when empty.
    std::string pageLabel;
    // Keys the keyboard delivers before any of the key source's: a score file's name typed at
    // the prompt, and Enter.
    std::vector<KeyCode> typedFirst;
    // That name's file, as it was checked.
    std::optional<CheckedScoreFile> checkedScoreFile;
    // How long a printer sink may take no byte before the port reports a time-out.
    std::chrono::milliseconds printerTimeout = base::kOutputTimeout;
    // The program that made the page printers' documents, with its version ("brenk-report 1.0.0").
    std::string documentCreator;
};

}  // namespace brenk::platform::host
