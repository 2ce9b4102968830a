// The files the tool reads: a named file, or standard input for "-".
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_contents.hpp"

namespace brenk::scores {

struct Input {
    std::vector<std::uint8_t> bytes;
    // The file's length; for a stream that reached the limit, the bytes read (see `cut`).
    std::uint64_t size = 0;
    bool cut = false;  // a stream longer than the limit: only its first bytes were read
    struct stat status {};
};

// "(standard input)" for "-", else the path.
std::string shownPath(const std::string& path);

// All of a file: more than `limit` bytes is an error ("larger than ... bytes; not read").
// Returns an error line on failure.
std::optional<std::string> readWhole(const std::string& path, std::size_t limit, Input& input);

// The start of a score file as the report reads it: a named file must be a regular file (the
// report opens no other kind), and of it at most `limit` bytes are kept and one more read;
// `size` is its length. Standard input may be any stream: no more than `limit` + 1 bytes of it
// are read, and `cut` says whether it held more than `limit`.
std::optional<std::string> readScoreFile(const std::string& path, std::size_t limit, Input& input);

// The line that refuses the spreadsheet `path` ("-" for standard input) as a score file, with
// the import that makes one of it beside it.
std::string spreadsheetRefusalFor(base::Contents contents, const std::string& path);

}  // namespace brenk::scores
