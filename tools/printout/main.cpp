// brenk-printout: lays out a saved printer stream (the bytes a PC line printer received, such
// as an LPT1.PRN) on sheets of A4, US Letter or another paper with the page renderer, and
// writes the sheets as a PDF document or as UTF-8 text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_kinds.hpp"
#include "base/output_is_input.hpp"
#include "base/shown_text.hpp"
#include "base/standard_descriptors.hpp"
#include "base/temporary_files.hpp"
#include "base/version.hpp"
#include "pages/output_files.hpp"
#include "pages/paper.hpp"
#include "pages/pdf_font.hpp"
#include "pages/pdf_writer.hpp"
#include "pages/renderer.hpp"
#include "pages/text_writer.hpp"
#include "report/program.hpp"

namespace {

using namespace brenk::pages;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr const char* kName = "brenk-printout";

const char* const kUsageText =
    "Usage: brenk-printout [OPTIONS] IN.PRN\n"
    "Lays out a saved printer stream (the bytes a PC line printer received, such as\n"
    "the LPT1.PRN of brenk-report) on pages of A4, Letter or another paper, and\n"
    "writes the pages as a PDF document or as UTF-8 text. IN.PRN may be - for\n"
    "standard input.\n"
    "\n"
    "  --pdf OUT.pdf       write a PDF document (- for standard output)\n"
    "  --text OUT.txt      write the pages as UTF-8 text, a form feed between pages\n"
    "                      (- for standard output) [text on standard output]\n"
    "  --paper NAME        the paper: any paper libpaper knows that takes the\n"
    "                      report's pages, e.g. a4, letter, legal [the host's\n"
    "                      setting: PAPERSIZE, then /etc/papersize; A4 or Letter\n"
    "                      where that does not take them]\n"
    "  --first-page N      the first page written [1]\n"
    "  --last-page N       the last page written [the last]\n"
    "  --force             replace OUT whatever it holds\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "A file named by --pdf or --text is written under a temporary name beside it and\n"
    "renamed over it at the end, so it is replaced whole or not at all, keeping its\n"
    "mode. An existing file is replaced only when it is of the output's kind, judged\n"
    "by what it holds: a PDF for --pdf, text for --text (an empty file for both); a\n"
    "score file, a spreadsheet, a saved printer stream or any other file is refused\n"
    "unless --force is given.\n"
    "\n"
    "Exit status: 0 pages written; 1 the input could not be read, the output could\n"
    "not be written, or there was no page to write; 2 a bad command line, or an\n"
    "output that cannot be used (such as the input file itself).\n";

struct Arguments {
    std::string input;
    enum class Format { Text, Pdf } format = Format::Text;
    std::string output = "-";
    bool outputGiven = false;
    std::optional<std::string> paper;
    PageRange pages;
    bool force = false;
    bool help = false;
    bool version = false;
};

// One line: a newline or another control character in a path is written as an escape.
void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kName, brenk::base::escapedText(message).c_str());
}

std::optional<int> parsePageNumber(const std::string& text) {
    // Digits alone pass, so signs and blanks are refused, and nine of them at most keep atoi
    // within a 32-bit int (999999999 is below 2147483647). "007" gives 7; "0" fails the test for 1
    // below.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::atoi(text.c_str());
    if (n < 1) return std::nullopt;
    return n;
}

// Returns an error message, or "" when the arguments are good.
std::string parseArguments(int argc, char** argv, Arguments& a) {
    bool inputGiven = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (endOfOptions || arg == "-" || arg.rfind("--", 0) != 0) {
            if (inputGiven) return "only one input file can be given (" + arg + ")";
            a.input = arg;
            inputGiven = true;
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        if (arg == "--help") {
            a.help = true;
            continue;
        }
        if (arg == "--version") {
            a.version = true;
            continue;
        }
        if (arg == "--force") {
            a.force = true;
            continue;
        }
        std::string value;
        const auto equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const bool known = arg == "--pdf" || arg == "--text" || arg == "--paper" ||
                           arg == "--first-page" || arg == "--last-page";
        if (!known) return "unknown option " + arg;
        if (equals == std::string::npos) {
            if (i + 1 >= argc) return arg + " needs a value";
            value = argv[++i];
        }
        if (arg == "--pdf" || arg == "--text") {
            if (a.outputGiven) return "only one of --pdf and --text can be given";
            if (value.empty()) return arg + " needs a file name";
            a.outputGiven = true;
            a.format = arg == "--pdf" ? Arguments::Format::Pdf : Arguments::Format::Text;
            a.output = value;
        } else if (arg == "--paper") {
            if (value.empty()) return "--paper needs the name of a paper, such as a4 or letter";
            a.paper = value;
        } else {
            const auto n = parsePageNumber(value);
            if (!n) return arg + " takes a page number from 1, not '" + value + "'";
            (arg == "--first-page" ? a.pages.first : a.pages.last) = *n;
        }
    }
    if (a.help || a.version) return "";
    if (!inputGiven) return "no input file given";
    if (a.pages.first > a.pages.last)
        return "--first-page " + std::to_string(a.pages.first) + " is after --last-page " +
               std::to_string(a.pages.last);
    return "";
}

// SOURCE_DATE_EPOCH when it is set (for reproducible documents), otherwise the local time.
DocumentDate creationDate() {
    std::time_t now = std::time(nullptr);
    bool utc = false;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // The whole value must be a decimal number that is not negative. With "12x", end stops at
        // the "x", the value is ignored and the local time stays in use.
        if (end && *end == '\0' && seconds >= 0) {
            now = static_cast<std::time_t>(seconds);
            utc = true;
        }
    }
    std::tm tm{};
    if (utc)
        gmtime_r(&now, &tm);
    else
        localtime_r(&now, &tm);
    DocumentDate d;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    // tm_gmtoff is in seconds east of UTC: 3600 becomes 60, and -18000 becomes -300.
    d.utcOffsetMinutes = utc ? 0 : static_cast<int>(tm.tm_gmtoff / 60);
    return d;
}

std::string describe(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// Writes the help or version text; a text that cannot be written in full is a failure.
int writeOut(const std::string& text) {
    // fputs may do no more than fill the buffer, so an error such as a full disk can first show in
    // the flush.
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? kOk : kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (!brenk::base::openStandardDescriptors()) return kUsage;
    // An ending signal removes the temporary file of the output before it ends the program, and
    // a write past the file size limit fails with the reason instead of killing it.
    const brenk::base::TemporaryFileCleanup cleanup;
    Arguments args;
    if (const std::string error = parseArguments(argc, argv, args); !error.empty()) {
        fail(error + " (see brenk-printout --help)");
        return kUsage;
    }
    if (args.help) return writeOut(kUsageText);
    if (args.version) return writeOut(std::string("brenk-printout ") + BRENK_VERSION + "\n");

    const bool toStdout = args.output == "-";
    const std::string outputName = toStdout ? "standard output" : args.output;
    if (!toStdout) {
        if (const std::string problem = checkDestination(args.output, Destination::Replaced);
            !problem.empty()) {
            fail(problem);
            return kUsage;
        }
    } else if (args.format == Arguments::Format::Pdf && ::isatty(STDOUT_FILENO)) {
        fail(
            "a PDF is not written to a terminal; name a file with --pdf OUT.pdf or redirect "
            "standard output");
        return kUsage;
    }
    std::unique_ptr<PdfFont> font;
    if (args.format == Arguments::Format::Pdf) {
        std::string problem;
        font = PdfFont::find(problem);
        if (!font) {
            fail(problem);
            return kUsage;
        }
    }

    // The paper takes the report's pages whole, as the page printers of brenk-report require.
    const PaperFit fit = [](const PaperSize& p) {
        return misfit(p, brenk::report::kPrinterWidth, brenk::report::kLongestPageLines);
    };
    PaperSize paper;
    if (args.paper) {
        std::string problem;
        const std::optional<PaperSize> named = namedPaper(*args.paper, fit, "the report", problem);
        if (!named) {
            fail("--paper " + *args.paper + ": " + problem + " (see brenk-printout --help)");
            return kUsage;
        }
        paper = *named;
    } else {
        const HostPaperFit host = hostPaperThatFits(fit);
        paper = host.paper;
        if (!host.exact)
            fail("the host's paper size '" + host.hostName + "' " +
                 (knownPaper(host.hostName) ? "does not take the report's pages"
                                            : "is not a paper libpaper knows") +
                 "; using " + (paper.name == "a4" ? "A4" : "Letter") + " (choose with --paper)");
    }
    const Geometry geometry = geometryFor(paper);

    const bool fromStdin = args.input == "-";
    const int in = fromStdin ? STDIN_FILENO : ::open(args.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        fail(args.input + ": " + std::strerror(errno));
        return kFailed;
    }
    // Writing the pages over the input, or after it in the same file, would lose the stream or
    // make it grow by its own text.
    struct stat input {};
    const bool inputKnown = ::fstat(in, &input) == 0 && S_ISREG(input.st_mode);
    const std::optional<struct stat> output =
        brenk::base::statusOfArgument(args.output, STDOUT_FILENO);
    if (inputKnown && output && brenk::base::writesIntoInput(input, *output)) {
        fail(toStdout ? "standard output is the input file " + describe(args.input)
                      : args.output + " is the input file");
        if (!fromStdin) ::close(in);
        return kUsage;
    }
    // What is there already is replaced only when it is of the output's kind: never a class's
    // marks, a spreadsheet or a saved printer stream.
    if (!toStdout && !args.force) {
        const bool pdf = args.format == Arguments::Format::Pdf;
        if (const std::optional<brenk::base::FileKind> found =
                brenk::base::refusedKindAt(args.output, pdf ? brenk::base::OutputKind::Pdf
                                                            : brenk::base::OutputKind::Utf8Text)) {
            fail(brenk::base::wrongKindRefusal(args.output, *found, pdf ? "the PDF" : "the text",
                                               pdf ? ".pdf" : ".txt", "",
                                               pdf ? "--pdf " : "--text "));
            if (!fromStdin) ::close(in);
            return kUsage;
        }
    }
    const auto notTheInput = [&](const struct stat& target) {
        return inputKnown && brenk::base::writesIntoInput(input, target)
                   ? args.output + " is the input file " + describe(args.input) +
                         "; it is not replaced"
                   : std::string();
    };

    std::unique_ptr<FileReplacementSink> file;
    std::unique_ptr<DescriptorSink> standardOutput;
    ByteSink* sink = nullptr;
    if (toStdout) {
        standardOutput = std::make_unique<DescriptorSink>(STDOUT_FILENO, "standard output");
        sink = standardOutput.get();
    } else {
        file = std::make_unique<FileReplacementSink>(args.output);
        sink = file.get();
    }
    std::unique_ptr<SheetWriter> writer;
    if (font)
        writer = std::make_unique<PdfWriter>(
            geometry, *font,
            DocumentInfo{"BRENK STUDENT REPORT",
                         std::string("brenk-report ") + BRENK_VERSION + " (brenk-printout)",
                         creationDate()},
            *sink);
    else
        writer = std::make_unique<TextWriter>(*sink);
    Renderer renderer(geometry, *writer, args.pages);

    std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
    int failure = 0;
    int readError = 0;
    while (failure == 0 && !renderer.pastLastPage()) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        failure = renderer.feed({buffer.data(), static_cast<std::size_t>(n)});
    }
    if (!fromStdin) ::close(in);
    if (readError != 0) {
        if (file) file->abandon();
        fail(describe(args.input) + ": " + std::strerror(readError));
        return kFailed;
    }
    if (failure == 0) failure = renderer.finish();
    if (failure == 0 && standardOutput) failure = standardOutput->flush();
    if (failure == 0 && file) failure = file->commit(notTheInput);
    if (failure != 0) {
        if (file) file->abandon();
        const std::string& line = file ? file->failure() : standardOutput->failure();
        fail(!line.empty() ? line : outputName + ": " + std::strerror(failure));
        return kFailed;
    }
    if (renderer.sheetsWritten() == 0) {
        const int pages = renderer.sheetsLaidOut();
        if (pages == 0)
            fail(describe(args.input) + ": nothing is printed in it; no page written");
        else
            fail(describe(args.input) + ": it has " + std::to_string(pages) +
                 (pages == 1 ? " page" : " pages") +
                 ", none in the range asked for; no page written");
        return kFailed;
    }
    return kOk;
}
