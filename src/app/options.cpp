#include "app/options.hpp"

#include <algorithm>
#include <system_error>

#include "app/print_options.hpp"
#include "app/printer_destinations.hpp"
#include "base/ascii.hpp"
#include "base/control_bytes.hpp"
#include "base/cp437.hpp"
#include "base/version.hpp"
#include "report/program.hpp"
#include "report/score_record.hpp"

namespace brenk::app {

namespace {

// Century years count only when 400 divides them: 2000 is a leap year, 2100 is not.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table directly, so the caller has to make sure first that it lies between
// 1 and 12.
int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(const std::string& s, std::size_t pos, std::size_t width) {
    // Lets a field end exactly at the end of the text but not beyond it, which keeps the loop
    // below within bounds.
    if (pos + width > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        // Signs and spaces are refused as well, so "+7" is not taken for a two-digit number.
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// At least `digits` hexadecimal digits of a value ("00E9").
std::string hexDigits(std::uint32_t value, std::size_t digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (; value != 0 || text.size() < digits; value >>= 4)
        text.insert(text.begin(), kHex[value & 0xF]);
    return text;
}

}  // namespace

std::string pageLabelFault(std::string_view label) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < label.size(); ++characters) {
        const std::optional<base::Utf8Character> c = base::decodeUtf8(label, at);
        if (!c)
            return "the label is not UTF-8 text (byte " + std::to_string(at + 1) + " of it, 0x" +
                   hexDigits(static_cast<std::uint8_t>(label[at]), 2) + ")";
        // C0 and C1 controls and DEL move or hide text: a label is one line of characters.
        const char32_t cp = c->codePoint;
        if (cp < base::kFirstPrintable || (cp >= base::kDelete && cp < 0xA0))
            return "the label holds a control character (U+" + hexDigits(cp, 4) + ")";
        at += c->length;
    }
    if (characters > kLongestPageLabel)
        return "the label has " + std::to_string(characters) + " characters, and a sheet takes " +
               std::to_string(kLongestPageLabel) + " at most";
    return "";
}

std::optional<SoundMode> parseSoundMode(std::string_view text) {
    if (text == "none") return SoundMode{SoundMode::Kind::None, {}};
    if (text == "bell") return SoundMode{SoundMode::Kind::Bell, {}};
    // The text has to be longer than the prefix: "wav:" without a path is refused like any unknown
    // mode.
    constexpr std::string_view kWav = "wav:";
    if (text.size() > kWav.size() && text.substr(0, kWav.size()) == kWav)
        return SoundMode{SoundMode::Kind::Wav, std::string(text.substr(kWav.size()))};
    return std::nullopt;
}

// Gives 0 for Sunday to 6 for Saturday; the month has to be 1 to 12, as it indexes the table.
std::uint8_t dayOfWeek(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
    // Sakamoto's congruence.
    static constexpr int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, so that a leap day is counted only
    // from March on. For 1987-03-01 the sum is 1987 + 496 - 19 + 4 + 2 + 1 = 2471, which 7
    // divides, so the day is a Sunday.
    int y = year;
    if (month < 3) y -= 1;
    return static_cast<std::uint8_t>((y + y / 4 - y / 100 + y / 400 + kOffset[month - 1] + day) %
                                     7);
}

// Accepts this one form, with every leading zero. The length is compared first, which makes the
// fixed positions after it valid to read.
std::optional<FixedClock> parseClock(const std::string& s) {
    // YYYY-MM-DD HH:MM:SS.CC
    if (s.size() != 22 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':' || s[19] != '.')
        return std::nullopt;
    const auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    const auto hundredths = digits(s, 20, 2);
    if (!year || !month || !day || !hour || !minute || !second || !hundredths) return std::nullopt;
    // The month's range is tested before daysInMonth uses it as an index, and the order of the
    // tests guarantees that. Hundredths need no test, for two digits cannot exceed 99; a second of
    // 60 is refused.
    if (*year < 1980 || *year > 2099 || *month < 1 || *month > 12 || *day < 1 ||
        *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    FixedClock c;
    c.date.year = static_cast<std::uint16_t>(*year);
    c.date.month = static_cast<std::uint8_t>(*month);
    c.date.day = static_cast<std::uint8_t>(*day);
    // Derived from the date and not asked of the user, so the fields above have to be set first.
    c.date.dayOfWeek = dayOfWeek(c.date.year, c.date.month, c.date.day);
    c.time.hour = static_cast<std::uint8_t>(*hour);
    c.time.minute = static_cast<std::uint8_t>(*minute);
    c.time.second = static_cast<std::uint8_t>(*second);
    c.time.hundredths = static_cast<std::uint8_t>(*hundredths);
    return c;
}

std::variant<Options, OptionError> parseOptions(const std::vector<std::string>& args) {
    Options o;
    HostConfig& h = o.host;
    h.documentCreator = versionText().substr(0, versionText().find('\n'));
    h.pageColumns = report::kPrinterWidth;
    h.pageLines = report::kLongestPageLines;
    auto error = [](std::string m) { return OptionError{std::move(m)}; };
    bool optionsEnded = false;  // after "--" every argument is a score file's name
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        const bool option = !optionsEnded && name.size() > 1 && name[0] == '-';
        if (!option) {
            if (o.scoreFile)
                return error("unexpected argument '" + name + "': the score file is '" +
                             *o.scoreFile + "', and the program takes one");
            o.scoreFile = name;
            continue;
        }
        if (name == "--") {
            optionsEnded = true;
            continue;
        }
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        if (name == "--help" || name == "--version" || name == "--verbose" || name == "--force") {
            if (value) return error("option " + name + " takes no value");
            (name == "--help"      ? o.help
             : name == "--version" ? o.version
             : name == "--force"   ? o.force
                                   : o.verbose) = true;
            continue;
        }
        static const char* const kWithValue[] = {
            "--printer", "--lpt2", "--lpt3", "--video-mode", "--clock", "--drive", "--screen-dump",
            "--sound", "--paper", "--printer-option", "--page-label",
            // Not in the help: for tests that need a printer time-out of less than 30 seconds.
            "--printer-timeout-ms"};
        bool known = false;
        for (const char* k : kWithValue) known = known || name == k;
        if (!known) return error("unknown option '" + name + "'");
        if (!value) {
            if (i + 1 >= args.size()) return error("option " + name + " needs a value");
            value = args[++i];
        }
        const std::string& v = *value;
        if (name == "--printer" || name == "--lpt2" || name == "--lpt3") {
            auto printer = parsePrinterSpec(v);
            if (const auto* why = std::get_if<std::string>(&printer))
                return error("option " + name + " " + *why);
            const int port = name == "--printer" ? 0 : name == "--lpt2" ? 1 : 2;
            h.printers[port] = std::get<PrinterSpec>(std::move(printer));
        } else if (name == "--video-mode") {
            if (v.size() != 1 || v[0] < '0' || v[0] > '7')
                return error("option --video-mode needs a mode from 0 to 7, not '" + v + "'");
            h.videoMode = static_cast<std::uint8_t>(v[0] - '0');
        } else if (name == "--clock") {
            h.clock = parseClock(v);
            if (!h.clock)
                return error(
                    "option --clock needs 'YYYY-MM-DD HH:MM:SS.CC' (years 1980 to "
                    "2099), not '" +
                    v + "'");
        } else if (name == "--drive") {
            const char letter =
                v.size() >= 3 && v[1] == '='
                    ? static_cast<char>(base::asciiUpper(static_cast<std::uint8_t>(v[0])))
                    : '\0';
            if (letter < 'A' || letter > 'Y')
                return error("option --drive needs L=DIR with a letter from A to Y, not '" + v +
                             "'");
            const std::filesystem::path dir = v.substr(2);
            std::error_code ec;
            if (!std::filesystem::is_directory(dir, ec))
                return error("option --drive: '" + dir.string() + "' is not a directory");
            h.drives[static_cast<std::size_t>(letter - 'A') + 1] = dir;
        } else if (name == "--screen-dump") {
            if (v.empty()) return error("option --screen-dump needs a file path");
            o.screenDump = v;
        } else if (name == "--paper") {
            // The names are libpaper's: the page printers read them when they start.
            if (v.empty() || v.find_first_of(" \t") != std::string::npos)
                return error(
                    "option --paper needs the name of a paper, such as a4, letter or "
                    "legal, not '" +
                    v + "'");
            h.paper = v;
        } else if (name == "--page-label") {
            // Any character the page printers can show: which ones the PDF's font has is
            // known only when the page printers start.
            if (const std::string why = pageLabelFault(v); !why.empty())
                return error("option --page-label: " + why);
            h.pageLabel = v;
        } else if (name == "--printer-option") {
            const ParsedPrintOption parsed = parsePrintOption(v);
            if (!parsed.option) return error("option --printer-option: " + parsed.error);
            h.printOptions.push_back(*parsed.option);
        } else if (name == "--printer-timeout-ms") {
            const bool digits = !v.empty() && v.size() <= 7 &&
                                v.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(v) == 0)
                return error("option --printer-timeout-ms needs a number of milliseconds, not '" +
                             v + "'");
            h.printerTimeout = std::chrono::milliseconds{std::stoi(v)};
        } else if (name == "--sound") {
            h.sound = parseSoundMode(v);
            if (!h.sound)
                return error("option --sound needs none, bell or wav:PATH, not '" + v + "'");
        }
    }
    const bool printSystem = std::any_of(h.printers.begin(), h.printers.end(), [](const auto& p) {
        return p.kind == PrinterSpec::Kind::Cups;
    });
    if (!h.printOptions.empty() && !printSystem)
        return error("option --printer-option is for a printer of the print system (cups)");
    const bool pagePrinter = std::any_of(h.printers.begin(), h.printers.end(), [](const auto& p) {
        return platform::host::isPagePrinter(p.kind);
    });
    if (h.paper && !pagePrinter)
        return error("option --paper is for the page printers (pdf:PATH, text:PATH, cups)");
    if (!h.pageLabel.empty() && !pagePrinter)
        return error("option --page-label is for the page printers (pdf:PATH, text:PATH, cups)");
    return o;
}

std::string usageText() {
    return "Usage: brenk-report [OPTION]... [SCORE-FILE]\n"
           "Prints the student report of a score file: SCORE-FILE, checked at the start and\n"
           "typed at the prompt, or the name typed at the prompt.\n"
           "\n"
           "Options:\n"
           "  --printer SPEC    what stands for LPT1 [LPT1.PRN]:\n"
           "                      PATH, file:PATH   a file the raw bytes are appended to\n"
           "                      -                 the raw bytes to standard output\n"
           "                      pdf:PATH, pdf:-   the sheets as a PDF file\n"
           "                      text:PATH, text:- the sheets as UTF-8 text, appended\n"
           "                      cups, cups:QUEUE  the sheets as a PDF job of the print\n"
           "                                        system (the default destination, or\n"
           "                                        QUEUE)\n"
           "                      '|COMMAND'        a pipe into COMMAND run by /bin/sh\n"
           "                      none              no port\n"
           "                    a PATH ending in .pdf or .txt, or a PDF file, is refused\n"
           "                    unless given as file:PATH; an existing file is written only\n"
           "                    when it is of the printer's kind (a PDF for pdf:, text or\n"
           "                    printer output for the others): score records and\n"
           "                    spreadsheets are refused unless given as file:PATH or with\n"
           "                    --force; an unknown WORD: prefix (txt:) is refused with\n"
           "                    the prefix meant\n"
           "                    e.g. --printer cups, --printer pdf:report.pdf,\n"
           "                    --printer report.prn, --printer '|lp -o raw -d dotmatrix'\n"
           "  --lpt2 SPEC       the same for LPT2 [absent]     e.g. --lpt2 second.prn\n"
           "  --lpt3 SPEC       the same for LPT3 [absent]     e.g. --lpt3 none\n"
           "  --paper NAME      the sheets of the page printers: a paper libpaper knows that\n"
           "                    takes the report [a media option's paper, else the host's\n"
           "                    paper setting]                 e.g. --paper legal\n"
           "  --page-label TEXT TEXT and \"Page N\" in the top margin of every sheet of the\n"
           "                    page printers                  e.g. --page-label 'Class 4B'\n"
           "  --printer-option NAME=VALUE\n"
           "                    an option of the print system's job, as lp -o takes it;\n"
           "                    may be given more than once (of one NAME the last counts);\n"
           "                    a value the server would refuse (copies=two) is refused at\n"
           "                    the start, with the values the queue takes; the job is\n"
           "                    named for the score file and the page label unless\n"
           "                    job-name=NAME is given\n"
           "                                           e.g. --printer-option copies=2\n"
           "  --video-mode N    the video mode (0 to 7) the display is found in; 0 and 1\n"
           "                    give 40 columns [3]            e.g. --video-mode 1\n"
           "  --clock 'YYYY-MM-DD HH:MM:SS.CC'\n"
           "                    a fixed clock [the host's local time]\n"
           "                    e.g. --clock '1987-03-01 09:05:07.49'\n"
           "  --drive L=DIR     drive letter L (A to Y) is the directory DIR\n"
           "                    e.g. --drive A=/srv/scores\n"
           "  --screen-dump PATH\n"
           "                    at the end, write the final display to PATH\n"
           "                    e.g. --screen-dump screen.txt\n"
           "  --sound none|bell|wav:PATH\n"
           "                    how the speaker is heard [bell on a terminal, else none]\n"
           "                    e.g. --sound wav:tones.wav\n"
           "  --verbose         say where the report went also when standard error is not a\n"
           "                    terminal\n"
           "  --force           write the printer files, the screen dump and the sound file\n"
           "                    over existing files of another kind (score records, a\n"
           "                    spreadsheet, a document)\n"
           "  --help            show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "SCORE-FILE is named as at the prompt (SCORES.DAT, or A:CLASS.DAT with --drive);\n"
           "it must exist and be readable, and is read as it was checked. A spreadsheet\n"
           "saved as text (CSV, Unicode text) is refused with the brenk-scores import that\n"
           "makes a score file of it. Typed at the prompt, a name of no file makes an empty\n"
           "score file and an empty report.\n"
           "\n"
           "Exit status: 0 normal end, 3 run-time error or break (or a printer failure found\n"
           "at the end), 4 internal error stop, 2 bad command line, a score file, printer or\n"
           "host that cannot be used, 128+N ended by signal N.\n";
}

std::string versionText() {
    return "brenk-report " BRENK_VERSION "\n";
}

}  // namespace brenk::app
