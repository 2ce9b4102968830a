#include "scores/words.hpp"

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"

namespace brenk::scores {

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so earlier insertions do not shift later positions: 2621400 gets
    // commas at 4, then 1.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return grouped(n) + " " + std::string(n == 1 ? one : many);
}

std::string shownName(report::RecordBytes record) {
    const auto bytes = report::fieldBytes(record, report::ScoreField::Name);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    for (char& c : text) {
        if (base::isControlByte(c)) c = '?';
    }
    return base::cp437ToUtf8(text);
}

}  // namespace brenk::scores
