// The fuzz target scores_import: a CSV through brenk-scores import, then export and import
// again (see targets.hpp).
#include <limits>
#include <string>
#include <string_view>

#include "base/file_contents.hpp"
#include "oracles.hpp"
#include "scores/csv_export.hpp"
#include "scores/csv_import.hpp"
#include "scores/encodings.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

int scoresImport(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    scores::ImportOptions options;
    switch ((flags >> 4) & 3) {
        case 0:
            options.encoding = (flags & 1) != 0 ? scores::Encoding::Cp437 : scores::Encoding::Utf8;
            break;
        case 1:
            break;  // found from the bytes
        case 2:
            options.encoding = scores::Encoding::Utf16;
            break;
        default:
            options.encoding =
                (flags & 1) != 0 ? scores::Encoding::Latin1 : scores::Encoding::Windows1252;
            break;
    }
    options.strict = ((flags >> 4) & 3) == 1 || ((flags >> 4) & 3) == 2 ? (flags & 1) != 0 : false;
    switch ((flags >> 1) & 3) {
        case 1:
            options.separator = ',';
            break;
        case 2:
            options.separator = ';';
            break;
        case 3:
            options.separator = '\t';
            break;
        default:
            break;
    }
    options.truncate = (flags & 8) != 0;
    options.transliterate = (flags & 0x40) != 0;
    options.ignoreExtraColumns = (flags & 0x80) != 0;
    const std::string_view csv(reinterpret_cast<const char*>(data + 1), size - 1);

    scores::TextConverter converter;
    const scores::ImportResult first = scores::importCsv(csv, options, converter);
    const std::vector<scores::Diagnostic> shown = first.diagnostics.shown();
    require(shown.size() <= options.shownLimit, "more problems shown than the limit");
    require(shown.size() + first.diagnostics.notShown() ==
                first.diagnostics.errors() + first.diagnostics.warnings(),
            "problems shown and counted differ");
    for (const scores::Diagnostic& d : shown) {
        // A misplaced quote is named in its own cell, however many cells its row has.
        require(d.row >= 1 && d.column >= 1, "a problem outside the rows");
        for (const char c : d.message)
            require(static_cast<std::uint8_t>(c) >= 0x20 && c != 0x7F,
                    "a control byte in a message: " + d.message);
    }
    if (options.strict) {
        require(first.diagnostics.warnings() == 0, "a warning under --strict");
        scores::ImportOptions lenient = options;
        lenient.strict = false;
        const scores::ImportResult loose = scores::importCsv(csv, lenient, converter);
        require(
            loose.diagnostics.errors() + loose.diagnostics.warnings() == first.diagnostics.errors(),
            "--strict does not make each warning an error");
    }
    if (!first.ok()) return 0;
    require(first.file.size() % 80 == 0, "a score file of partial records");
    require(first.file.size() / 80 == first.records, "records counted and written differ");
    for (std::size_t r = 0; r < first.file.size(); r += 80)
        for (std::size_t i = 76; i < 80; ++i)
            require(first.file[r + i] == 0, "an unused byte that is not zero");
    // What import writes is never taken for text or a spreadsheet.
    require(base::guessContents(first.file, first.file.size()) ==
                (first.file.empty() ? base::Contents::Empty : base::Contents::ScoreRecords),
            "a score file taken for text");

    // Back through a CSV, in both encodings and both separators.
    for (const scores::Encoding& encoding : {scores::Encoding::Utf8, scores::Encoding::Cp437}) {
        for (const char separator : {',', ';'}) {
            scores::ExportOptions out;
            out.encoding = encoding;
            out.separator = separator;
            out.byteOrderMark = separator == ';';
            const scores::ExportResult exported = scores::exportCsv(first.file, out);
            scores::ImportOptions in;
            in.encoding = encoding;
            in.shownLimit = std::numeric_limits<std::size_t>::max();
            const scores::ImportResult again = scores::importCsv(exported.csv, in, converter);
            const std::vector<scores::Diagnostic> problems = again.diagnostics.shown();
            // A "?" beside a letter in a file of ASCII alone is said again: it may stand for a
            // letter lost before.
            std::size_t questionMarks = 0;
            for (const scores::Diagnostic& d : problems)
                if (d.severity == scores::Severity::Warning &&
                    d.message.find("holds a \"?\" beside a letter") != std::string::npos)
                    ++questionMarks;
            require(
                again.ok() && again.diagnostics.warnings() == questionMarks,
                "an exported file is refused: " +
                    (problems.empty() ? std::string("too many problems") : problems[0].message));
            require(again.file == first.file, "export and import change the score file");
        }
    }
    return 0;
}

}  // namespace brenk::fuzz
