// What the tool writes: files replaced whole (through base::FileReplacement) and standard
// output, every write checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/file_kinds.hpp"
#include "base/replace_file.hpp"

namespace brenk::scores {

// What a command writes to a named file: its kind, for the one rule of which existing files
// an output may replace (base/file_kinds.hpp), and its words in a refusal.
struct Written {
    base::OutputKind kind;
    std::string words;      // "the CSV"
    std::string extension;  // the extension of the other name suggested, ".csv"
};

// The failure of a replacement in one line, with what the user can do about it: for an
// existing file of the command's own kind (an earlier CSV of export), --force; for one of
// another kind (a class's marks where a CSV would go), what it looks like and another name to
// use first (--force replaces it all the same); where `standardOutputHint`, "-" for a target
// that is no regular file.
std::string replaceFailure(const base::FileReplacement& file, const Written& written,
                           bool standardOutputHint = false);

// Writes the bytes into a replacement opened before and commits it; "" or the failure.
std::string finishFile(base::FileReplacement& file, std::string_view bytes, const Written& written);

// Writes to standard output; "" or the failure ("cannot write the standard output: reason").
std::string writeStandardOutput(std::string_view text);

// Why the output OUT may not be written: it is the file the input IN is read from (writing it
// would destroy what is read). None when it is another file or does not exist yet. "-" is
// standard output for OUT, standard input for IN.
std::optional<std::string> outputIsInput(const std::string& out, const std::string& in);

}  // namespace brenk::scores
