// Texts from outside (a path as typed, a file's name on the disk) as a line on standard error
// shows them: never a line more, never broken UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace brenk::base {

// The text with every control character (a newline, a tab, byte 127, the C1 controls) and
// every byte that is not well-formed UTF-8 written as an escape: "\n", "\t", "\x7f", "\xef".
std::string escapedText(std::string_view text);

// A path as a message names it: as it is, or in double quotes with escapes (see escapedText)
// when it holds a control character, a byte that is not UTF-8, or a double quote.
std::string shownPath(std::string_view path);

}  // namespace brenk::base
