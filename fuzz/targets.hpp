// The bodies of the fuzz targets. Each takes one input and checks the rules that hold for every
// input; a broken rule throws Violation, which ends a fuzzer with a crash and fails the corpus
// replay test. The libFuzzer entry points (one source per target) and the replay test both call
// these functions, so a saved finding keeps being checked without libFuzzer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenk::fuzz {

struct Violation : std::logic_error {
    using std::logic_error::logic_error;
};

// File names and device names as the open receives them.
int fileName(const std::uint8_t* data, std::size_t size);
// Host key bytes through the key decoder, then the keys through the line editor and the line
// input. Byte 0 chooses the key source (bit 0: a terminal; bit 1: bytes come one at a time) and
// the video mode (bits 2 to 4).
int lineEditor(const std::uint8_t* data, std::size_t size);
// A whole run on the simulated PC. Byte 0: video mode (bits 0 to 2), no printer port (bit 3),
// a printer status to fail with (bits 4 to 6); bytes 1 and 2: the byte (low first) the status
// comes at; byte 3: n, the length of the typed name; then n bytes typed before Enter; the rest
// is the score file SCORES.DAT.
int wholeRun(const std::uint8_t* data, std::size_t size);
// Number items on the printer through a digit format. Byte 0: n, the length of the format;
// then n format bytes; then values of 5 bytes each: 4 bytes of a float (low first) and a byte
// whose bit 0 asks for a line end after the item.
int numberFormat(const std::uint8_t* data, std::size_t size);

// A CSV through brenk-scores import. Byte 0: the encoding (bits 4 and 5: 0 as bit 0 says,
// UTF-8 or code page 437; 1 found from the bytes; 2 UTF-16; 3 Windows-1252, or Latin-1 with
// bit 0), --strict (bit 0 where it names no encoding), the separator (bits 1 and 2: found,
// ',' or ';'), --truncate (bit 3), --transliterate (bit 6), --ignore-extra-columns (bit 7); the
// rest is the CSV. Every problem is shown on one line without control bytes; --strict makes each
// warning an error; whatever import accepts must export and import again to the same score
// file, in both encodings.
int scoresImport(const std::uint8_t* data, std::size_t size);

// A printer stream through the page renderer into a PDF document. Byte 0: the paper (bit 0: A4,
// else Letter), and whether qpdf checks the file too (bit 7: a sample of the inputs, for qpdf
// takes milliseconds; the kept inputs have it set); the rest is the stream. The file's
// cross-reference table must point at every object and hold one page a sheet.
int pageDocument(const std::uint8_t* data, std::size_t size);

// Any bytes as the first bytes of a file an output would write over, and as a path on standard
// error: every kind is judged without reading past the bytes, printable records with scores of
// three columns are score records, and the path is shown on one line of UTF-8, quoted when
// anything in it was escaped.
int fileContent(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string_view name;
    int (*body)(const std::uint8_t* data, std::size_t size);
};

inline constexpr std::array<Target, 7> kTargets{{
    {"file_name", fileName},
    {"line_editor", lineEditor},
    {"whole_run", wholeRun},
    {"number_format", numberFormat},
    {"scores_import", scoresImport},
    {"page_document", pageDocument},
    {"file_content", fileContent},
}};

}  // namespace brenk::fuzz
