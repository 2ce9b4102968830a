/*
 * Reads and writes fields of an 80-byte score record and works out, without running the report,
 * how wide its score lines are and how a file of a given size will end. Field positions come from
 * layoutOf, and reportOutcomeFor uses the same recordCountFor as the report program, so forecast
 * and report count alike.
 */
#include "report/score_record.hpp"

#include <algorithm>
#include <limits>

namespace brenk::report {

std::span<const std::uint8_t> fieldBytes(RecordBytes record, ScoreField field) {
    const ScoreFieldLayout& f = layoutOf(field);
    return record.subspan(f.offset, f.width);
}

std::span<std::uint8_t> fieldBytes(MutableRecordBytes record, ScoreField field) {
    const ScoreFieldLayout& f = layoutOf(field);
    return record.subspan(f.offset, f.width);
}

std::int16_t scoreAt(RecordBytes record, int i) {
    // Scores start at byte 56, two bytes each, so score 9 is at 74 and 75. i is not checked;
    // outside 0 to 9 it would reach other bytes.
    const std::size_t at = layoutOf(ScoreField::Scores).offset + 2 * static_cast<std::size_t>(i);
    const auto bits = static_cast<std::uint16_t>(record[at] | (record[at + 1] << 8));
    return static_cast<std::int16_t>(bits);
}

void putScore(MutableRecordBytes record, int i, std::int16_t score) {
    const std::size_t at = layoutOf(ScoreField::Scores).offset + 2 * static_cast<std::size_t>(i);
    const auto bits = static_cast<std::uint16_t>(score);
    record[at] = static_cast<std::uint8_t>(bits & 0xFF);
    record[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

int printedScoreWidth(std::int16_t score) {
    // Zero returns here, so the digit loop always has digits to count. Negation is done in int, so
    // -32768 is handled too: "%-32768" is 7 bytes.
    if (!printsWider(score)) return 3;
    int digits = 0;
    for (int v = score < 0 ? -score : score; v > 0; v /= 10) ++digits;
    return 1 + (score < 0 ? 1 : 0) + digits;
}

int scoreLineBytes(RecordBytes record) {
    // Ten three-column scores give 32 + 40 + 1 = 73 bytes. Each score of 1000 adds two, so four of
    // them reach 81 and pass the printer's width.
    int bytes = layoutOf(ScoreField::Name).width + 2;
    for (int i = 0; i < kScoresPerRecord; ++i) bytes += printedScoreWidth(scoreAt(record, i)) + 1;
    return bytes + 1;
}

values::Integer recordCountFor(values::Double fileLength) {
    return values::roundToInteger(fileLength / values::Double::constant(kRecordLength));
}

ReportOutcome reportOutcomeFor(std::uint64_t fileBytes) {
    constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
    ReportOutcome out;
    out.fileBytes = fileBytes;
    out.wholeRecords = static_cast<std::uint32_t>(std::min(fileBytes / kRecordLength, kMaxCount));
    out.partialBytes = static_cast<std::uint32_t>(fileBytes % kRecordLength);
    // Whole records count as they are, so the count rounds the partial record alone.
    out.partialCounted =
        recordCountFor(values::Double::fromByteCount(out.partialBytes)).value() == 1;
    values::Integer count;
    try {
        // A length beyond 32 bits is far past what the count can hold.
        if (fileBytes > kMaxCount) base::raiseError(base::ErrorCode::Overflow);
        count =
            recordCountFor(values::Double::fromByteCount(static_cast<std::uint32_t>(fileBytes)));
    } catch (const base::RuntimeError& e) {
        out.error = e.code;
        // The printed records and pages stay 0, while the sizes set above are kept.
        return out;
    }
    out.printedRecords = static_cast<std::uint32_t>(count.value());
    // Rounds up: 1,400 bytes are 17.5 records, counted as 18, which take 2 pages; no records take
    // 0.
    out.pages = (out.printedRecords + kStudentsPerPage - 1) / kStudentsPerPage;
    // The record number is a 16-bit integer: after record 32,767 it becomes -32,768, and
    // reading that record is an illegal function call.
    if (count.value() == std::numeric_limits<std::int16_t>::max())
        out.error = base::ErrorCode::IllegalFunctionCall;
    return out;
}

}  // namespace brenk::report
