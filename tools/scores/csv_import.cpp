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
constexpr std::size_t kCells = kTexts + kScoresPerRecord;
constexpr std::string_view kScoreRule = "scores are whole numbers from -32768 to 32767";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks and line breaks: what surrounds a number in a cell without changing it.
bool isSpace(char c) {
    return isBlank(c) || c == '\r' || c == '\n';
}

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
    for (std::size_t i = 0; i < utf8.size(); ++shown) {
        if (shown == most) return out + "...";
        const std::optional<base::Utf8Character> c = base::decodeUtf8(utf8, i);
        if (!c) {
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

// How a person names cell `column` (from 1): the name, the details, the scores 0 to 9.
std::string cellName(std::size_t column) {
    if (column <= kTexts) return std::string(kScoreRecordLayout[column - 1].label);
    return "score " + std::to_string(column - kTexts - 1);
}

// A score cell read as a number: an optional sign, digits, and a fraction after the decimal
// mark (a point, or a comma where the cells are separated by semicolons).
struct NumberText {
    bool isNumber = false;
    bool whole = false;    // no fraction, or a fraction of zeros only
    bool inRange = false;  // -32768 to 32767
    std::int16_t value = 0;
};

NumberText readNumber(std::string_view s, char separator) {
    NumberText n;
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long magnitude = 0;
    std::size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits)
        magnitude = std::min(magnitude * 10 + (s[i] - '0'), 100'000L);
    bool zeroFraction = true;
    if (i < s.size() && (s[i] == '.' || (s[i] == ',' && separator == ';'))) {
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits)
            zeroFraction = zeroFraction && s[i] == '0';
    }
    if (i != s.size() || digits == 0) return n;
    n.isNumber = true;
    n.whole = zeroFraction;
    const long value = negative ? -magnitude : magnitude;
    n.inRange = value >= -32768 && value <= 32767;
    if (n.inRange) n.value = static_cast<std::int16_t>(value);
    return n;
}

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

// Whether a text holds a character of more than one byte that is well-formed UTF-8.
bool holdsUtf8Letters(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) continue;
        if (base::decodeUtf8(bytes, i)) return true;
    }
    return false;
}

// What to do about bytes that are not in the encoding tried.
std::string encodingHint(std::string_view bytes, Encoding tried, TextConverter& converter) {
    if (tried == Encoding::Utf8 && holdsUtf8Letters(bytes))
        return "the rest of the file is UTF-8, so this byte was likely typed or pasted wrongly: "
               "correct it";
    const std::optional<Encoding> likely = converter.likelyEncoding(bytes);
    if (likely && *likely != tried)
        return "the file looks like " + std::string(encodingTitle(*likely)) + ": use --encoding " +
               std::string(encodingName(*likely));
    if (likely)
        return "the rest of the file looks like " + std::string(encodingTitle(*likely)) +
               ": correct the bytes there";
    return "name the file's character set with --encoding (utf-8, utf-16, windows-1252, latin1 "
           "or cp437)";
}

// The rows of one import: the layout the header decides, the records, the problems.
class Import {
  public:
    Import(std::string_view bytes, const ImportOptions& options, TextConverter& converter,
           ImportResult& result)
        : bytes_(bytes), options_(options), converter_(converter), result_(result) {}

    void row(std::size_t row, std::vector<std::string>& cells) {
        row_ = row;
        if (std::all_of(cells.begin(), cells.end(),
                        [](const std::string& c) { return trimSpace(c).empty(); }))
            return;  // a blank row
        if (!firstRowSeen_) {
            firstRowSeen_ = true;
            if (isHeader(cells)) {
                header(cells);
                return;
            }
        }
        dataRow(cells);
    }

    // What can be said only once every row is read.
    void finish() {
        // A shape error on every row is one error for the file.
        if (dataRows_ >= 2 && shapeRows_ == dataRows_ && sameShape_) {
            result_.diagnostics.dropAll(Kind::Shape);
            const std::size_t n = firstShape_.cells;
            const bool many = n > layoutCells();
            std::string message =
                "every row has " + std::to_string(n) + " cells, where a row holds " + rowLayout();
            if (many) {
                const std::size_t from = tableCells() + 1;
                message += ": " +
                           (n == from ? "column " + std::to_string(from) + " is"
                                      : "columns " + std::to_string(from) + " to " +
                                            std::to_string(n) + " are") +
                           " not part of the layout; remove " + (n == from ? "it" : "them") +
                           " or use --ignore-extra-columns";
            } else {
                message +=
                    "; under a header row that names its score columns, a row holds that many "
                    "scores";
            }
            error(firstShape_.row, many ? tableCells() + 1 : n + 1, message);
        }
        if (result_.records == report::kMostRecords)
            result_.notes.push_back(
                "32,767 records, the most there can be: the report prints them all and then "
                "ends with \"Illegal function call\"");
    }

    void error(std::size_t row, std::size_t column, std::string message, Kind kind = Kind::Other) {
        result_.diagnostics.add({row, column, std::move(message), Severity::Error}, kind);
    }

  private:
    void warn(std::size_t column, std::string message) {
        result_.diagnostics.add({row_, column, std::move(message),
                                 options_.strict ? Severity::Error : Severity::Warning});
    }

    // The cells the layout takes, and the cells a row of the table holds (the layout and the
    // columns past it that the header names).
    std::size_t layoutCells() const { return kTexts + static_cast<std::size_t>(scores_); }
    std::size_t tableCells() const { return layoutCells() + extraNames_.size(); }

    std::string rowLayout() const {
        std::string text = std::to_string(tableCells()) + " (name, detail 1 to 3, score 0";
        if (scores_ > 1) text += " to " + std::to_string(scores_ - 1);
        constexpr std::size_t kNamed = 3;
        for (std::size_t i = 0; i < extraNames_.size() && i < kNamed; ++i)
            text += ", " + (extraNames_[i].empty() ? std::string("a column without a name")
                                                   : extraNames_[i]);
        if (extraNames_.size() > kNamed)
            text += " and " + plural(extraNames_.size() - kNamed, "more column", "more columns");
        return text + ")";
    }

    // A first row whose score cells hold text and no number is a header row.
    bool isHeader(const std::vector<std::string>& cells) const {
        bool text = false;
        for (std::size_t i = kTexts; i < std::min(cells.size(), kCells); ++i) {
            const std::string_view cell = trimSpace(cells[i]);
            if (cell.empty()) continue;
            if (readNumber(cell, result_.separator).isNumber) return false;
            text = true;
        }
        return text;
    }

    static std::size_t withoutTrailingEmpties(const std::vector<std::string>& cells,
                                              std::size_t keep) {
        std::size_t n = cells.size();
        while (n > keep && trimSpace(cells[n - 1]).empty()) --n;
        return n;
    }

    void header(const std::vector<std::string>& cells) {
        result_.headerRow = true;
        const std::size_t named = withoutTrailingEmpties(cells, 0);
        scores_ =
            static_cast<int>(std::min(named - kTexts, static_cast<std::size_t>(kScoresPerRecord)));
        result_.scoreColumns = scores_;
        for (std::size_t i = kCells; i < named; ++i) {
            const std::string cell(trimSpace(cells[i]));
            extraNames_.push_back(cell.empty() ? "" : "'" + shownText(shownCell(cell), 24) + "'");
        }
        if (scores_ < kScoresPerRecord) {
            const std::string missing =
                scores_ + 1 == kScoresPerRecord
                    ? "score 9 is"
                    : "score " + std::to_string(scores_) + " to score 9 are";
            warn(named + 1, "the header names " +
                                plural(static_cast<std::size_t>(scores_), "score", "scores") +
                                " (score 0" +
                                (scores_ > 1 ? " to score " + std::to_string(scores_ - 1) : "") +
                                "): " + missing + " stored as 0 in every row");
        }
        if (!extraNames_.empty() && !options_.ignoreExtraColumns) {
            const std::size_t from = kCells + 1;
            constexpr std::size_t kNamed = 3;
            std::string names;
            for (std::size_t i = 0; i < extraNames_.size() && i < kNamed; ++i)
                names += (names.empty() ? "" : ", ") +
                         (extraNames_[i].empty() ? std::string("without a name") : extraNames_[i]);
            if (extraNames_.size() > kNamed)
                names += " and " + plural(extraNames_.size() - kNamed, "more", "more");
            error(row_, from,
                  (extraNames_.size() == 1
                       ? "column " + std::to_string(from) + " " + names + " is"
                       : "columns " + std::to_string(from) + " to " +
                             std::to_string(kCells + extraNames_.size()) + " (" + names + ") are") +
                      " not part of the layout; remove " +
                      (extraNames_.size() == 1 ? "it" : "them") + " or use --ignore-extra-columns");
        }
    }

    // A header's text in a message.
    std::string shownCell(const std::string& cell) const {
        return result_.encoding == Encoding::Cp437 ? base::cp437ToUtf8(cell) : cell;
    }

    void dataRow(std::vector<std::string>& cells) {
        ++dataRows_;
        ++result_.records;
        if (result_.records == report::kMostRecords + 1)
            error(row_, 1, "more than 32,767 records: the report cannot count a file this long");
        const std::size_t n = withoutTrailingEmpties(cells, tableCells());
        const bool tooFew = n < layoutCells();
        const bool tooMany = n > tableCells() && !options_.ignoreExtraColumns;
        if (tooFew || tooMany) {
            noteShape(n);
            error(row_, tooFew ? n + 1 : tableCells() + 1,
                  std::string(tooFew ? "too few" : "too many") + " cells: " + std::to_string(n) +
                      ", where a row holds " + rowLayout(),
                  Kind::Shape);
            return;
        }
        std::array<std::uint8_t, kRecordLength> record{};
        bool good = true;
        for (std::size_t i = 0; i < kTexts; ++i) good = putText(record, i, cells[i]) && good;
        for (int i = 0; i < scores_; ++i)
            good = putScore(record, i, cells[kTexts + static_cast<std::size_t>(i)]) && good;
        if (good && result_.records <= report::kMostRecords)
            result_.file.insert(result_.file.end(), record.begin(), record.end());
    }

    void noteShape(std::size_t cells) {
        if (shapeRows_++ == 0)
            firstShape_ = {row_, cells};
        else
            sameShape_ = sameShape_ && cells == firstShape_.cells;
    }

    // A text's codes in code page 437, or false after its error.
    bool toCodes(std::size_t column, const std::string& cell, std::string& codes,
                 bool& transliterated) {
        const std::string name = cellName(column);
        if (result_.encoding == Encoding::Cp437) {
            codes = cell;
            return true;
        }
        for (std::size_t i = 0; i < cell.size();) {
            const std::optional<base::Utf8Character> c = base::decodeUtf8(cell, i);
            if (!c) {
                error(row_, column,
                      name + ": byte " + hexByte(static_cast<std::uint8_t>(cell[i])) +
                          " is not UTF-8; " + hint());
                return false;
            }
            const std::string_view character = std::string_view(cell).substr(i, c->length);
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
            std::string message = name + ": ";
            message += shown;
            message += " is not in code page 437";
            if (!spelled) {
                if (showable(c->codePoint)) message += ", which has no spelling of it";
                error(row_, column, message);
                return false;
            }
            if (!options_.transliterate) {
                message += " (--transliterate stores it as \"" + *spelled + "\")";
                error(row_, column, message);
                return false;
            }
            codes += *spelled;
            transliterated = true;
        }
        return true;
    }

    bool putText(std::array<std::uint8_t, kRecordLength>& record, std::size_t index,
                 const std::string& cell) {
        const std::size_t column = index + 1;
        const std::string name = cellName(column);
        std::string codes;
        bool transliterated = false;
        if (!toCodes(column, cell, codes, transliterated)) return false;
        // Trailing blanks are what the field is padded with anyway.
        while (!codes.empty() && codes.back() == ' ') codes.pop_back();
        for (const char c : codes) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (base::isControlByte(byte)) {
                error(row_, column,
                      name + ": control character " + codePointName(byte) + controlName(byte) +
                          " in a text");
                return false;
            }
        }
        if (transliterated) {
            std::string original = cell;
            while (!original.empty() && original.back() == ' ') original.pop_back();
            warn(column, name + ": " + quotedText(original) + " stored as " +
                             quotedText(base::cp437ToUtf8(codes)));
        }
        const report::ScoreFieldLayout& field = kScoreRecordLayout[index];
        if (codes.size() > field.width) {
            if (!options_.truncate) {
                error(row_, column,
                      name + ": " + std::to_string(codes.size()) +
                          " characters, longer than the field's " + std::to_string(field.width) +
                          " (--truncate cuts it)");
                return false;
            }
            const std::string whole = base::cp437ToUtf8(codes);
            codes.resize(field.width);
            warn(column, name + ": " + quotedText(whole) + " cut to " +
                             std::to_string(field.width) +
                             " characters: " + quotedText(base::cp437ToUtf8(codes)));
        }
        codes.resize(field.width, ' ');
        std::copy(codes.begin(), codes.end(), record.begin() + field.offset);
        return true;
    }

    bool putScore(std::array<std::uint8_t, kRecordLength>& record, int i, const std::string& text) {
        const std::size_t column = kTexts + static_cast<std::size_t>(i) + 1;
        const std::string_view cell = trimSpace(text);
        if (cell.empty()) {
            warn(column, cellName(column) + ": empty, stored as 0");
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
            error(row_, column,
                  cellName(column) + ": " + quotedBytes(cell) + problem + "; " +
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
        if (!hint_) hint_ = encodingHint(bytes_, Encoding::Utf8, converter_);
        return *hint_;
    }

    std::string_view bytes_;  // the file as it was read
    const ImportOptions& options_;
    TextConverter& converter_;
    ImportResult& result_;
    std::optional<std::string> hint_;
    std::size_t row_ = 1;
    bool firstRowSeen_ = false;
    int scores_ = kScoresPerRecord;
    std::vector<std::string> extraNames_;  // the header's names of the columns past the layout
    std::size_t dataRows_ = 0;
    std::size_t shapeRows_ = 0;
    bool sameShape_ = true;
    Shape firstShape_;
};

}  // namespace

char detectSeparator(std::string_view csv) {
    if (csv.starts_with(kUtf8ByteOrderMark)) csv.remove_prefix(kUtf8ByteOrderMark.size());
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    bool inQuotes = false;
    bool content = false;
    for (const char c : csv) {
        if (inQuotes) {
            inQuotes = c != '"';  // a doubled quote closes and opens again
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (content) break;
            continue;
        }
        if (c == '"') inQuotes = true;
        if (c == ',') ++commas;
        if (c == ';') ++semicolons;
        content = content || !isBlank(c);
    }
    constexpr std::size_t kBetweenCells = kCells - 1;
    if (commas == kBetweenCells && semicolons != kBetweenCells) return ',';
    if (semicolons == kBetweenCells && commas != kBetweenCells) return ';';
    return semicolons > commas ? ';' : ',';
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
                                 "; " + encodingHint(bytes, Encoding::Utf8, converter));
        }
        result.encoding = Encoding::Utf8;
    }

    std::string decoded;
    std::string_view text = bytes;
    if (result.encoding == Encoding::Utf8) {
        if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    } else if (result.encoding != Encoding::Cp437) {
        Decoded d = converter.toUtf8(bytes, result.encoding);
        if (d.badAt) {
            std::string shown = hexByte(static_cast<std::uint8_t>(bytes[*d.badAt]));
            if (result.encoding == Encoding::Utf16 && *d.badAt + 1 < bytes.size())
                shown = "bytes " + shown + " " +
                        hexByte(static_cast<std::uint8_t>(bytes[*d.badAt + 1])) + " are";
            else
                shown = "byte " + shown + " is";
            return fileError(d.text, d.text.size(),
                             shown + " not " + std::string(encodingTitle(result.encoding)) + "; " +
                                 encodingHint(bytes, result.encoding, converter));
        }
        decoded = std::move(d.text);
        text = decoded;
    }
    result.separator = options.separator.value_or(detectSeparator(text));

    Import import(bytes, options, converter, result);
    const std::optional<CsvFault> fault = readCsvRows(
        text, result.separator,
        [&](std::size_t row, std::vector<std::string>& cells) { import.row(row, cells); });
    if (fault) {
        import.error(fault->place.row, fault->place.column, fault->message);
        return result;
    }
    import.finish();
    return result;
}

}  // namespace brenk::scores
