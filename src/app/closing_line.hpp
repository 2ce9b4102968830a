// Where the report went: one line for standard error at the end of a run, shown when standard
// error is a terminal or with --verbose. For each printer port that printed: the pages (with the
// students, after a normal end) and what became of them ("3 pages (51 students) to report.pdf",
// "... appended 4,092,145 bytes to LPT1.PRN (it held 8,184,290 bytes before)", "... to the
// print queue Office: request id is Office-12 (1 file(s))"); for a run that printed nothing,
// that nothing was printed and where it would have gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/linux/host_config.hpp"
#include "host/linux/host_machine.hpp"
#include "runtime/run.hpp"

namespace brenk::app {

std::vector<std::string> closingLines(const RunOutcome& outcome,
                                      const platform::host::HostConfig& config,
                                      const platform::host::HostMachine::Facts& facts);

// A count with its thousands set apart: 4,092,145.
std::string withThousands(std::uint64_t n);

}  // namespace brenk::app
