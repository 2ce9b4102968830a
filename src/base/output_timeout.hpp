// How long an output may take nothing before it is given up: a printer's file, pipe or command,
// a page printer's print server. A run can set its own (--printer-timeout-ms); this is the one
// it has otherwise.
#pragma once

#include <chrono>

namespace brenk::base {

inline constexpr std::chrono::milliseconds kOutputTimeout{30'000};

}  // namespace brenk::base
