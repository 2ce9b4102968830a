// One sheet of paper as the line printer left it: lines of cells, each cell holding the
// character codes struck into it. A blank (code 32, or 255, the no-break space) puts no ink on
// the paper and is not kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/control_bytes.hpp"

namespace brenk::pages {

class Sheet {
  public:
    // The widest line kept: wider than any printer carriage. Codes struck further right are
    // dropped.
    static constexpr int kMaxColumns = 256;
    // The most overstrikes a sheet keeps; any beyond are dropped, so a stream that strikes
    // one cell again and again cannot make a sheet grow without bound.
    static constexpr std::size_t kMaxOverstrikes = 1 << 16;

    struct Overstrike {
        int line;
        int column;
        std::uint8_t code;
        bool operator==(const Overstrike&) const = default;
    };

    explicit Sheet(int lines);

    int lineCount() const { return static_cast<int>(lines_.size()); }
    // One byte a column: the first code struck into the cell, 0 where nothing is printed.
    // It ends after the last printed cell of the line (an empty line is empty).
    std::span<const std::uint8_t> line(int index) const { return lines_[index]; }
    // Further, different codes struck into cells that already held one, in the order printed.
    std::span<const Overstrike> overstrikes() const { return overstrikes_; }
    // Whether anything at all is printed on the sheet.
    bool hasInk() const { return hasInk_; }

    // Strikes codes into the cells from `column` on, one a cell. A blank, or a cell outside
    // the sheet, changes nothing.
    void strike(int line, int column, std::span<const std::uint8_t> codes);
    // Empties the sheet for the next one; the memory is kept.
    void clear();

    static constexpr bool isBlank(std::uint8_t code) {
        return code == base::kNul || code == base::kBlank || code == base::kNoBreakSpace;
    }

  private:
    void overstrike(int line, int column, std::uint8_t code);

    std::vector<std::vector<std::uint8_t>> lines_;
    std::vector<Overstrike> overstrikes_;
    std::unordered_set<std::uint64_t> struckTwice_;  // line, column and code of each overstrike
    bool hasInk_ = false;
};

// The page number a sheet's label shows: "Page 3".
std::string pageNumberText(int page);

// Takes each finished sheet; returns 0, or an errno value when it could not (ENOSPC for a full
// disk).
class SheetConsumer {
  public:
    virtual ~SheetConsumer() = default;
    virtual int sheet(const Sheet& sheet) = 0;
};

// A consumer that makes a document of the sheets: finish() completes it once the last sheet
// has been given. begin() shows the sheet in progress, which holds text, so that it will come:
// its lines above `line` (the print position's) are final, as the stream never goes back up a
// sheet that holds text. A writer may write what is certain of its document then (a PDF's
// header, a text sheet's final lines), so that a sink that takes nothing shows early.
class SheetWriter : public SheetConsumer {
  public:
    virtual int begin(const Sheet& inProgress, int line) {
        (void)inProgress;
        (void)line;
        return 0;
    }
    virtual int finish() = 0;
};

}  // namespace brenk::pages
