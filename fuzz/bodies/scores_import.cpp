// The fuzz target scores_import: a CSV through brenk-scores import, then export and import
// again (see targets.hpp).
#include <string>
#include <string_view>

#include "codepage.hpp"
#include "csv_export.hpp"
#include "csv_import.hpp"
#include "oracles.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

int scoresImport(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    scores::ImportOptions options;
    options.encoding = (data[0] & 1) != 0 ? scores::Encoding::Cp437 : scores::Encoding::Utf8;
    switch ((data[0] >> 1) & 3) {
        case 1:
            options.separator = ',';
            break;
        case 2:
            options.separator = ';';
            break;
        default:
            break;
    }
    options.truncate = (data[0] & 8) != 0;
    const std::string_view csv(reinterpret_cast<const char*>(data + 1), size - 1);

    scores::CodePage437 codePage;
    const scores::ImportResult first = scores::importCsv(csv, options, codePage);
    require(first.errors.size() <= options.errorLimit, "more errors kept than the limit");
    for (const scores::Diagnostic& d : first.errors) {
        // A misplaced quote is named in its own cell, however many cells its row has.
        require(d.row >= 1 && d.column >= 1, "an error outside the rows");
        require(d.message.find('\n') == std::string::npos, "an error of more than one line");
    }
    if (!first.ok()) return 0;
    require(first.file.size() % 80 == 0, "a score file of partial records");
    require(first.file.size() / 80 == first.records, "records counted and written differ");
    for (std::size_t r = 0; r < first.file.size(); r += 80)
        for (std::size_t i = 76; i < 80; ++i)
            require(first.file[r + i] == 0, "an unused byte that is not zero");

    // Back through a CSV, in both encodings and both separators.
    for (const scores::Encoding encoding : {scores::Encoding::Utf8, scores::Encoding::Cp437}) {
        for (const char separator : {',', ';'}) {
            scores::ExportOptions out;
            out.encoding = encoding;
            out.separator = separator;
            out.byteOrderMark = separator == ';';
            const scores::ExportResult exported = scores::exportCsv(first.file, out, codePage);
            scores::ImportOptions in;
            in.encoding = encoding;
            const scores::ImportResult again = scores::importCsv(exported.csv, in, codePage);
            require(again.ok(), "an exported file is refused: " +
                                    (again.errors.empty() ? std::string("too many errors")
                                                          : again.errors[0].message));
            require(again.file == first.file, "export and import change the score file");
        }
    }
    return 0;
}

}  // namespace brenk::fuzz
