// The screen dump: the final display as text, for scripts and tests. 25 lines of exactly
// `width` characters (the cells' codes through the code page 437 table, code 0 as a blank),
// then "cursor ROW COL shown|hidden" with the row and column counted from 1.
#pragma once

#include <filesystem>
#include <string>

#include "host/linux/disk/run_inputs.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {

std::string screenDumpText(const VideoMemory& video);

// Writes the dump to `path`, replacing it whole (base/replace_file.hpp: a FIFO or device is
// written in place), unless it is one of the run's `inputs`. Returns "" or a one-line failure
// message.
std::string writeScreenDump(const VideoMemory& video, const std::filesystem::path& path,
                            const RunInputs* inputs = nullptr);

}  // namespace brenk::platform::host
