// After a run, what it did explained in the host's terms, for standard error: the host path and
// the system's reason behind a disk or printer error, the file-name rule a refused name broke,
// an empty name, the drive letters that are mapped, a score file that did not exist and was
// made empty, and a score file that is a spreadsheet saved as text (with the import to type). The
// messages on the display stay as they are; these lines only add to them.
#pragma once

#include <string>
#include <vector>

#include "host/linux/host_machine.hpp"
#include "runtime/run.hpp"

namespace brenk::app {

std::vector<std::string> explainRun(const RunOutcome& outcome,
                                    const platform::host::HostMachine::Facts& facts);

}  // namespace brenk::app
