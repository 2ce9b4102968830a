// brenk-scores summary: the class of a score file or of a spreadsheet, as a table on standard
// output and as a page in a PDF or PNG file.
#include <array>
#include <cstdlib>
#include <ctime>

#include "base/file_contents.hpp"
#include "base/replace_file.hpp"
#include "base/write_all.hpp"
#include "scores/commands.hpp"
#include "scores/input_file.hpp"
#include "scores/output.hpp"
#include "scores/spreadsheet.hpp"
#include "scores/summary.hpp"
#include "scores/summary_page.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

namespace {

// The page's paper: the one named, or the host's (with a word when the host's does not take
// the page). Throws UsageError for a name that is no paper for the page.
pages::PaperSize paperFor(const CommandLine& line) {
    if (line.paper) {
        std::string problem;
        if (std::optional<pages::PaperSize> paper =
                pages::namedPaper(*line.paper, summaryMisfit, "the summary", problem))
            return *paper;
        throw UsageError{"--paper " + *line.paper + ": " + problem};
    }
    const pages::HostPaperFit host = pages::hostPaperThatFits(summaryMisfit);
    if (!host.exact)
        sayLine("brenk-scores: the host's paper size '" + host.hostName + "' " +
                (pages::knownPaper(host.hostName) ? "does not take the summary's page"
                                                  : "is not a paper libpaper knows") +
                "; using " + (host.paper.name == "a4" ? "A4" : "Letter") +
                " (choose with --paper)");
    return host.paper;
}

// The day of the summary, "4 January 2027": SOURCE_DATE_EPOCH's (in UTC) when it is set, for
// pages made again alike, else today's.
std::string summaryDate() {
    std::time_t now = std::time(nullptr);
    std::tm day{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long seconds = epoch != nullptr ? std::strtoll(epoch, &end, 10) : -1;
    if (epoch != nullptr && *epoch != '\0' && end != nullptr && *end == '\0' && seconds >= 0) {
        now = static_cast<std::time_t>(seconds);
        gmtime_r(&now, &day);
    } else {
        localtime_r(&now, &day);
    }
    static constexpr std::array<const char*, 12> kMonths = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    return std::to_string(day.tm_mday) + " " + kMonths[static_cast<std::size_t>(day.tm_mon)] + " " +
           std::to_string(day.tm_year + 1900);
}

// The options that only a spreadsheet takes, the first one given.
std::optional<std::string> spreadsheetOption(const CommandLine& line) {
    if (line.encoding) return "--encoding";
    if (line.separator) return "--separator";
    if (line.truncate) return "--truncate";
    if (line.transliterate) return "--transliterate";
    if (line.ignoreExtraColumns) return "--ignore-extra-columns";
    if (line.strict) return "--strict";
    return std::nullopt;
}

// The class of a spreadsheet's bytes, read by the import's rules, or the failure's status.
std::optional<Summary> spreadsheetClass(const CommandLine& line, const Input& input, int& status) {
    const std::string& in = line.operands[0];
    ImportOptions options = importOptions(line);
    options.emptyScoresAbsent = true;
    TextConverter converter;
    const std::string_view text(reinterpret_cast<const char*>(input.bytes.data()),
                                input.bytes.size());
    const ImportResult result = importCsv(text, options, converter);
    sayProblems(shownPath(in), result);
    if (!result.ok()) {
        status = fail("no summary: " +
                      problemCounts(result.diagnostics.errors(), result.diagnostics.warnings()) +
                      " in " + shownPath(in));
        return std::nullopt;
    }
    // A header alone is no class: its figures would be mailed as an empty one.
    if (result.records == 0) {
        status = fail("no summary: no pupils in " + shownPath(in));
        return std::nullopt;
    }
    return summarize(result);
}

// The class of the input, or the failure's status: a spreadsheet by its name, or by its
// contents where a score file was named (the report refuses such a file; its class is the
// spreadsheet's), else the records the report prints.
std::optional<Summary> classOf(const CommandLine& line, bool spreadsheet, int& status) {
    const std::string& in = line.operands[0];
    Input input;
    if (spreadsheet) {
        if (auto error = readWhole(in, kSpreadsheetLimit, input)) {
            status = fail(*error);
            return std::nullopt;
        }
        return spreadsheetClass(line, input, status);
    }
    constexpr std::size_t kHead = report::kOverflowFileBytes;
    if (auto error = readScoreFile(in, kHead, input)) {
        status = fail(*error);
        return std::nullopt;
    }
    if (base::isSpreadsheet(base::guessContents(input.bytes, input.size))) {
        if (line.tests)
            throw UsageError{shownPath(in) +
                             " is a spreadsheet, whose header names its tests: --tests is for a "
                             "score file"};
        sayLine("brenk-scores: " + shownPath(in) +
                " is a spreadsheet saved as text, not a score file: summarized as a spreadsheet");
        if (input.size > input.bytes.size()) {
            if (in == "-") {
                status = fail(shownPath(in) + ": a spreadsheet of more than " + grouped(kHead) +
                              " bytes: name the file instead");
                return std::nullopt;
            }
            input = Input{};
            if (auto error = readWhole(in, kSpreadsheetLimit, input)) {
                status = fail(*error);
                return std::nullopt;
            }
        }
        return spreadsheetClass(line, input, status);
    }
    if (const std::optional<std::string> option = spreadsheetOption(line))
        throw UsageError{*option + " is for a spreadsheet (a name ending in .csv)"};
    if (input.cut || input.size >= report::kOverflowFileBytes) {
        status = fail(shownPath(in) + ": " + (input.cut ? "at least " : "") + grouped(input.size) +
                      " bytes: the report prints nothing of a file of 2,621,400 bytes or more (it "
                      "ends with \"Overflow\")");
        return std::nullopt;
    }
    return summarize(input.bytes, input.size, line.tests);
}

}  // namespace

int summaryCommand(const CommandLine& line) {
    if (line.operands.size() != 1) throw UsageError{"summary takes one score file or spreadsheet"};
    if (line.pdf && line.png) throw UsageError{"summary draws one page: --pdf or --png"};
    const std::string& in = line.operands[0];
    const bool spreadsheet = isSpreadsheetName(in);
    if (spreadsheet && line.tests)
        throw UsageError{"--tests is for a score file; a spreadsheet's header names its tests"};
    const std::optional<std::string> pagePath = line.pdf ? line.pdf : line.png;
    // The table goes to standard output, which may not be the score file read.
    if (const std::optional<std::string> same = outputIsInput("-", in)) return fail(*same);
    std::optional<base::FileReplacement> file;
    const Written page = line.pdf ? Written{base::OutputKind::Pdf, "the PDF", ".pdf"}
                                  : Written{base::OutputKind::PngImage, "the image", ".png"};
    pages::PaperSize paper;
    if (pagePath) {
        if (*pagePath == "-")
            throw UsageError{"summary writes the page to a file, not standard output"};
        paper = paperFor(line);
        if (const std::optional<std::string> same = outputIsInput(*pagePath, in))
            return fail(*same);
        file.emplace(*pagePath, base::ReplaceRules{.replaceExisting = line.force});
        if (!file->open()) return fail(replaceFailure(*file, page));
    } else if (line.paper || line.title) {
        throw UsageError{std::string(line.paper ? "--paper" : "--title") +
                         " is for the page (--pdf or --png)"};
    }

    int status = kFailed;
    const std::optional<Summary> summary = classOf(line, spreadsheet, status);
    if (!summary) return status;
    std::string text;
    for (const std::string& l : summaryTable(*summary, shownPath(in))) text += l + "\n";
    if (const std::string error = writeStandardOutput(text); !error.empty()) {
        fail(error);
        return kUsage;
    }
    if (!file) return kDone;
    if (summary->students.empty())
        return fail(*pagePath + " not written: there is no student to draw");
    int writeError = 0;
    const PageHeading heading{line.title.value_or(shownPath(in)), summaryDate()};
    const std::string drawn =
        drawSummaryPage(*summary, heading, paper, line.pdf ? PageFormat::Pdf : PageFormat::Png,
                        [&](std::span<const std::uint8_t> bytes) {
                            writeError = base::writeAll(file->fd(), bytes.data(), bytes.size());
                            return writeError == 0;
                        });
    releaseDrawingCaches();
    if (writeError != 0) file->writeFailed(writeError);
    if (!drawn.empty() && writeError == 0) return fail(*pagePath + ": " + drawn);
    return file->commit() ? kDone : fail(replaceFailure(*file, page));
}

}  // namespace brenk::scores
