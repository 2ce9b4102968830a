#include "report/file_content.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"
#include "report/score_record.hpp"

namespace brenk::report {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The most records and lines the judgement looks at.
constexpr std::size_t kJudgedRecords = 256;
constexpr std::size_t kJudgedLines = 64;

bool startsWith(Bytes bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool isLineEnd(std::uint8_t b) {
    return b == base::kCarriageReturn || b == base::kLineFeed;
}

// A control byte that no text and no printer stream of the report holds often: not a line
// end, a tab, a form feed, a backspace or an escape (which begins a printer's own codes).
bool isStrayControl(std::uint8_t b) {
    return (b < base::kFirstPrintable && b != base::kTab && b != base::kLineFeed &&
            b != base::kFormFeed && b != base::kCarriageReturn && b != base::kBackspace &&
            b != base::kEscape) ||
           b == base::kDelete;
}

// Bytes of text: at most one stray control byte in 64, and a line end at least every 4 KiB
// on the average where there is that much.
bool isTextLike(Bytes head) {
    std::size_t stray = 0;
    std::size_t lineEnds = 0;
    for (const std::uint8_t b : head) {
        stray += isStrayControl(b) ? 1 : 0;
        lineEnds += b == base::kLineFeed || b == base::kFormFeed ? 1 : 0;
    }
    constexpr std::size_t kLongestAverageLine = 4096;
    return stray * 64 <= head.size() &&
           (head.size() < kLongestAverageLine || lineEnds * kLongestAverageLine >= head.size());
}

bool isUtf8(Bytes head, bool cutShort) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    const auto bad = base::firstNonUtf8(text);
    // A head cut short may end inside a character.
    return !bad || (cutShort && *bad + 4 > text.size());
}

// How often `separator` stands on a line outside double quotes.
std::size_t separatorsOn(std::string_view line, char separator) {
    std::size_t n = 0;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        n += !quoted && c == separator ? 1 : 0;
    }
    return n;
}

// Lines that hold one separator as often as one another, as the rows of a spreadsheet saved as
// CSV do: the first line and four in five of the (at most kJudgedLines) whole lines that are not
// empty have the same number of it, at least one (at least two for a file of one line).
bool isSeparatedText(Bytes head, bool cutShort) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    std::array<std::string_view, kJudgedLines> lines{};
    std::size_t count = 0;
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size() && count < lines.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos && cutShort) break;  // a line cut off by the head
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) lines[count++] = line;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    if (count == 0) return false;
    for (const char separator : {',', ';', '\t'}) {
        const std::size_t first = separatorsOn(lines[0], separator);
        if (first == 0 || (count == 1 && first < 2)) continue;
        std::size_t same = 0;
        for (std::size_t i = 0; i < count; ++i)
            same += separatorsOn(lines[i], separator) == first ? 1 : 0;
        if (same * 5 >= count * 4) return true;
    }
    return false;
}

}  // namespace

bool looksLikeScoreRecords(Bytes head, std::uint64_t fileBytes) {
    const std::size_t records =
        std::min({head.size() / kRecordLength, static_cast<std::size_t>(fileBytes / kRecordLength),
                  kJudgedRecords});
    if (records == 0) return false;
    std::size_t withLineEnds = 0;
    std::size_t smallScores = 0;
    const std::size_t textBytes = layoutOf(ScoreField::Scores).offset;
    for (std::size_t r = 0; r < records; ++r) {
        const RecordBytes record(head.data() + r * kRecordLength, kRecordLength);
        const Bytes text = record.first(textBytes);
        withLineEnds += std::any_of(text.begin(), text.end(), isLineEnd) ? 1 : 0;
        for (int i = 0; i < kScoresPerRecord; ++i)
            smallScores += printsWider(scoreAt(record, i)) ? 0 : 1;
    }
    // A few names may hold a stray line end, and a few scores be wide. Two printable bytes
    // make a score of 8,224 or more: text is never taken for scores.
    return withLineEnds * 8 <= records &&
           smallScores * 4 >= records * static_cast<std::size_t>(kScoresPerRecord) * 3;
}

FileContent judgeContent(Bytes head, std::uint64_t fileBytes) {
    if (fileBytes == 0 || head.empty()) return FileContent::Empty;
    if (startsWith(head, "%PDF-")) return FileContent::Pdf;
    if (startsWith(head, "PK\x03\x04") || startsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return FileContent::OfficeDocument;
    if (startsWith(head, "RIFF") && head.size() >= 12 && startsWith(head.subspan(8), "WAVE"))
        return FileContent::Sound;
    // Programs, images and compressed files, whose zeros could pass for records.
    for (const std::string_view magic :
         {std::string_view("\x7F"
                           "ELF"),
          std::string_view("\x89PNG"), std::string_view("\xFF\xD8\xFF"), std::string_view("GIF8"),
          std::string_view("\x1F\x8B"), std::string_view("BZh"),
          std::string_view("\xFD"
                           "7zXZ"),
          std::string_view("7z\xBC\xAF")})
        if (startsWith(head, magic)) return FileContent::Binary;
    if (startsWith(head, "\xFF\xFE") || startsWith(head, "\xFE\xFF"))
        return FileContent::UnicodeText;
    if (looksLikeScoreRecords(head, fileBytes)) return FileContent::ScoreRecords;
    if (head.front() == base::kPageStart) return FileContent::PrinterOutput;
    const bool cutShort = head.size() < fileBytes;
    if (!isTextLike(head)) return FileContent::Binary;
    if (isSeparatedText(head, cutShort)) return FileContent::Spreadsheet;
    return isUtf8(head, cutShort) ? FileContent::Text : FileContent::PrinterOutput;
}

std::string contentWords(FileContent content) {
    switch (content) {
        case FileContent::Empty:
            return "is empty";
        case FileContent::Pdf:
            return "is a PDF document";
        case FileContent::OfficeDocument:
            return "looks like a spreadsheet or another office document (an archive)";
        case FileContent::Sound:
            return "is a WAV sound";
        case FileContent::UnicodeText:
            return "looks like a spreadsheet saved as Unicode text (UTF-16)";
        case FileContent::ScoreRecords:
            return "holds score records (a class's marks)";
        case FileContent::PrinterOutput:
            return "holds printer output";
        case FileContent::Spreadsheet:
            return "looks like a spreadsheet saved as CSV";
        case FileContent::Text:
            return "holds text";
        case FileContent::Binary:
            return "holds data that is no text and no printer output";
    }
    return "";
}

}  // namespace brenk::report
