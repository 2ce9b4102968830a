// A JSON text built by hand: the answers of the server are small objects of texts, numbers and
// lists, so a writer of a few lines does.
#pragma once

#include <string>
#include <string_view>

namespace brenk::web {

// The text as a JSON string, quotes included; bytes that are not UTF-8 are shown as U+FFFD.
std::string jsonString(std::string_view text);

}  // namespace brenk::web
