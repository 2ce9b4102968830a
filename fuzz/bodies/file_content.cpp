// The fuzz target file_content: any bytes as a file's first bytes and as a path on standard
// error (see targets.hpp).
#include <algorithm>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "base/file_contents.hpp"
#include "base/file_kinds.hpp"
#include "base/shown_text.hpp"
#include "report/score_record.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

namespace {

void require(bool rule, const char* what) {
    if (!rule) throw Violation(what);
}

bool holdsControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

}  // namespace

int fileContent(const std::uint8_t* data, std::size_t size) {
    using base::FileKind;
    const std::span<const std::uint8_t> bytes(data, size);
    const FileKind whole = base::judgeFileKind(bytes, size);
    require(!base::fileKindWords(whole).empty(), "every kind has its words");
    require((whole == FileKind::Empty) == (size == 0), "only no bytes are empty");
    // A longer file judged by the same head: a head never reads past its bytes.
    base::judgeFileKind(bytes, std::uint64_t{size} * 2 + 1);
    // Records whose text fields are printable and whose scores print in three columns are
    // score records, whatever the bytes were.
    if (size >= report::kRecordLength) {
        std::string records(reinterpret_cast<const char*>(data),
                            size - size % report::kRecordLength);
        for (std::size_t r = 0; r < records.size(); r += report::kRecordLength) {
            for (std::size_t i = 0; i < report::layoutOf(report::ScoreField::Scores).offset; ++i)
                records[r + i] =
                    static_cast<char>('A' + static_cast<unsigned char>(records[r + i]) % 26);
            for (std::size_t i = 0; i < report::kScoresPerRecord; ++i)
                records[r + 57 + 2 * i] = '\0';  // high bytes: 0 to 255
        }
        const auto* recordBytes = reinterpret_cast<const std::uint8_t*>(records.data());
        require(base::guessContents({recordBytes, records.size()}, records.size()) ==
                    base::Contents::ScoreRecords,
                "plain records are score records");
    }
    // As a path on standard error: one line of UTF-8, quoted when anything was escaped.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = base::escapedText(text);
    require(!holdsControl(escaped), "no control character is left");
    require(!base::firstNonUtf8(escaped), "the escaped text is UTF-8");
    const std::string shown = base::shownPath(text);
    require(!holdsControl(shown) && !base::firstNonUtf8(shown), "a shown path is one line");
    require(shown == text || (shown.size() >= 2 && shown.front() == '"' && shown.back() == '"'),
            "a changed path is quoted");
    return 0;
}

}  // namespace brenk::fuzz
