// What a file holds, judged by its first bytes: the one rule every output of the system asks
// before it writes over or appends to a file that exists, so that no report, screen dump or
// sound lands on a class's marks, a spreadsheet or a document of another kind.
//
// The judgement goes from the surest signs to the weakest:
//  - a PDF ("%PDF-"), an office document or archive (a ZIP file, as .xlsx and .ods are; the
//    compound file of .xls and .doc), a WAV sound ("RIFF" ... "WAVE"), text in UTF-16 (a
//    byte-order mark, as a spreadsheet saves "Unicode text");
//  - score records (looksLikeScoreRecords);
//  - printer output: the page-start byte 140 first, as every report begins;
//  - a spreadsheet saved as CSV: lines that hold the same number of one separator (comma,
//    semicolon or tab);
//  - text: lines of printable bytes, in UTF-8 (Text) or in a code page (PrinterOutput);
//  - anything else is Binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brenk::report {

enum class FileContent : std::uint8_t {
    Empty,
    Pdf,
    OfficeDocument,  // a ZIP archive or a compound file: a spreadsheet, an office document
    Sound,           // a WAV file
    UnicodeText,     // UTF-16 with its byte-order mark
    ScoreRecords,
    PrinterOutput,  // a printer stream: code page bytes, CR LF, form feeds, the page start
    Spreadsheet,    // text in lines with separators (CSV)
    Text,           // UTF-8 text
    Binary,
};

// How many of a file's first bytes the judgement looks at.
inline constexpr std::size_t kContentHeadBytes = std::size_t{64} * 1024;

// `head` is the file's first bytes (up to kContentHeadBytes), `fileBytes` its length.
FileContent judgeContent(std::span<const std::uint8_t> head, std::uint64_t fileBytes);

// Whether the bytes are those of a score file: 80-byte records whose text fields hold no line
// end and whose scores mostly print in three columns (-99 to 999), as score files hold and no
// printer stream or text does (their lines end at least every 80 bytes, and two printable
// bytes make a score of 8,224 or more).
bool looksLikeScoreRecords(std::span<const std::uint8_t> head, std::uint64_t fileBytes);

// What the file looks like, in words that follow its name: "holds score records", "looks like
// a spreadsheet saved as CSV", "is a PDF document".
std::string contentWords(FileContent content);

}  // namespace brenk::report
