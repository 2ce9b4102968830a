// What the tool writes: files replaced whole (through base::FileReplacement) and standard
// output, every write checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/replace_file.hpp"

namespace brenk::scores {

// The failure of a replacement in one line, with what the user can do about it: --force for
// an existing file, and, where `standardOutputHint`, "-" for a target that is no regular file.
std::string replaceFailure(const base::FileReplacement& file, bool standardOutputHint = false);

// Writes the bytes into a replacement opened before and commits it; "" or the failure.
std::string finishFile(base::FileReplacement& file, std::string_view bytes);

// Writes to standard output; "" or the failure ("cannot write the standard output: reason").
std::string writeStandardOutput(std::string_view text);

// Why the output OUT may not be written: it is the file the input IN is read from (writing it
// would destroy what is read). None when it is another file or does not exist yet. "-" is
// standard output for OUT, standard input for IN.
std::optional<std::string> outputIsInput(const std::string& out, const std::string& in);

}  // namespace brenk::scores
