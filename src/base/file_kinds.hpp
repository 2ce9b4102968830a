// What kind of file an output finds where it is to write: the contents every program tells
// apart (base/file_contents.hpp: score records, a spreadsheet saved as text, other text) and
// the kinds the outputs themselves write or must not touch, so that no report, screen dump or
// sound lands on a class's marks, a spreadsheet or a document of another kind.
//
// From the surest signs to the weakest:
//  - a PDF ("%PDF-"), an office document or archive (a ZIP file, as .xlsx and .ods are; the
//    compound file of .xls and .doc), a WAV sound ("RIFF" ... "WAVE"), a PNG image, text in
//    UTF-16 (a byte-order mark, as a spreadsheet saves "Unicode text"), a program, another
//    image or a compressed file;
//  - a printer stream: the page-start byte 140 that begins every report, or a printer's
//    escape code, and a line end soon after;
//  - then what base::guessContents tells: score records, a spreadsheet, text (UTF-8 text, or
//    text in a code page, which is what a printer was sent), or anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brenk::base {

enum class FileKind : std::uint8_t {
    Empty,
    Pdf,
    OfficeDocument,  // a ZIP archive or a compound file: a spreadsheet, an office document
    Sound,           // a WAV file
    PngImage,
    UnicodeText,  // UTF-16 with its byte-order mark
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

// What the regular file at `path` holds (following links); none for a missing file, one that
// is no regular file (a FIFO, a device) or one that cannot be read (its open says why later).
std::optional<FileKind> fileKindAt(const std::string& path);

// The one rule of which existing files an output may write: every program's outputs are one
// of these, and each writes only a file of its own kind or an empty one.
enum class OutputKind : std::uint8_t {
    PrinterText,   // printer bytes or code page text, appended or replacing: text or printer
                   // output (a report's printer file, the screen dump)
    Utf8Text,      // pages of UTF-8 text that replace the file: text only, which is what such
                   // pages (form feeds between them) are, never a saved printer stream
    Pdf,           // a PDF that replaces the file: a PDF only
    Sound,         // a WAV sound that replaces the file: a WAV only
    PngImage,      // a PNG image that replaces the file: a PNG only
    Spreadsheet,   // a spreadsheet saved as text (CSV, or UTF-16 text): a spreadsheet only
    ScoreRecords,  // a score file: score records only
};

bool outputTakes(OutputKind output, FileKind found);

// What the file at `path` holds when `output` may not write it; none when it may (missing,
// empty, no regular file, unreadable, or of the output's own kind).
std::optional<FileKind> refusedKindAt(const std::string& path, OutputKind output);

// The name a refusal suggests instead of `path`: its extension (if any) made `extension`
// (".pdf"), another name ("R-2.pdf") when that is `path` itself.
std::string nameWithExtension(const std::string& path, const std::string& extension);

// The name a refusal suggests, and whether another file has it already: `name` is
// nameWithExtension's unless a file is there (then "R-2.pdf", "R-3.pdf", ..., the first name
// that is free), and `taken` the first name tried when a file that is not `path` had it, which
// the refusal says exists ("" otherwise).
struct SuggestedName {
    std::string name;
    std::string taken;
};
SuggestedName suggestedName(const std::string& path, const std::string& extension);

// The suggestion's words in a refusal: "name another file, such as pdf:R.pdf", or "name
// another file (R.pdf exists too), such as pdf:R-2.pdf"; `prefix` is a part of the name as
// typed ("pdf:"), shown with it as base::shownPath shows a path, `option` comes before it
// as it is ("--pdf ").
std::string anotherFileWords(const std::string& path, const std::string& extension,
                             const std::string& prefix, const std::string& option = "");

// The refusal of an output that would replace a file of another kind, in one line: "S.DAT
// holds score records (a class's marks), which the PDF would replace: name another file, such
// as --pdf S.pdf (--force replaces it all the same)"; `writer` is what would replace it ("the
// PDF"), the rest as anotherFileWords takes it.
std::string wrongKindRefusal(const std::string& path, FileKind found, std::string_view writer,
                             const std::string& extension, const std::string& prefix,
                             const std::string& option = "");

}  // namespace brenk::base
