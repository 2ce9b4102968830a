// What a file holds, told from its first bytes: score records, a spreadsheet saved as text, other
// text in lines, or something else. Every program asks this one question the same way: the
// report of a score file named on its command line and of the score file opened at the prompt,
// the score-file tools of their inputs, the list of a directory's score files, the outputs that
// must not land on a class's marks.
//
// Text in lines: every byte (or, after a UTF-16 byte-order mark, every code unit) is a character
// or a tab, line feed, carriage return or form feed, and a line end comes before the end of what
// was read. A score file is never taken for text: its binary scores hold a zero byte in all but
// the rarest records, and a file of whole records whose line-end bytes all lie in the records'
// score bytes is taken for records whatever its other bytes are.
//
// A spreadsheet: text in lines where at least three lines in four of those with a cell in them
// hold the same separator (a comma, a semicolon or a tab, outside double quotes, which may also
// hold a line end), as spreadsheets write every row. The report's own printer output is no
// spreadsheet: only the name line of a student's three holds a comma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenk::base {

// The shape of a score file as far as telling it from text goes: 80-byte records whose bytes 56
// to 75 are the ten binary scores. The record layout itself is the report's, held to these
// numbers where it is defined.
inline constexpr std::size_t kScoreRecordBytes = 80;
inline constexpr std::size_t kScoreBytesFrom = 56;
inline constexpr std::size_t kScoreBytesTo = 76;  // one past the last

// How much of a file's beginning is looked at.
inline constexpr std::size_t kContentsHeadBytes = std::size_t{64} * 1024;

enum class Contents : std::uint8_t {
    Empty,
    ScoreRecords,  // one or more whole records, and not text in lines
    Csv,           // a spreadsheet saved as text of one byte a character (CSV and its kin)
    UnicodeText,   // a spreadsheet saved as UTF-16 text with a byte-order mark
    Text,          // other text in lines
    Other,
};

constexpr bool isSpreadsheet(Contents contents) {
    return contents == Contents::Csv || contents == Contents::UnicodeText;
}

// `head`: the file's first bytes, all of them or at least kContentsHeadBytes; `size`: the size
// of the whole file.
Contents guessContents(std::span<const std::uint8_t> head, std::uint64_t size);

// The first kContentsHeadBytes of an open file (all of a shorter one), read from its start with
// pread (its offset stays where it was); none when it cannot be read.
std::optional<std::vector<std::uint8_t>> headOf(int fd);

// The same for an open file, from headOf; none when it cannot be read.
std::optional<Contents> contentsOf(int fd);

// The name of a score file to make of the spreadsheet `name` (a file name, without a
// directory): its stem and ".DAT", cut to the 8 characters the report's names take; never
// the spreadsheet's own name.
std::string scoreFileNameFor(std::string_view name);

// The one line that refuses a spreadsheet where a score file is wanted, with the command that
// makes a score file of it: "CLASS9B.CSV looks like a spreadsheet saved as CSV: make a score
// file with brenk-scores import CLASS9B.CSV CLASS9B.DAT". `shown` names the file to the user,
// `from` and `to` are the import's arguments (quoted here for the shell where they need it).
std::string spreadsheetRefusal(Contents contents, std::string_view shown, std::string_view from,
                               std::string_view to);

}  // namespace brenk::base
