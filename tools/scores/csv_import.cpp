#include "csv_import.hpp"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "report/score_record.hpp"

namespace brenk::scores {

namespace {

using report::kRecordLength;
using report::kScoreRecordLayout;
using report::kScoresPerRecord;
using report::kTextFields;

constexpr std::size_t kCells = kTextFields + kScoresPerRecord;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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

// A cell's text in a message: in quotes, on one line, with nothing for a terminal to act on.
// Printable ASCII stays; any other byte is shown as \xNN; a long text is cut.
std::string quoted(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        const auto byte = static_cast<std::uint8_t>(s[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out + (s.size() > kShown ? "\"..." : "\"");
}

// Whether a character may be shown to a person as it is: not a control or a formatting
// character (such as the bidirectional overrides), which would change what the line shows.
bool showable(char32_t c) {
    return c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF;
}

// How a person names cell `column` (from 1): the name, the details, the scores 0 to 9.
std::string cellName(std::size_t column) {
    if (column <= kTextFields) return std::string(kScoreRecordLayout[column - 1].label);
    return "score " + std::to_string(column - kTextFields - 1);
}

// A score cell read as a number: an optional sign, digits, and a fraction after a point.
struct NumberText {
    bool isNumber = false;
    bool whole = false;    // no fraction, or a fraction of zeros only
    bool inRange = false;  // -32768 to 32767
    std::int16_t value = 0;
};

NumberText readNumber(std::string_view s) {
    NumberText n;
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long magnitude = 0;
    std::size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits)
        magnitude = std::min(magnitude * 10 + (s[i] - '0'), 100'000L);
    bool zeroFraction = true;
    if (i < s.size() && s[i] == '.') {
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

// The parser's state, as its callbacks see it.
class Rows {
  public:
    Rows(const ImportOptions& options, CodePage437& codePage, ImportResult& result)
        : options_(options), codePage_(codePage), result_(result) {}

    std::size_t row() const { return row_; }
    std::size_t nextColumn() const { return cells_.size() + 1; }
    void expectTerminatorAt(std::size_t offset) { terminatorAt_ = offset; }

    static void onCell(void* data, std::size_t size, void* self) {
        static_cast<Rows*>(self)->cells_.emplace_back(static_cast<const char*>(data), size);
    }
    static void onRowEnd(int terminator, void* self) {
        static_cast<Rows*>(self)->endRow(terminator);
    }

    void error(std::size_t column, std::string message) {
        if (result_.errors.size() < options_.errorLimit)
            result_.errors.push_back({row_, column, std::move(message)});
        else
            ++result_.errorsNotShown;
    }

  private:
    void endRow(int terminator) {
        // The line feed of a CR LF pair ends nothing: the carriage return ended the row.
        if (terminator == CSV_LF && cells_.empty() && lastEndWasCarriageReturn_ &&
            terminatorAt_ == lastEndAt_ + 1) {
            lastEndWasCarriageReturn_ = false;
            return;
        }
        lastEndWasCarriageReturn_ = terminator == CSV_CR;
        lastEndAt_ = terminatorAt_;
        finishRow();
        cells_.clear();
        ++row_;
    }

    void finishRow() {
        if (std::all_of(cells_.begin(), cells_.end(),
                        [](const std::string& c) { return trimSpace(c).empty(); }))
            return;  // a blank row
        if (!firstRowSeen_) {
            firstRowSeen_ = true;
            if (isHeader()) {
                result_.headerRow = true;
                return;
            }
        }
        dataRow();
    }

    // A first row whose score cells hold text and no number is a header row.
    bool isHeader() const {
        bool text = false;
        for (std::size_t i = kTextFields; i < std::min(cells_.size(), kCells); ++i) {
            const std::string_view cell = trimSpace(cells_[i]);
            if (cell.empty()) continue;
            if (readNumber(cell).isNumber) return false;
            text = true;
        }
        return text;
    }

    void dataRow() {
        ++result_.records;
        if (result_.records == report::kMostRecords + 1)
            error(1, "more than 32,767 records: the report cannot count a file this long");
        if (cells_.size() != kCells) {
            const std::size_t column = cells_.size() < kCells ? cells_.size() + 1 : kCells + 1;
            error(column, std::string(cells_.size() < kCells ? "too few" : "too many") +
                              " cells: " + std::to_string(cells_.size()) +
                              ", where a row holds 14 (name, detail 1 to 3, score 0 to 9)");
            return;
        }
        std::array<std::uint8_t, kRecordLength> record{};
        bool good = true;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kTextFields); ++i)
            good = putText(record, i) && good;
        for (int i = 0; i < kScoresPerRecord; ++i) good = putScore(record, i) && good;
        if (good && result_.records <= report::kMostRecords)
            result_.file.insert(result_.file.end(), record.begin(), record.end());
    }

    bool putText(std::array<std::uint8_t, kRecordLength>& record, std::size_t index) {
        const std::size_t column = index + 1;
        const std::string name = cellName(column);
        std::string text;
        if (options_.encoding == Encoding::Cp437) {
            text = cells_[index];
        } else {
            auto converted = codePage_.fromUtf8(cells_[index]);
            if (const auto* why = std::get_if<Unconvertible>(&converted)) {
                if (why->kind == Unconvertible::Kind::NotInCodePage) {
                    const std::string shown =
                        showable(why->codePoint)
                            ? "\"" + why->character + "\" (" + codePointName(why->codePoint) + ")"
                            : codePointName(why->codePoint);
                    error(column, name + ": " + shown + " is not in code page 437");
                } else {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02X", why->byte);
                    error(column, name + ": byte " + hex +
                                      " is not UTF-8 (for a file in code page 437, use "
                                      "--encoding cp437)");
                }
                return false;
            }
            text = std::move(std::get<std::string>(converted));
        }
        // Trailing blanks are what the field is padded with anyway.
        while (!text.empty() && text.back() == ' ') text.pop_back();
        for (const char c : text) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte < 0x20 || byte == 0x7F) {
                error(column, name + ": control character " + codePointName(byte) +
                                  controlName(byte) + " in a text");
                return false;
            }
        }
        const report::ScoreFieldLayout& field = kScoreRecordLayout[index];
        if (text.size() > field.width) {
            if (!options_.truncate) {
                error(column, name + ": " + std::to_string(text.size()) +
                                  " characters, longer than the field's " +
                                  std::to_string(field.width) + " (--truncate cuts it)");
                return false;
            }
            text.resize(field.width);
        }
        text.resize(field.width, ' ');
        std::copy(text.begin(), text.end(), record.begin() + field.offset);
        return true;
    }

    bool putScore(std::array<std::uint8_t, kRecordLength>& record, int i) {
        const std::size_t column = kTextFields + static_cast<std::size_t>(i) + 1;
        const std::string_view cell = trimSpace(cells_[column - 1]);
        const NumberText n = cell.empty() ? NumberText{true, true, true, 0} : readNumber(cell);
        std::string problem;
        if (!n.isNumber)
            problem = " is not a number";
        else if (!n.whole)
            problem = " is not a whole number";
        else if (!n.inRange)
            problem = " is outside -32768 to 32767";
        if (!problem.empty()) {
            error(column, cellName(column) + ": " + quoted(cell) + problem + "; " +
                              std::string(kScoreRule));
            return false;
        }
        report::putScore(record, i, n.value);
        return true;
    }

    const ImportOptions& options_;
    CodePage437& codePage_;
    ImportResult& result_;
    std::vector<std::string> cells_;
    std::size_t row_ = 1;
    bool firstRowSeen_ = false;
    bool lastEndWasCarriageReturn_ = false;
    std::size_t lastEndAt_ = 0;
    std::size_t terminatorAt_ = 0;
};

// libcsv's parser, freed at the end of the scope.
class Parser {
  public:
    explicit Parser(char separator) {
        if (csv_init(&p_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0)
            throw std::bad_alloc();
        csv_set_delim(&p_, static_cast<unsigned char>(separator));
    }
    ~Parser() { csv_free(&p_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    csv_parser* get() { return &p_; }

  private:
    csv_parser p_{};
};

}  // namespace

std::string formatDiagnostic(std::string_view file, const Diagnostic& d) {
    return std::string(file) + ":" + std::to_string(d.row) + ":" + std::to_string(d.column) + ": " +
           d.message;
}

char detectSeparator(std::string_view csv) {
    if (csv.starts_with(kByteOrderMark)) csv.remove_prefix(kByteOrderMark.size());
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

ImportResult importCsv(std::string_view csv, const ImportOptions& options, CodePage437& codePage) {
    ImportResult result;
    std::size_t pos = 0;
    if (options.encoding == Encoding::Utf8 && csv.starts_with(kByteOrderMark))
        pos = kByteOrderMark.size();
    result.separator = options.separator.value_or(detectSeparator(csv));

    Rows rows(options, codePage, result);
    Parser parser(result.separator);
    // Fed up to and including each line end, so a row's end is known by its offset.
    while (pos < csv.size()) {
        std::size_t end = csv.find_first_of("\r\n", pos);
        end = end == std::string_view::npos ? csv.size() : end + 1;
        rows.expectTerminatorAt(end - 1);
        const std::size_t done = csv_parse(parser.get(), csv.data() + pos, end - pos, Rows::onCell,
                                           Rows::onRowEnd, &rows);
        if (done < end - pos) {
            if (csv_error(parser.get()) == CSV_ENOMEM) throw std::bad_alloc();
            const bool quote = csv[pos + done] == '"';
            rows.error(rows.nextColumn(),
                       std::string(quote ? "a quote inside a cell that does not begin with one "
                                           "(quote the cell and double the quote)"
                                         : "text after the closing quote of a cell") +
                           "; the rest of the file is not read");
            return result;
        }
        pos = end;
    }
    rows.expectTerminatorAt(csv.size());
    if (csv_fini(parser.get(), Rows::onCell, Rows::onRowEnd, &rows) != 0) {
        rows.error(rows.nextColumn(),
                   "a quoted cell has no closing quote before the end of the file");
        return result;
    }
    if (result.records == report::kMostRecords)
        result.notes.push_back(
            "32,767 records, the most there can be: the report prints them all and then ends "
            "with \"Illegal function call\"");
    return result;
}

}  // namespace brenk::scores
