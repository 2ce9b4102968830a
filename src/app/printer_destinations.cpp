#include "app/printer_destinations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/name_rules.hpp"
#include "base/ascii.hpp"
#include "base/shown_text.hpp"
#include "host/linux/disk/file_suggestions.hpp"

namespace brenk::app {

namespace {

using Kind = PrinterSpec::Kind;

constexpr std::string_view kStandardOutput = "-";
constexpr std::string_view kPdfMagic = "%PDF-";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           base::asciiEqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           base::asciiEqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// Ports count from 0 in the configuration but from 1 in messages: index 0 is LPT1.
std::string portName(std::size_t port) {
    return "printer LPT" + std::to_string(port + 1);
}

// Whether the file at `path` is a plain file that begins as a PDF document does. Read without
// waiting and without making anything; a file that cannot be read says nothing.
bool holdsPdf(const std::string& path) {
    struct stat st {};
    // Asking for the file type first keeps a named pipe or a device from being opened at all,
    // since opening one can wait or have effects of its own. stat follows symbolic links, so a
    // link to a plain file counts as one.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<char, kPdfMagic.size()> head{};
    const ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    // A file shorter than the five bytes of the mark gives a smaller n and is no PDF; a failed
    // read gives -1 and ends the same way.
    return n == static_cast<ssize_t>(head.size()) &&
           std::string_view(head.data(), head.size()) == kPdfMagic;
}

// Why a raw port on a path is most likely a mistake for a PDF or a text file, or "".
std::string pageMistake(std::size_t port, const PrinterSpec& printerSpec) {
    if (printerSpec.kind != Kind::File || !printerSpec.named || printerSpec.explicitRaw ||
        printerSpec.standardOutput)
        return "";
    const std::string& target = printerSpec.target;
    const std::string path = base::shownPath(target);
    const std::string hint = "did you mean pdf:" + path + "? (file:" + path;
    if (endsWithIgnoringCase(target, ".pdf"))
        return portName(port) + ": " + path +
               " would get the printer's raw bytes, not a PDF document: " + hint +
               " takes the raw bytes all the same)";
    // A reader expects text there, and would get code page bytes and page-start codes.
    if (endsWithIgnoringCase(target, ".txt"))
        return portName(port) + ": " + path +
               " would get the printer's raw bytes (code page 437), not text: did you mean "
               "text:" +
               path + "? (file:" + path + " takes the raw bytes all the same)";
    if (holdsPdf(target))
        return portName(port) + ": " + path +
               " is a PDF document, which raw printer bytes appended to it would spoil: " + hint +
               " appends them all the same)";
    return "";
}

// The length of a word of two or more letters that begins `text` and is followed by a colon,
// as a printer prefix is; 0 when there is none.
std::size_t prefixWord(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && base::asciiUpper(static_cast<std::uint8_t>(text[n])) >= 'A' &&
           base::asciiUpper(static_cast<std::uint8_t>(text[n])) <= 'Z')
        ++n;
    return n >= 2 && n < text.size() && text[n] == ':' ? n : 0;
}

}  // namespace

std::variant<PrinterSpec, std::string> parsePrinterSpec(std::string_view text) {
    const std::string expected =
        "needs a file path, -, none, '|COMMAND', pdf:PATH, text:PATH, file:PATH, cups or "
        "cups:QUEUE, not '" +
        std::string(text) + "'";
    if (text.empty()) return expected;
    if (base::asciiEqualIgnoringCase(text, "none")) return PrinterSpec{};
    if (text.front() == '|') {
        const std::string command(text.substr(1));
        if (command.find_first_not_of(" \t") == std::string::npos)
            return "'|' needs a command after it, not '" + std::string(text) + "'";
        return PrinterSpec{Kind::Command, command};
    }
    if (base::asciiEqualIgnoringCase(text, "cups")) return PrinterSpec{Kind::Cups, ""};
    if (text == kStandardOutput) {
        PrinterSpec printerSpec{Kind::File, std::string(kStandardOutput)};
        printerSpec.standardOutput = true;
        return printerSpec;
    }
    struct Prefix {
        std::string_view text;
        Kind kind;
        std::string_view needs;
    };
    constexpr std::array<Prefix, 4> kPrefixes{{{"pdf:", Kind::Pdf, "a path (or -)"},
                                               {"text:", Kind::Text, "a path (or -)"},
                                               {"file:", Kind::File, "a path"},
                                               {"cups:", Kind::Cups, "a queue"}}};
    for (const Prefix& prefix : kPrefixes) {
        if (!startsWithIgnoringCase(text, prefix.text)) continue;
        const std::string rest(text.substr(prefix.text.size()));
        if (rest.empty())
            return "'" + std::string(text) + "' needs " + std::string(prefix.needs) +
                   " after the colon";
        PrinterSpec printerSpec{prefix.kind, rest};
        if (prefix.kind == Kind::File) {
            printerSpec.explicitRaw = true;
        } else if ((prefix.kind == Kind::Pdf || prefix.kind == Kind::Text) &&
                   rest == kStandardOutput) {
            printerSpec.standardOutput = true;
        }
        return printerSpec;
    }
    // A word and a colon is a prefix mistyped far more often than a file's name.
    if (const std::size_t word = prefixWord(text); word != 0) {
        const std::string_view typed = text.substr(0, word);
        const std::string rest(text.substr(word + 1));
        std::vector<std::string> meant;
        for (const Prefix& prefix : kPrefixes) {
            const std::string_view name = prefix.text.substr(0, prefix.text.size() - 1);
            if (platform::host::nameDistance(typed, name) <= 2)
                meant.push_back(std::string(name) + ":" + rest);
        }
        return "'" + std::string(text) + "': " + std::string(typed) +
               ": is no printer prefix (pdf:, text:, file:, cups:)" + didYouMean(meant) +
               " (file:" + std::string(text) + " is a raw file of that name)";
    }
    return PrinterSpec{Kind::File, std::string(text)};
}

std::string checkPrinterPorts(const HostConfig& config) {
    std::string onStandardOutput;  // the port that writes there
    for (std::size_t i = 0; i < config.printers.size(); ++i) {
        const PrinterSpec& printerSpec = config.printers[i];
        if (std::string mistake = pageMistake(i, printerSpec); !mistake.empty()) return mistake;
        if (!printerSpec.standardOutput) continue;
        if (::isatty(STDOUT_FILENO) == 1)
            return portName(i) +
                   ": standard output is the terminal the display is drawn on; send it to a "
                   "file or a pipe (brenk-report --printer - > report.prn), or name a file";
        if (!onStandardOutput.empty())
            return onStandardOutput + " and " + portName(i) +
                   " cannot both write to standard output";
        onStandardOutput = portName(i);
    }
    if (!onStandardOutput.empty() && config.sound &&
        config.sound->kind == platform::host::SoundMode::Kind::Bell)
        return "--sound bell rings the terminal's bell on standard output, where " +
               onStandardOutput + " writes: choose --sound none or --sound wav:PATH";
    return "";
}

}  // namespace brenk::app
