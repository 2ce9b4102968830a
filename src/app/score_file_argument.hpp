// A score file named on the command line (brenk-report SCORES.DAT). It is checked before the
// title screen as the prompt would take it, by the same rules: the line cut into its item as a
// typed line is, the rules of file names, the drive letters of the configuration and the disk's
// own lookup. It must be a file that exists, can be read, is not a printer's file and is no
// spreadsheet saved as text (the refusal says how to make a score file of one); then the
// run is the run of that name typed at the prompt and Enter pressed, the keys going to the line
// editor before any key of the key source, and the run reads the file that was checked, kept
// open since. The check makes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/linux/host_config.hpp"
#include "platform/services.hpp"

namespace brenk::app {

struct ScoreFileArgument {
    std::vector<platform::KeyCode> keys;  // the name's keys and Enter, when it can be used
    std::string refusal;                  // else one line: the path (or name) and the reason
    // The file checked, kept open for the run to read (HostConfig::checkedScoreFile).
    std::optional<platform::host::CheckedScoreFile> checked;
};

ScoreFileArgument checkScoreFileArgument(const std::string& argument,
                                         const platform::host::HostConfig& config);

}  // namespace brenk::app
