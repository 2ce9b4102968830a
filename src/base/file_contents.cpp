#include "base/file_contents.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "base/ascii.hpp"

namespace brenk::base {

namespace {

constexpr std::array<char32_t, 3> kSeparators{U',', U';', U'\t'};
constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kCarriageReturn = U'\r';
constexpr char32_t kQuote = U'"';

// The code units of the head: bytes, or UTF-16 units after a byte-order mark. `at` is where the
// unit begins in the file.
struct Units {
    enum class Form : std::uint8_t { Bytes, Utf16Le, Utf16Be } form = Form::Bytes;
    std::size_t begin = 0;  // the first byte after a byte-order mark
    std::size_t width = 1;
};

Units unitsOf(std::span<const std::uint8_t> head) {
    if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xFE) return {Units::Form::Utf16Le, 2, 2};
    if (head.size() >= 2 && head[0] == 0xFE && head[1] == 0xFF) return {Units::Form::Utf16Be, 2, 2};
    if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return {Units::Form::Bytes, 3, 1};
    return {};
}

char32_t unitAt(std::span<const std::uint8_t> head, const Units& units, std::size_t at) {
    switch (units.form) {
        case Units::Form::Bytes:
            return head[at];
        case Units::Form::Utf16Le:
            return static_cast<char32_t>(head[at] | (head[at + 1] << 8));
        case Units::Form::Utf16Be:
            return static_cast<char32_t>((head[at] << 8) | head[at + 1]);
    }
    return 0;
}

bool isTextUnit(char32_t unit) {
    return unit >= 0x20
               ? unit != 0x7F
               : unit == U'\t' || unit == kLineFeed || unit == kCarriageReturn || unit == U'\f';
}

bool inScoreBytes(std::size_t at) {
    const std::size_t offset = at % kScoreRecordBytes;
    return offset >= kScoreBytesFrom && offset < kScoreBytesTo;
}

// What the lines of a text say: how many hold a cell, and how many of those hold each separator.
struct Lines {
    std::size_t withCells = 0;
    std::array<std::size_t, kSeparators.size()> withSeparator{};
    bool cellInLine = false;
    std::array<bool, kSeparators.size()> separatorInLine{};

    void take(char32_t unit) {
        for (std::size_t s = 0; s < kSeparators.size(); ++s)
            if (unit == kSeparators[s]) separatorInLine[s] = true;
        if (unit != U' ' && unit != U'\t' && unit != U',' && unit != U';' && unit != kQuote)
            cellInLine = true;
    }
    void end() {
        if (cellInLine) {
            ++withCells;
            for (std::size_t s = 0; s < kSeparators.size(); ++s)
                if (separatorInLine[s]) ++withSeparator[s];
        }
        cellInLine = false;
        separatorInLine = {};
    }
    bool separated() const {
        return withCells > 0 &&
               std::any_of(withSeparator.begin(), withSeparator.end(),
                           [this](std::size_t n) { return 4 * n >= 3 * withCells; });
    }
};

}  // namespace

Contents guessContents(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (size == 0) return Contents::Empty;
    const bool whole = head.size() >= size;
    const bool wholeRecords = size % kScoreRecordBytes == 0;
    const Contents notText = wholeRecords ? Contents::ScoreRecords : Contents::Other;

    const Units units = unitsOf(head);
    // A unit cut in two by the end of the head is not looked at; a file that ends in the middle
    // of a UTF-16 unit is no UTF-16 text.
    const std::size_t end = units.begin + (head.size() - units.begin) / units.width * units.width;
    if (whole && end != head.size()) return notText;

    Lines lines;
    bool quoted = false;
    bool lineEnded = false;
    bool lineEndOutsideScores = false;
    for (std::size_t at = units.begin; at < end; at += units.width) {
        const char32_t unit = unitAt(head, units, at);
        if (!isTextUnit(unit)) return notText;
        if (unit == kLineFeed || unit == kCarriageReturn) {
            lineEnded = true;
            if (!inScoreBytes(at)) lineEndOutsideScores = true;
        }
        if (unit == kQuote) quoted = !quoted;
        if (quoted) {
            lines.take(U'x');  // a quoted cell, whatever it holds
            continue;
        }
        if (unit == kLineFeed) {
            lines.end();
        } else if (unit == kCarriageReturn) {
            // CR LF is one line end, a CR alone one too.
            const bool pair =
                at + units.width < end && unitAt(head, units, at + units.width) == kLineFeed;
            if (!pair) lines.end();
        } else if (unit != kQuote) {
            lines.take(unit);
        }
    }
    if (!lineEnded || (wholeRecords && !lineEndOutsideScores)) return notText;
    // The last line counts when it is whole: the file ends there.
    if (whole) lines.end();
    if (!lines.separated()) return Contents::Text;
    return units.form == Units::Form::Bytes ? Contents::Csv : Contents::UnicodeText;
}

std::optional<std::vector<std::uint8_t>> headOf(int fd) {
    std::vector<std::uint8_t> head(kContentsHeadBytes);
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n =
            ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

std::optional<Contents> contentsOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> head = headOf(fd);
    if (!head) return std::nullopt;
    const std::uint64_t got = head->size();
    // A file that is not regular has no size of its own: what was read is what it holds.
    const std::uint64_t size =
        S_ISREG(st.st_mode) ? std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), got)
                            : got;
    return guessContents(*head, size);
}

std::string scoreFileNameFor(std::string_view name) {
    constexpr std::size_t kStem = 8;
    const std::size_t dot = name.rfind('.');
    std::string stem;
    for (const char c : name.substr(0, dot)) {
        const auto code = static_cast<unsigned char>(c);
        if (code <= 0x20 || code == 0x7F || c == ',' || c == '"' || c == ':' || c == '/') continue;
        stem += c;
    }
    const auto cut = [&stem](std::size_t most) {
        std::string kept = stem.substr(0, std::min(most, stem.size()));
        // Never half a UTF-8 character.
        if (kept.size() < stem.size())
            while (!kept.empty() && (static_cast<unsigned char>(stem[kept.size()]) & 0xC0) == 0x80)
                kept.pop_back();
        return kept;
    };
    if (stem.empty()) stem = "SCORES";
    std::string made = cut(kStem) + ".DAT";
    if (asciiEqualIgnoringCase(made, name)) made = cut(kStem - 1) + "1.DAT";
    return made;
}

namespace {

// A word as the shell takes it: as it is when it holds nothing the shell reads, else in single
// quotes.
std::string forTheShell(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 0x80 || (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
               (code >= 'a' && code <= 'z') ||
               std::string_view("._-+/:@%=,").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string spreadsheetRefusal(Contents contents, std::string_view shown, std::string_view from,
                               std::string_view to) {
    const char* const form = contents == Contents::UnicodeText ? "Unicode text (UTF-16)" : "CSV";
    return std::string(shown) + " looks like a spreadsheet saved as " + form +
           ": make a score file with brenk-scores import " + forTheShell(from) + " " +
           forTheShell(to);
}

}  // namespace brenk::base
