#include "scores/csv_import.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"
#include "report/score_record.hpp"
#include "scores/csv_rows.hpp"

namespace brenk::scores {

namespace {

using report::kRecordLength;
using report::kScoreRecordLayout;
using report::kScoresPerRecord;
using report::kTextFields;

using Kind = Diagnostics::Kind;

constexpr std::size_t kTexts = kTextFields;
// Four texts and ten scores make 14 cells. Columns in messages count from 1, so score 0 is column
// 5.
constexpr std::size_t kCells = kTexts + kScoresPerRecord;
constexpr std::string_view kScoreRule = "scores are whole numbers from -32768 to 32767";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks and line breaks: what surrounds a number in a cell without changing it.
bool isSpace(char c) {
    return isBlank(c) || c == '\r' || c == '\n';
}

// Plain comparisons also hold for bytes from 0x80 up, where char may be negative and std::isdigit
// undefined.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string hexByte(std::uint8_t byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return hex;
}

// A cell's bytes in a message: in quotes, on one line, with nothing for a terminal to act on.
// Printable ASCII stays; any other byte is shown as \xNN; a long text is cut.
std::string quotedBytes(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        const auto byte = static_cast<std::uint8_t>(s[i]);
        if (!base::isControlByte(byte) && byte < 0x80 && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out + (s.size() > kShown ? "\"..." : "\"");
}

// A UTF-8 text in a message: its letters as they are, any character that would act on the
// terminal or change the line's direction as its code point, a byte that is not UTF-8 as \xNN;
// cut after `most` characters.
std::string shownText(std::string_view utf8, std::size_t most = 60) {
    std::string out;
    std::size_t shown = 0;
    // Counts characters, not bytes, so a UTF-8 sequence is not cut in half. A character shown by
    // its code point counts as one, and so does a bad byte.
    for (std::size_t i = 0; i < utf8.size(); ++shown) {
        // Tested only while text is left, so a text of exactly `most` characters gets no dots.
        if (shown == most) return out + "...";
        const std::optional<base::Utf8Character> c = base::decodeUtf8(utf8, i);
        if (!c) {
            // substr(2) drops the 0x of hexByte, making 0xE9 into \xE9. Moving on by one byte lets
            // the next one begin a character.
            out += "\\x" + hexByte(static_cast<std::uint8_t>(utf8[i])).substr(2);
            ++i;
            continue;
        }
        if (showable(c->codePoint))
            out += utf8.substr(i, c->length);
        else
            out += "<" + codePointName(c->codePoint) + ">";
        i += c->length;
    }
    return out;
}

std::string quotedText(std::string_view utf8) {
    return "\"" + shownText(utf8) + "\"";
}

// A score cell read as a number: an optional sign, digits, and a fraction after the decimal
// mark (a point, or a comma where the cells are separated by semicolons).
struct NumberText {
    bool isNumber = false;
    bool whole = false;    // no fraction, or a fraction of zeros only
    bool inRange = false;  // -32768 to 32767
    std::int16_t value = 0;
};

// The cell must be trimmed already and is read to its end, so "85 x" is no number. Digits may
// stand on either side of the mark: "85." and ".0" are numbers, "." and "-" are not. whole,
// inRange and value mean something only when isNumber is set.
NumberText readNumber(std::string_view s, char separator) {
    NumberText n;
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    // Held at 100,000, which is outside the range with either sign, so a long row of digits cannot
    // overflow: 123456 becomes 100000 and is still out of range.
    long magnitude = 0;
    std::size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits)
        magnitude = std::min(magnitude * 10 + (s[i] - '0'), 100'000L);
    bool zeroFraction = true;
    // With commas between the cells a comma is no decimal mark, so a quoted "85,0" is then not a
    // number.
    if (i < s.size() && (s[i] == '.' || (s[i] == ',' && separator == ';'))) {
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits)
            zeroFraction = zeroFraction && s[i] == '0';
    }
    if (i != s.size() || digits == 0) return n;
    n.isNumber = true;
    n.whole = zeroFraction;
    // The sign is applied before the range test, because -32768 is allowed and 32768 is not.
    const long value = negative ? -magnitude : magnitude;
    n.inRange = value >= -32768 && value <= 32767;
    if (n.inRange) n.value = static_cast<std::int16_t>(value);
    return n;
}

// The names begin with a blank so that they can follow the code point directly.
std::string controlName(std::uint8_t byte) {
    switch (byte) {
        case 0x00:
            return " (NUL)";
        case 0x09:
            return " (tab)";
        case 0x0A:
            return " (line feed)";
        case 0x0D:
            return " (carriage return)";
        case 0x7F:
            return " (delete)";
        default:
            return "";
    }
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether a text is mostly UTF-8: it holds at least as many characters of more than one byte
// that are well-formed UTF-8 as bytes that are not UTF-8, and one at least.
bool mostlyUtf8(std::string_view bytes) {
    std::size_t good = 0;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) continue;
        if (const std::optional<base::Utf8Character> c = base::decodeUtf8(bytes, i)) {
            ++good;
            i += c->length - 1;
        } else {
            ++bad;
        }
    }
    return good > 0 && good >= bad;
}

// What to do about bytes that are not in the encoding tried, the first of them at `at`: the
// likely character sets, each with how it reads a word of the file, most likely first.
std::string encodingHint(std::string_view bytes, std::size_t at, const Encoding& tried,
                         TextConverter& converter) {
    if (tried == Encoding::Utf8 && mostlyUtf8(bytes))
        return "the rest of the file is UTF-8, so this byte was likely typed or pasted wrongly: "
               "correct it";
    std::vector<LikelyEncoding> likely = converter.likelyEncodings(bytes, at);
    if (likely.size() == 1 && likely[0].encoding == tried)
        return "the rest of the file looks like " + encodingTitle(tried) +
               ": correct the bytes there";
    std::erase_if(likely, [&](const LikelyEncoding& l) { return l.encoding == tried; });
    if (likely.empty())
        return "name the file's character set with --encoding (such as windows-1252, "
               "windows-1250, iso-8859-15, utf-16 or cp437; iconv --list names them all)";
    const auto reads = [](const LikelyEncoding& l) {
        return encodingTitle(l.encoding) + (l.sample.empty() ? "" : " (\"" + l.sample + "\")");
    };
    std::string hint = "the file looks like " + reads(likely[0]) + ": use --encoding " +
                       encodingName(likely[0].encoding);
    constexpr std::size_t kOthers = 2;
    const std::size_t others = std::min(likely.size() - 1, kOthers);
    for (std::size_t i = 1; i <= others; ++i)
        hint += (i == 1 ? "; it may also be " : " or ") + reads(likely[i]);
    return hint;
}

// A first row whose score cells hold text and no number is a header row.
bool isHeaderRow(const std::vector<std::string>& cells, char separator) {
    bool text = false;
    for (std::size_t i = kTexts; i < std::min(cells.size(), kCells); ++i) {
        const std::string_view cell = trimSpace(cells[i]);
        if (cell.empty()) continue;
        if (readNumber(cell, separator).isNumber) return false;
        text = true;
    }
    return text;
}

bool isBlankRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(),
                       [](const std::string& c) { return trimSpace(c).empty(); });
}

std::size_t withoutTrailingEmpties(const std::vector<std::string>& cells, std::size_t keep) {
    std::size_t n = cells.size();
    while (n > keep && trimSpace(cells[n - 1]).empty()) --n;
    return n;
}

// The columns of words under a header: past the details, a column whose heading is a word and
// whose cells hold words (a comment, a remark, an e-mail address) and no number, found in a
// first reading of the rows. Indexes from 0, in order.
class WordColumns {
  public:
    explicit WordColumns(char separator) : separator_(separator) {}

    void row(const std::vector<std::string>& cells) {
        if (isBlankRow(cells)) return;
        if (!firstSeen_) {
            firstSeen_ = true;
            header_ = isHeaderRow(cells, separator_);
            if (header_) {
                headings_ = withoutTrailingEmpties(cells, 0);
                for (std::size_t i = kTexts; i < headings_; ++i) {
                    const std::string_view heading = trimSpace(cells[i]);
                    if (!heading.empty() && !readNumber(heading, separator_).isNumber)
                        candidates_.push_back(i);
                }
                words_.assign(candidates_.size(), false);
                numbers_.assign(candidates_.size(), false);
            }
            return;
        }
        for (std::size_t k = 0; k < candidates_.size(); ++k) {
            if (candidates_[k] >= cells.size()) break;
            const std::string_view cell = trimSpace(cells[candidates_[k]]);
            if (cell.empty()) continue;
            (readNumber(cell, separator_).isNumber ? numbers_ : words_)[k] = true;
        }
    }

    // Whether the rows still to come can change what found() says: not once the first row is
    // seen and every candidate has shown a number (without a header there is none).
    bool settled() const {
        return firstSeen_ &&
               std::all_of(numbers_.begin(), numbers_.end(), [](bool n) { return n; });
    }

    std::vector<std::size_t> found() const {
        std::vector<std::size_t> columns;
        for (std::size_t k = 0; k < candidates_.size(); ++k)
            if (words_[k] && !numbers_[k]) columns.push_back(candidates_[k]);
        return columns;
    }

  private:
    char separator_;
    bool firstSeen_ = false;
    bool header_ = false;
    std::size_t headings_ = 0;
    std::vector<std::size_t> candidates_;
    std::vector<bool> words_;
    std::vector<bool> numbers_;
};

// The letters a spreadsheet names column `column` (from 1) by: A to Z, AA, AB, ...
std::string columnLetters(std::size_t column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

// Whether a text (code page 437 codes) holds a "?" beside a letter, where a program that
// could not save a letter in its character set put one.
bool questionMarkForALetter(std::string_view codes) {
    const auto letter = [](char c) {
        const auto b = static_cast<std::uint8_t>(c);
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (b >= 0x80 && b <= 0xA5);
    };
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != '?') continue;
        if ((i > 0 && letter(codes[i - 1])) || (i + 1 < codes.size() && letter(codes[i + 1])))
            return true;
    }
    return false;
}

// The rows of one import: the layout the header decides, the records, the problems. The cells
// of a row are taken without its columns of words; columns are said by their place in the
// file (letter and heading), which those columns do not shift.
class Import {
  public:
    Import(std::string_view bytes, const ImportOptions& options, TextConverter& converter,
           ImportResult& result, std::vector<std::size_t> wordColumns)
        : bytes_(bytes),
          options_(options),
          converter_(converter),
          result_(result),
          wordColumns_(std::move(wordColumns)),
          legacyText_(result.encoding.kind() == Encoding::Kind::Converted ||
                      (result.encoding == Encoding::Utf8 &&
                       std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<std::uint8_t>(c) < 0x80; }))) {}

    void row(std::size_t row, std::vector<std::string>& cells) {
        row_ = row;
        if (isBlankRow(cells)) return;
        if (!firstRowSeen_) {
            firstRowSeen_ = true;
            if (isHeaderRow(cells, result_.separator)) {
                header(cells);
                return;
            }
            wordColumns_.clear();
        }
        dataRow(cells);
    }

    // What can be said only once every row is read.
    void finish() {
        // A shape error on every row is one error for the file.
        if (dataRows_ >= 2 && shapeRows_ == dataRows_ && sameShape_) {
            result_.diagnostics.dropAll(Kind::Shape);
            const std::size_t n = firstShape_.cells;
            const bool many = n > shownTableCells();
            std::string message =
                "every row has " + std::to_string(n) + " cells, where a row holds " + rowLayout();
            const std::size_t from = originalColumn(tableCells()) + 1;
            if (many) {
                message += ": " +
                           (n == from ? "column " + columnLetters(from) + " is"
                                      : "columns " + columnLetters(from) + " to " +
                                            columnLetters(n) + " are") +
                           " not part of the layout; remove " + (n == from ? "it" : "them") +
                           " or use --ignore-extra-columns";
            } else {
                message +=
                    "; under a header row that names its score columns, a row holds that many "
                    "scores";
            }
            fileError(firstShape_.row, many ? from : n + 1, message);
        }
        if (result_.records == report::kMostRecords)
            result_.notes.push_back(
                "32,767 records, the most there can be: the report prints them all and then "
                "ends with \"Illegal function call\"");
    }

    // A problem at a row and a column of the file (from 1).
    void fileError(std::size_t row, std::size_t column, std::string message,
                   Kind kind = Kind::Other) {
        result_.diagnostics.add({row, column, std::move(message), Severity::Error}, kind);
    }

  private:
    // A problem at the cell `cell` (from 0) of a row without its columns of words.
    void error(std::size_t cell, std::string message, Kind kind = Kind::Other) {
        fileError(row_, originalColumn(cell) + 1, std::move(message), kind);
    }
    void warnAt(std::size_t column, std::string message) {
        result_.diagnostics.add({row_, column, std::move(message),
                                 options_.strict ? Severity::Error : Severity::Warning});
    }
    void warn(std::size_t cell, std::string message) {
        warnAt(originalColumn(cell) + 1, std::move(message));
    }

    // The column of the file (from 0) of cell `cell` of a row without its columns of words.
    std::size_t originalColumn(std::size_t cell) const {
        std::size_t column = cell;
        for (const std::size_t w : wordColumns_)
            if (w <= column) ++column;
        return column;
    }

    // A column as the spreadsheet shows it: its letter and its heading, or without a header
    // the field a text column fills ("column A 'Name'", "column H 'Test 2'", "column B
    // (detail 1)", "column F").
    std::string columnNameAt(std::size_t column, std::size_t cell) const {
        std::string name = "column " + columnLetters(column + 1);
        if (column < headings_.size() && !headings_[column].empty())
            return name + " '" + shownText(headings_[column], 24) + "'";
        if (cell < kTexts) name += " (" + std::string(kScoreRecordLayout[cell].label) + ")";
        return name;
    }
    std::string columnName(std::size_t cell) const {
        return columnNameAt(originalColumn(cell), cell);
    }

    // The cells the layout takes, and the cells a row of the table holds (the layout and the
    // columns past it that the header names), without the columns of words; and the cells of a
    // row of the file.
    std::size_t layoutCells() const { return kTexts + static_cast<std::size_t>(scores_); }
    std::size_t tableCells() const { return layoutCells() + extraNames_.size(); }
    std::size_t shownTableCells() const { return tableCells() + wordColumns_.size(); }

    std::string rowLayout() const {
        std::string text = std::to_string(shownTableCells()) + " (" + columnLetters(1) + " to " +
                           columnLetters(shownTableCells()) + ": name, 3 details, " +
                           plural(static_cast<std::size_t>(scores_), "score", "scores");
        constexpr std::size_t kNamed = 3;
        for (std::size_t i = 0; i < extraNames_.size() && i < kNamed; ++i)
            text += ", " + (extraNames_[i].empty() ? std::string("a column without a name")
                                                   : extraNames_[i]);
        if (extraNames_.size() > kNamed)
            text += " and " + plural(extraNames_.size() - kNamed, "more column", "more columns");
        if (!wordColumns_.empty())
            text += ", " + plural(wordColumns_.size(), "column", "columns") + " of words left out";
        return text + ")";
    }

    void removeWordColumns(std::vector<std::string>& cells) const {
        for (auto w = wordColumns_.rbegin(); w != wordColumns_.rend(); ++w)
            if (*w < cells.size()) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(*w));
    }

    void header(std::vector<std::string>& cells) {
        result_.headerRow = true;
        const std::size_t headed = withoutTrailingEmpties(cells, 0);
        for (std::size_t i = 0; i < headed; ++i)
            headings_.push_back(shownCell(std::string(trimSpace(cells[i]))));
        for (const std::size_t w : wordColumns_)
            warnAt(w + 1,
                   columnNameAt(w, w) + " holds words, not scores (a comment, a remark): left out");
        removeWordColumns(cells);
        const std::size_t named = headed - wordColumns_.size();
        scores_ = named > kTexts ? static_cast<int>(std::min(
                                       named - kTexts, static_cast<std::size_t>(kScoresPerRecord)))
                                 : 0;
        result_.scoreColumns = scores_;
        for (int i = 0; i < scores_; ++i)
            result_.scoreHeadings.push_back(shownText(
                shownCell(std::string(trimSpace(cells[kTexts + static_cast<std::size_t>(i)])))));
        for (std::size_t i = kCells; i < named; ++i) {
            const std::string& heading = headings_[originalColumn(i)];
            extraNames_.push_back(heading.empty() ? "" : "'" + shownText(heading, 24) + "'");
        }
        if (scores_ < kScoresPerRecord && !options_.emptyScoresAbsent) {
            const int others = kScoresPerRecord - scores_;
            std::string named_scores;
            if (scores_ > 0) {
                named_scores = " (" + columnName(kTexts);
                if (scores_ > 1) named_scores += " to " + columnName(layoutCells() - 1);
                named_scores += ")";
            }
            warn(named, "the header names " +
                            plural(static_cast<std::size_t>(scores_), "score", "scores") +
                            named_scores + ": the report's " +
                            (others == 1 ? std::string("tenth score is")
                                         : "other " + std::to_string(others) + " scores are") +
                            " stored as 0 in every row");
        }
        if (!extraNames_.empty() && !options_.ignoreExtraColumns) {
            constexpr std::size_t kNamed = 3;
            std::string names;
            for (std::size_t i = 0; i < extraNames_.size() && i < kNamed; ++i)
                names += (names.empty() ? "" : ", ") +
                         (extraNames_[i].empty() ? std::string("without a name") : extraNames_[i]);
            if (extraNames_.size() > kNamed)
                names += " and " + plural(extraNames_.size() - kNamed, "more", "more");
            const std::string first = columnLetters(originalColumn(kCells) + 1);
            error(kCells,
                  (extraNames_.size() == 1
                       ? "column " + first + " " + names + " is"
                       : "columns " + first + " to " +
                             columnLetters(originalColumn(kCells + extraNames_.size() - 1) + 1) +
                             " (" + names + ") are") +
                      " not part of the layout; remove " +
                      (extraNames_.size() == 1 ? "it" : "them") + " or use --ignore-extra-columns");
        }
    }

    // A header's text in a message.
    std::string shownCell(const std::string& cell) const {
        // Code page 437 cells are still raw bytes here, while text in another encoding became
        // UTF-8 before the rows were read.
        return result_.encoding == Encoding::Cp437 ? base::cp437ToUtf8(cell) : cell;
    }

    void dataRow(std::vector<std::string>& cells) {
        ++dataRows_;
        ++result_.records;
        if (result_.records == report::kMostRecords + 1)
            fileError(row_, 1,
                      "more than 32,767 records: the report cannot count a file this long");
        const std::size_t given = withoutTrailingEmpties(cells, shownTableCells());
        removeWordColumns(cells);
        const std::size_t n = withoutTrailingEmpties(cells, tableCells());
        const bool tooFew = n < layoutCells();
        const bool tooMany = n > tableCells() && !options_.ignoreExtraColumns;
        if (tooFew || tooMany) {
            noteShape(given);
            error(tooFew ? n : tableCells(),
                  std::string(tooFew ? "too few" : "too many") +
                      " cells: " + std::to_string(given) + ", where a row holds " + rowLayout(),
                  Kind::Shape);
            return;
        }
        std::array<std::uint8_t, kRecordLength> record{};
        bool good = true;
        emptyScores_ = 0;
        for (std::size_t i = 0; i < kTexts; ++i) good = putText(record, i, cells[i]) && good;
        for (int i = 0; i < scores_; ++i)
            good = putScore(record, i, cells[kTexts + static_cast<std::size_t>(i)]) && good;
        if (good && result_.records <= report::kMostRecords) {
            result_.file.insert(result_.file.end(), record.begin(), record.end());
            result_.emptyScores.push_back(emptyScores_);
        }
    }

    void noteShape(std::size_t cells) {
        // The first misshapen row is the measure for the later ones. finish relies on the
        // comparison only when every data row came through here.
        if (shapeRows_++ == 0)
            firstShape_ = {row_, cells};
        else
            sameShape_ = sameShape_ && cells == firstShape_.cells;
    }

    // A text's codes in code page 437, or false after its error.
    bool toCodes(std::size_t cell, const std::string& text, std::string& codes,
                 bool& transliterated) {
        if (result_.encoding == Encoding::Cp437) {
            codes = text;
            return true;
        }
        for (std::size_t i = 0; i < text.size();) {
            const std::optional<base::Utf8Character> c = base::decodeUtf8(text, i);
            if (!c) {
                error(cell, columnName(cell) + ": byte " +
                                hexByte(static_cast<std::uint8_t>(text[i])) + " is not UTF-8; " +
                                hint());
                return false;
            }
            const std::string_view character = std::string_view(text).substr(i, c->length);
            i += c->length;
            if (const std::optional<std::uint8_t> code = base::cp437CodeOf(c->codePoint)) {
                codes.push_back(static_cast<char>(*code));
                continue;
            }
            const std::string shown =
                showable(c->codePoint)
                    ? "\"" + std::string(character) + "\" (" + codePointName(c->codePoint) + ")"
                    : codePointName(c->codePoint);
            const std::optional<std::string> spelled =
                showable(c->codePoint) ? converter_.transliterate(character) : std::nullopt;
            std::string message = columnName(cell) + ": ";
            message += shown;
            message += " is not in code page 437";
            if (!spelled) {
                if (showable(c->codePoint)) message += ", which has no spelling of it";
                error(cell, message);
                return false;
            }
            if (!options_.transliterate) {
                message += " (--transliterate stores it as \"" + *spelled + "\")";
                error(cell, message);
                return false;
            }
            codes += *spelled;
            transliterated = true;
        }
        return true;
    }

    bool putText(std::array<std::uint8_t, kRecordLength>& record, std::size_t index,
                 const std::string& text) {
        std::string codes;
        bool transliterated = false;
        if (!toCodes(index, text, codes, transliterated)) return false;
        // Trailing blanks are what the field is padded with anyway.
        while (!codes.empty() && codes.back() == ' ') codes.pop_back();
        for (const char c : codes) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (base::isControlByte(byte)) {
                error(index, columnName(index) + ": control character " + codePointName(byte) +
                                 controlName(byte) + " in a text");
                return false;
            }
        }
        std::string_view original = text;
        while (!original.empty() && original.back() == ' ') original.remove_suffix(1);
        // A program saving in a set that lacks a letter writes "?" for it: so in a file of such
        // a set, or of ASCII alone (as a program saves a file of no other letter). A file that
        // holds letters of UTF-8 or UTF-16 has every letter, and one in code page 437 is taken
        // as it is.
        if (legacyText_ && questionMarkForALetter(codes))
            warn(index, columnName(index) + ": " + quotedText(shownCell(std::string(original))) +
                            " holds a \"?\" beside a letter, where the program that saved the "
                            "file may have put it for a letter its character set lacks: save "
                            "the file as UTF-8 (or Unicode text) and import it again");
        if (transliterated)
            warn(index, columnName(index) + ": " + quotedText(original) + " stored as " +
                            quotedText(base::cp437ToUtf8(codes)));
        const report::ScoreFieldLayout& field = kScoreRecordLayout[index];
        if (codes.size() > field.width) {
            if (!options_.truncate) {
                error(index, columnName(index) + ": " + std::to_string(codes.size()) +
                                 " characters, longer than the field's " +
                                 std::to_string(field.width) + " (--truncate cuts it)");
                return false;
            }
            const std::string whole = base::cp437ToUtf8(codes);
            codes.resize(field.width);
            warn(index, columnName(index) + ": " + quotedText(whole) + " cut to " +
                            std::to_string(field.width) +
                            " characters: " + quotedText(base::cp437ToUtf8(codes)));
        }
        codes.resize(field.width, ' ');
        std::copy(codes.begin(), codes.end(), record.begin() + field.offset);
        return true;
    }

    bool putScore(std::array<std::uint8_t, kRecordLength>& record, int i, const std::string& text) {
        const std::size_t index = kTexts + static_cast<std::size_t>(i);
        const std::string_view cell = trimSpace(text);
        if (cell.empty()) {
            emptyScores_ = static_cast<std::uint16_t>(emptyScores_ | (1u << i));
            if (!options_.emptyScoresAbsent)
                warn(index, columnName(index) + ": empty, stored as 0");
            report::putScore(record, i, 0);
            return true;
        }
        const NumberText n = readNumber(cell, result_.separator);
        std::string problem;
        if (!n.isNumber)
            problem = " is not a number";
        else if (!n.whole)
            problem = " is not a whole number";
        else if (!n.inRange)
            problem = " is outside -32768 to 32767";
        if (!problem.empty()) {
            error(index, columnName(index) + ": " + quotedBytes(cell) + problem + "; " +
                             std::string(kScoreRule));
            return false;
        }
        report::putScore(record, i, n.value);
        return true;
    }

    struct Shape {
        std::size_t row = 0;
        std::size_t cells = 0;
    };

    // What to do about bytes that are not UTF-8, found when first needed.
    const std::string& hint() {
        if (!hint_)
            hint_ = encodingHint(bytes_, base::firstNonUtf8(bytes_).value_or(0), Encoding::Utf8,
                                 converter_);
        return *hint_;
    }

    std::string_view bytes_;  // the file as it was read
    const ImportOptions& options_;
    TextConverter& converter_;
    ImportResult& result_;
    std::vector<std::size_t> wordColumns_;  // the columns of words left out (from 0, in order)
    bool legacyText_ = false;            // the file is of a set iconv converts, or of ASCII alone
    std::vector<std::string> headings_;  // the header's cells, UTF-8, by column of the file
    std::optional<std::string> hint_;
    std::size_t row_ = 1;
    bool firstRowSeen_ = false;
    int scores_ = kScoresPerRecord;
    std::vector<std::string> extraNames_;  // the header's names of the columns past the layout
    std::uint16_t emptyScores_ = 0;        // the empty score cells of the row, bit i for score i
    std::size_t dataRows_ = 0;
    std::size_t shapeRows_ = 0;
    bool sameShape_ = true;
    Shape firstShape_;
};

}  // namespace

char detectSeparator(std::string_view csv) {
    if (csv.starts_with(kUtf8ByteOrderMark)) csv.remove_prefix(kUtf8ByteOrderMark.size());
    constexpr std::array<char, 3> kSeparators{',', ';', '\t'};
    std::array<std::size_t, kSeparators.size()> counts{};
    bool inQuotes = false;
    bool content = false;  // the line holds more than blanks, tabs and separators
    for (const char c : csv) {
        if (inQuotes) {
            inQuotes = c != '"';  // a doubled quote closes and opens again
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (content) break;
            counts = {};  // a blank row, or a row of empty cells
            continue;
        }
        if (c == '"') inQuotes = true;
        const auto* separator = std::find(kSeparators.begin(), kSeparators.end(), c);
        if (separator != kSeparators.end())
            ++counts[static_cast<std::size_t>(separator - kSeparators.begin())];
        else if (c != ' ')
            content = true;
    }
    // The one that stands between exactly the cells of a row of the whole layout, where the
    // others do not; else the one that stands there most often, the earlier on a tie.
    constexpr std::size_t kBetweenCells = kCells - 1;
    std::size_t exact = 0;
    std::size_t exactAt = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] == kBetweenCells) ++exact, exactAt = i;
    if (exact == 1) return kSeparators[exactAt];
    const auto most = std::max_element(counts.begin(), counts.end());
    return *most == 0 ? ',' : kSeparators[static_cast<std::size_t>(most - counts.begin())];
}

ImportResult importCsv(std::string_view bytes, const ImportOptions& options,
                       TextConverter& converter) {
    ImportResult result;
    result.diagnostics = Diagnostics(options.shownLimit);
    const auto fileError = [&](std::string_view text, std::size_t offset, std::string message) {
        const CsvPlace place =
            csvPlaceOf(text, offset, options.separator.value_or(detectSeparator(text)));
        result.diagnostics.add({place.row, place.column, std::move(message), Severity::Error});
        return result;
    };

    // The encoding: named, or said by a byte-order mark, or UTF-8 when every byte fits it.
    if (options.encoding) {
        result.encoding = *options.encoding;
    } else if (const std::optional<Encoding> marked = byteOrderMarkEncoding(bytes)) {
        result.encoding = *marked;
    } else {
        const std::optional<std::size_t> bad = base::firstNonUtf8(bytes);
        const std::size_t zero = bytes.find('\0');
        if (bad || zero != std::string_view::npos) {
            const std::size_t at = std::min(bad.value_or(bytes.size()), zero);
            const auto byte = static_cast<std::uint8_t>(bytes[at]);
            return fileError(bytes, at,
                             "byte " + hexByte(byte) +
                                 (byte == 0 ? " is no character of a text" : " is not UTF-8") +
                                 "; " + encodingHint(bytes, at, Encoding::Utf8, converter));
        }
        result.encoding = Encoding::Utf8;
    }

    std::string decoded;
    std::string_view text = bytes;
    if (result.encoding == Encoding::Utf8) {
        if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    } else if (result.encoding.kind() != Encoding::Kind::Cp437) {
        Decoded d = converter.toUtf8(bytes, result.encoding);
        if (d.badAt) {
            std::string shown = hexByte(static_cast<std::uint8_t>(bytes[*d.badAt]));
            if (result.encoding == Encoding::Utf16 && *d.badAt + 1 < bytes.size())
                shown = "bytes " + shown + " " +
                        hexByte(static_cast<std::uint8_t>(bytes[*d.badAt + 1])) + " are";
            else
                shown = "byte " + shown + " is";
            return fileError(d.text, d.text.size(),
                             shown + " not " + encodingTitle(result.encoding) + "; " +
                                 encodingHint(bytes, *d.badAt, result.encoding, converter));
        }
        decoded = std::move(d.text);
        text = decoded;
    }
    result.separator = options.separator.value_or(detectSeparator(text));

    // A character set named for the file that reads its letters worse than another does: the
    // letters it gives may be wrong ones (a mark for a letter, or another letter).
    if (options.encoding && result.encoding.singleByte()) {
        if (const std::optional<TextConverter::BetterReading> better =
                converter.betterReading(bytes, result.encoding)) {
            const CsvPlace place = csvPlaceOf(bytes, better->offset, result.separator);
            result.diagnostics.add(
                {place.row, place.column,
                 "read as " + encodingTitle(result.encoding) + " the file gives \"" +
                     better->namedSample + "\" where " + encodingTitle(better->encoding) +
                     " gives \"" + better->betterSample +
                     "\": check its letters, or use --encoding " + encodingName(better->encoding),
                 options.strict ? Severity::Error : Severity::Warning});
        }
    }

    // A first reading finds the columns of words; the second reads the rows.
    WordColumns words(result.separator);
    // (A place where the reading stops is said by the second reading.) It ends once the rest
    // cannot change the columns, in most files at the first pupil's row.
    static_cast<void>(
        readCsvRows(text, result.separator, [&](std::size_t, std::vector<std::string>& cells) {
            words.row(cells);
            return !words.settled();
        }));
    Import import(bytes, options, converter, result, words.found());
    const std::optional<CsvFault> fault =
        readCsvRows(text, result.separator, [&](std::size_t row, std::vector<std::string>& cells) {
            import.row(row, cells);
            return true;
        });
    if (fault) {
        import.fileError(fault->place.row, fault->place.column, fault->message);
        return result;
    }
    import.finish();
    return result;
}

}  // namespace brenk::scores
