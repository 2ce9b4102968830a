#include "scores/diagnostics.hpp"

#include <algorithm>
#include <iterator>

namespace brenk::scores {

std::string formatDiagnostic(std::string_view file, const Diagnostic& d) {
    return std::string(file) + ":" + std::to_string(d.row) + ":" + std::to_string(d.column) + ": " +
           (d.severity == Severity::Warning ? "warning: " : "") + d.message;
}

std::string problemCounts(std::size_t errors, std::size_t warnings) {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (warnings == 0) return count(errors, "error", "errors");
    if (errors == 0) return count(warnings, "warning", "warnings");
    return count(errors, "error", "errors") + ", " + count(warnings, "warning", "warnings");
}

void Diagnostics::add(Diagnostic d, Kind kind) {
    Kept& kept = of(kind);
    const bool warning = d.severity == Severity::Warning;
    (warning ? kept.warnings : kept.errors) += 1;
    (warning ? warnings_ : errors_) += 1;
    if (kept.first.size() < limit_) kept.first.push_back(std::move(d));
}

void Diagnostics::dropAll(Kind kind) {
    Kept& kept = of(kind);
    errors_ -= kept.errors;
    warnings_ -= kept.warnings;
    kept = Kept{};
}

std::vector<Diagnostic> Diagnostics::shown() const {
    // Each kind keeps its own first ones in the order of the file, so the first of both
    // together are among them.
    std::vector<Diagnostic> all;
    all.reserve(other_.first.size() + shape_.first.size());
    // std::merge needs both lists sorted and nothing sorts them here, so the problems of one kind
    // must be added by row, then column.
    std::merge(other_.first.begin(), other_.first.end(), shape_.first.begin(), shape_.first.end(),
               std::back_inserter(all), [](const Diagnostic& a, const Diagnostic& b) {
                   return a.row != b.row ? a.row < b.row : a.column < b.column;
               });
    if (all.size() > limit_) all.resize(limit_);
    return all;
}

std::size_t Diagnostics::notShown() const {
    // With a limit of 50, 60 problems of one kind and 5 of the other give 65 - 50 = 15.
    return errors_ + warnings_ - shown().size();
}

}  // namespace brenk::scores
