// How the tool writes numbers and a record's name for a person.
#pragma once

#include <cstdint>
#include <string>

#include "report/score_record.hpp"

namespace brenk::scores {

// "2,621,400"
std::string grouped(std::uint64_t n);

// "1 byte", "2,400 bytes"
std::string plural(std::uint64_t n, std::string_view one, std::string_view many);

// A record's name: UTF-8, trailing blanks and NUL bytes gone, control bytes shown as "?" so
// that none reaches the terminal.
std::string shownName(report::RecordBytes record);

}  // namespace brenk::scores
