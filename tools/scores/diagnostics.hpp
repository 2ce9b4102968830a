// Problems of an input, each at a row and a column, as errors and warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenk::scores {

enum class Severity : std::uint8_t { Error, Warning };

// One problem at a row (counted from 1 at the top of the file, as a spreadsheet numbers rows)
// and a column (the cell, counted from 1).
struct Diagnostic {
    std::size_t row = 0;
    std::size_t column = 0;
    std::string message;
    Severity severity = Severity::Error;
};

// "FILE:ROW:COLUMN: message", or "FILE:ROW:COLUMN: warning: message".
std::string formatDiagnostic(std::string_view file, const Diagnostic& d);

// "1 error", "2 errors, 5 warnings", "3 warnings": the kinds there are.
std::string problemCounts(std::size_t errors, std::size_t warnings);

// The problems of one input: every one counted, the first ones (in the order of the file) kept
// to be shown. Problems of one kind may be taken back (a shape error that turns out to repeat
// on every row is said once for the file instead).
class Diagnostics {
  public:
    enum class Kind : std::uint8_t { Other, Shape };

    explicit Diagnostics(std::size_t shownLimit = 50) : limit_(shownLimit) {}

    void add(Diagnostic d, Kind kind = Kind::Other);
    // Forgets every problem of the kind.
    void dropAll(Kind kind);

    std::size_t errors() const { return errors_; }
    std::size_t warnings() const { return warnings_; }
    // The problems shown, in the order of the file (by row, then column).
    std::vector<Diagnostic> shown() const;
    std::size_t notShown() const;

  private:
    struct Kept {
        std::vector<Diagnostic> first;  // at most limit_
        std::size_t errors = 0;
        std::size_t warnings = 0;
    };
    Kept& of(Kind kind) { return kind == Kind::Shape ? shape_ : other_; }

    std::size_t limit_;
    Kept other_;
    Kept shape_;
    std::size_t errors_ = 0;
    std::size_t warnings_ = 0;
};

}  // namespace brenk::scores
