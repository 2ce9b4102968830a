// The files a user may have meant when a typed name did not exist: the plain, not empty files
// of the directory whose names are at most two changes from it (a letter replaced, put in, left
// out, or two swapped), counted on the names' codes with the case of their letters ignored, as
// a name is looked up; and the directory's files that hold whole records by their size and
// their contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenk::platform::host {

// How many one-code changes (a code replaced, put in, left out, or two swapped) turn one
// text's codes into the other's, the case of letters ignored.
std::size_t nameDistance(std::string_view a, std::string_view b);

// The host names of such files in the directory `dirfd`, the closest first, at most three;
// `spelled`, the host name of the typed name, is not among them.
std::vector<std::string> similarNames(int dirfd, const std::string& spelled);

// The host names of the plain files in the directory `dirfd` that hold one or more whole
// records of `recordBytes` bytes and nothing else, and whose first bytes are records, not text
// (base::guessContents), sorted.
std::vector<std::string> filesOfWholeRecords(int dirfd, std::uint64_t recordBytes);

}  // namespace brenk::platform::host
