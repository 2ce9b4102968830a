// The score file: its 80-byte records and what the report program does with a file of a given
// size. This is the one place of the record layout; the report program's field map and the
// score-file tools are both made from it. Nothing here needs a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/file_contents.hpp"
#include "values/number.hpp"

namespace brenk::report {

// The fields of a record, in record order.
enum class ScoreField : std::uint8_t { Name, Detail1, Detail2, Detail3, Scores, Reserved };

struct ScoreFieldLayout {
    ScoreField field;
    std::string_view label;  // how the tools name the field to a person
    std::uint16_t offset;
    std::uint16_t width;
};

inline constexpr std::array<ScoreFieldLayout, 6> kScoreRecordLayout{{
    {ScoreField::Name, "name", 0, 30},
    {ScoreField::Detail1, "detail 1", 30, 10},
    {ScoreField::Detail2, "detail 2", 40, 8},
    {ScoreField::Detail3, "detail 3", 48, 8},
    {ScoreField::Scores, "scores", 56, 20},
    {ScoreField::Reserved, "unused", 76, 4},
}};

inline constexpr std::uint16_t kRecordLength = 80;
inline constexpr int kScoresPerRecord = 10;
// The text fields come first: name, detail 1, detail 2, detail 3.
inline constexpr int kTextFields = 4;
inline constexpr int kStudentsPerPage = 17;

constexpr const ScoreFieldLayout& layoutOf(ScoreField field) {
    return kScoreRecordLayout[static_cast<std::size_t>(field)];
}

// The layout holds together: each field starts where the previous one ends, the record is 80
// bytes, and the score field holds ten 16-bit scores.
static_assert([] {
    std::uint16_t at = 0;
    for (std::size_t i = 0; i < kScoreRecordLayout.size(); ++i) {
        if (static_cast<std::size_t>(kScoreRecordLayout[i].field) != i) return false;
        if (kScoreRecordLayout[i].offset != at) return false;
        at = static_cast<std::uint16_t>(at + kScoreRecordLayout[i].width);
    }
    return at == kRecordLength && layoutOf(ScoreField::Scores).width == 2 * kScoresPerRecord;
}());

// Telling a score file from text (base/file_contents.hpp) knows the record's length and where
// its binary scores lie.
static_assert(base::kScoreRecordBytes == kRecordLength &&
              base::kScoreBytesFrom == layoutOf(ScoreField::Scores).offset &&
              base::kScoreBytesTo ==
                  layoutOf(ScoreField::Scores).offset + layoutOf(ScoreField::Scores).width);

using RecordBytes = std::span<const std::uint8_t, kRecordLength>;
using MutableRecordBytes = std::span<std::uint8_t, kRecordLength>;

// The bytes of one field of a record.
std::span<const std::uint8_t> fieldBytes(RecordBytes record, ScoreField field);
std::span<std::uint8_t> fieldBytes(MutableRecordBytes record, ScoreField field);

// Score i (0 to 9): 16 bits, low byte first, two's complement.
std::int16_t scoreAt(RecordBytes record, int i);
void putScore(MutableRecordBytes record, int i, std::int16_t score);

// The report prints a score in three columns when it lies in -99 to 999; any other score is
// printed wider, with "%" in front.
constexpr bool printsWider(std::int16_t score) {
    return score < -99 || score > 999;
}
// The number of bytes the report prints for a score: 3, or "%", a minus sign for a negative
// score and its digits.
int printedScoreWidth(std::int16_t score);

// The bytes of a student's score line as the report prints it: the 30-byte name, the tab to
// column 32, a blank, each score and a blank after it, and the closing blank. A line of
// kPrinterWidth bytes or more meets the printer's automatic line end, so the student's block
// takes one printed line more than its three.
inline constexpr int kPrinterWidth = 80;
int scoreLineBytes(RecordBytes record);

// recordCount from the file length: roundToInteger(length / 80.0); "Overflow" from 2,621,400
// bytes on (32,767.5 records round to 32,768).
values::Integer recordCountFor(values::Double fileLength);

// What the report program does with a score file of a given size.
struct ReportOutcome {
    std::uint64_t fileBytes = 0;
    std::uint32_t wholeRecords = 0;  // complete 80-byte records in the file
    std::uint32_t partialBytes = 0;  // bytes of a final partial record, 0 to 79
    // The partial record is counted, and printed with its missing bytes read as zero, when it
    // holds at least half a record, for the count rounds half a record up. Said of a file too
    // long to count as well: it is what the count would do.
    bool partialCounted = false;
    // The records the report prints, and the pages they take (17 students to a page).
    std::uint32_t printedRecords = 0;
    std::uint32_t pages = 0;
    // The error the run ends with, if any. Overflow comes before anything is printed (the file
    // is too long to count); IllegalFunctionCall comes after the whole report of a file of
    // 32,767 counted records, because the record number then runs past 32,767.
    std::optional<base::ErrorCode> error;

    bool endsNormally() const { return !error.has_value(); }
};

ReportOutcome reportOutcomeFor(std::uint64_t fileBytes);

// The first file size the report cannot count (Overflow), and the number of counted records
// after whose report the run ends with "Illegal function call".
inline constexpr std::uint64_t kOverflowFileBytes = 2'621'400;
inline constexpr std::uint32_t kMostRecords = 32'767;

}  // namespace brenk::report
