// The commands of brenk-scores, each run from its command line; each returns the exit status.
#pragma once

#include <string>

#include "scores/command_line.hpp"

namespace brenk::scores {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;  // a bad command line, or text that could not be written

// One line on standard error: a newline, another control character or a byte that is not
// UTF-8 in it (a path's, a name's) is written as an escape, so a message stays one line.
void sayLine(const std::string& line);

// "brenk-scores: MESSAGE" on standard error, as sayLine writes it; returns kFailed.
int fail(const std::string& message);

int importCommand(const CommandLine& line);
int exportCommand(const CommandLine& line);
int checkCommand(const CommandLine& line);
int summaryCommand(const CommandLine& line);

}  // namespace brenk::scores
