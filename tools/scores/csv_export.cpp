#include "scores/csv_export.hpp"

#include <csv.h>

#include <algorithm>
#include <array>

#include "base/cp437.hpp"
#include "report/score_record.hpp"

namespace brenk::scores {

namespace {

using report::kRecordLength;
using report::ScoreField;

constexpr std::array<ScoreField, 4> kTexts{ScoreField::Name, ScoreField::Detail1,
                                           ScoreField::Detail2, ScoreField::Detail3};
// The order must be that of appendRecord, kTexts and then the scores. importCsv takes this row as
// a header, since "Score 0" is no number.
constexpr std::array<std::string_view, 14> kHeader{
    "Name",    "Detail 1", "Detail 2", "Detail 3", "Score 0", "Score 1", "Score 2",
    "Score 3", "Score 4",  "Score 5",  "Score 6",  "Score 7", "Score 8", "Score 9"};

void putCell(std::string& out, std::string_view cell, char separator) {
    // Blanks at the ends ask for quotes because CSV readers, libcsv's by default, drop them from
    // an unquoted cell.
    const bool needsQuotes =
        cell.find_first_of(std::string{'"', '\r', '\n', separator}) != std::string_view::npos ||
        (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t' || cell.back() == ' ' ||
                           cell.back() == '\t'));
    if (!needsQuotes) {
        out += cell;
        return;
    }
    // Without a buffer csv_write returns the size it needs, quotes included: BAKER, ANN has 10
    // bytes and needs 12. The second call fills the space added to out.
    const std::size_t size = csv_write(nullptr, 0, cell.data(), cell.size());
    const std::size_t at = out.size();
    out.resize(at + size);
    csv_write(out.data() + at, size, cell.data(), cell.size());
}

void appendRecord(std::string& out, report::RecordBytes record, const ExportOptions& options) {
    for (const ScoreField field : kTexts) {
        const auto bytes = report::fieldBytes(record, field);
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
        putCell(out,
                options.encoding == Encoding::Cp437 ? std::string(text) : base::cp437ToUtf8(text),
                options.separator);
        out += options.separator;
    }
    for (int i = 0; i < report::kScoresPerRecord; ++i) {
        out += std::to_string(report::scoreAt(record, i));
        out += i + 1 < report::kScoresPerRecord ? std::string(1, options.separator) : "\r\n";
    }
}

}  // namespace

ExportResult exportCsv(std::span<const std::uint8_t> file, const ExportOptions& options) {
    ExportResult result;
    if (options.byteOrderMark && options.encoding == Encoding::Utf8)
        result.csv += kUtf8ByteOrderMark;
    for (std::size_t i = 0; i < kHeader.size(); ++i) {
        result.csv += kHeader[i];
        result.csv += i + 1 < kHeader.size() ? std::string(1, options.separator) : "\r\n";
    }
    // An empty file has no records and gives the header row alone.
    const std::size_t whole = file.size() / kRecordLength;
    for (std::size_t r = 0; r < whole; ++r)
        appendRecord(result.csv,
                     report::RecordBytes(file.data() + r * kRecordLength, kRecordLength), options);
    result.records = whole;

    const std::size_t partial = file.size() % kRecordLength;
    if (partial == 0) return result;
    const report::ReportOutcome outcome = report::reportOutcomeFor(file.size());
    const std::string bytes = std::to_string(partial) + " byte" + (partial == 1 ? "" : "s");
    if (outcome.partialCounted) {
        // Zeroed first, so bytes the file lacks are 0 after the copy; in a text they are then
        // trimmed away as NUL.
        std::array<std::uint8_t, kRecordLength> record{};
        std::copy(file.end() - static_cast<std::ptrdiff_t>(partial), file.end(), record.begin());
        appendRecord(result.csv, record, options);
        ++result.records;
        result.notes.push_back("the file ends with a partial record of " + bytes +
                               "; exported as the report reads it, its missing " +
                               std::to_string(kRecordLength - partial) + " bytes as zero");
    } else {
        result.notes.push_back("the file ends with a partial record of " + bytes +
                               ", less than half a record, which the report does not read; "
                               "not exported");
    }
    return result;
}

}  // namespace brenk::scores
