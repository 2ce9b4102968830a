// The rules of score file names in the user's words: which rule a name broke, for the
// explanation after a run and for a score file named on the command line.
#pragma once

#include <string>
#include <vector>

namespace brenk::app {

// The name as the user sees it: its code page letters in UTF-8, quoted.
std::string quotedName(const std::string& codes);

// The rule of file names the name (its codes) breaks, as one line beginning with the quoted
// name ("\"CLASS2026.DAT\": at most 8 characters before the dot and 3 after"); "" for a name
// that keeps every rule.
std::string brokenNameRule(const std::string& codes);

// "; did you mean A, B or C?" for the names of files the user may have meant; "" for none.
std::string didYouMean(const std::vector<std::string>& names);

}  // namespace brenk::app
