// What kind of file an output finds where it is to write: the contents every program tells
// apart (base/file_contents.hpp: score records, a spreadsheet saved as text, other text) and
// the kinds the outputs themselves write or must not touch, so that no report, screen dump or
// sound lands on a class's marks, a spreadsheet or a document of another kind.
//
// From the surest signs to the weakest:
//  - a PDF ("%PDF-"), an office document or archive (a ZIP file, as .xlsx and .ods are; the
//    compound file of .xls and .doc), a WAV sound ("RIFF" ... "WAVE"), text in UTF-16 (a
//    byte-order mark, as a spreadsheet saves "Unicode text"), a program, an image or a
//    compressed file;
//  - a printer stream: the page-start byte 140 that begins every report, or a printer's
//    escape code, and a line end soon after;
//  - then what base::guessContents tells: score records, a spreadsheet, text (UTF-8 text, or
//    text in a code page, which is what a printer was sent), or anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brenk::base {

enum class FileKind : std::uint8_t {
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

// `head` is the file's first bytes (all of them, or at least kContentsHeadBytes of
// file_contents.hpp), `fileBytes` its length.
FileKind judgeFileKind(std::span<const std::uint8_t> head, std::uint64_t fileBytes);

// What the file looks like, in words that follow its name: "holds score records (a class's
// marks)", "looks like a spreadsheet saved as CSV", "is a PDF document".
std::string fileKindWords(FileKind kind);

}  // namespace brenk::base
