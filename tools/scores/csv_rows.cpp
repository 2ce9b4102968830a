#include "scores/csv_rows.hpp"

#include <csv.h>

#include <algorithm>
#include <new>

namespace brenk::scores {

namespace {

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

// The parser's callbacks: cells gathered into rows, rows numbered.
class Rows {
  public:
    explicit Rows(const RowHandler* onRow) : onRow_(onRow) {}

    CsvPlace place() const { return {row_, cells_.size() + 1}; }
    // Whether the row read so far is past the bounds of a row (see csv_rows.hpp).
    bool rowTooLong() const { return cells_.size() > kMostCells || rowBytes_ > kMostRowBytes; }
    bool cellTooLong() const { return cellTooLong_; }
    // The place of the cell past the bounds.
    CsvPlace pastTheBounds() const { return {row_, std::min(cells_.size() + 1, kMostCells + 1)}; }
    void expectTerminatorAt(std::size_t offset) { terminatorAt_ = offset; }
    // The handler wants no more rows.
    bool stopped() const { return stopped_; }

    static void onCell(void* data, std::size_t size, void* self) {
        auto& rows = *static_cast<Rows*>(self);
        if (size > kMostCellBytes) rows.cellTooLong_ = true;
        if (rows.cellTooLong_) return;  // the reading stops when the parser returns
        rows.rowBytes_ += size;
        if (rows.rowTooLong()) return;  // the reading stops when the parser returns
        rows.cells_.emplace_back(static_cast<const char*>(data), size);
    }
    static void onRowEnd(int terminator, void* self) {
        static_cast<Rows*>(self)->endRow(terminator);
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
        if (rowTooLong() || cellTooLong_ || stopped_)
            return;  // the reading stops when the parser returns
        if (onRow_) stopped_ = !(*onRow_)(row_, cells_);
        cells_.clear();
        rowBytes_ = 0;
        ++row_;
    }

    const RowHandler* onRow_;
    std::vector<std::string> cells_;
    std::size_t row_ = 1;
    bool lastEndWasCarriageReturn_ = false;
    std::size_t lastEndAt_ = 0;
    std::size_t terminatorAt_ = 0;
    std::size_t rowBytes_ = 0;
    bool cellTooLong_ = false;
    bool stopped_ = false;
};

std::string boundsMessage(const std::string& what) {
    return what +
           " (a row holds at most 1,024 cells and 1 MiB, a cell at most 64 KiB); the rest "
           "of the file is not read";
}

// Feeds the text to the parser up to and including each line end, so that a row's end is known
// by its offset; `whole`: the end of the text ends the last row too (not so for the text before
// a byte whose place is asked for).
std::optional<CsvFault> feed(std::string_view text, char separator, Rows& rows, bool whole) {
    Parser parser(separator);
    std::size_t pos = 0;
    const std::size_t end = text.size();
    // Fed in pieces of at most 64 KiB, so that a cell or a row past its bounds is found before
    // the parser holds much more of it.
    constexpr std::size_t kPiece = 64u << 10;
    while (pos < end) {
        // A plain scan: find_first_of looks each byte up in the set with a call of its own.
        const std::size_t limit = std::min(end, pos + kPiece);
        const auto lineBreak = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(pos),
                                            text.begin() + static_cast<std::ptrdiff_t>(limit),
                                            [](char c) { return c == '\r' || c == '\n'; });
        std::size_t lineEnd = static_cast<std::size_t>(lineBreak - text.begin());
        lineEnd = lineEnd == limit ? limit : lineEnd + 1;
        rows.expectTerminatorAt(lineEnd - 1);
        const std::size_t done = csv_parse(parser.get(), text.data() + pos, lineEnd - pos,
                                           Rows::onCell, Rows::onRowEnd, &rows);
        if (rows.cellTooLong() || parser.get()->entry_pos > kMostCellBytes)
            return CsvFault{rows.place(), boundsMessage("a cell longer than 64 KiB")};
        if (rows.rowTooLong())
            return CsvFault{
                rows.pastTheBounds(),
                boundsMessage(rows.place().column > kMostCells ? "more than 1,024 cells in a row"
                                                               : "more than 1 MiB in a row")};
        if (done < lineEnd - pos) {
            if (csv_error(parser.get()) == CSV_ENOMEM) throw std::bad_alloc();
            const bool quote = text[pos + done] == '"';
            return CsvFault{rows.place(),
                            std::string(quote ? "a quote inside a cell that does not begin with "
                                                "one (quote the cell and double the quote)"
                                              : "text after the closing quote of a cell") +
                                "; the rest of the file is not read"};
        }
        if (rows.stopped()) return std::nullopt;
        pos = lineEnd;
    }
    if (!whole) return std::nullopt;
    rows.expectTerminatorAt(text.size());
    if (csv_fini(parser.get(), Rows::onCell, Rows::onRowEnd, &rows) != 0)
        return CsvFault{rows.place(),
                        "a quoted cell has no closing quote before the end of the file"};
    return std::nullopt;
}

}  // namespace

std::optional<CsvFault> readCsvRows(std::string_view text, char separator,
                                    const RowHandler& onRow) {
    Rows rows(&onRow);
    return feed(text, separator, rows, true);
}

CsvPlace csvPlaceOf(std::string_view text, std::size_t offset, char separator) {
    Rows rows(nullptr);
    if (const std::optional<CsvFault> fault =
            feed(text.substr(0, std::min(offset, text.size())), separator, rows, false))
        return fault->place;
    return rows.place();
}

}  // namespace brenk::scores
