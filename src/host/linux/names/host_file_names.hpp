// How the names of disk files are spelled on the host. An FCB's 8.3 name becomes one plain file
// name, "NAME.EXT" (trailing blanks dropped, no dot when the extension is blank), whose codes
// 128 to 255 are written as the UTF-8 of their code page 437 glyphs (NOTÉ.DAT, not the code
// page's raw byte for É). A directory entry stands for the codes of its characters where it is
// UTF-8 the code page has, else for its bytes as they are (a name an older program made of the
// raw codes). Two names are one name in another case when their codes are the same but for the
// case of their letters: a to z, and the code page's own pairs such as é and É.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.hpp"

namespace brenk::platform::host {

// The codes of an FCB's 8-character name and 3-character extension: trailing blanks dropped,
// "NAME.EXT", or "NAME" when the extension is blank. None when the host cannot take
// it as one plain file name in the drive's directory (empty, ".", "..", a "/", a control byte).
std::optional<std::string> hostFileName(const Fcb& fcb);

// The UTF-8 spelling of a name's codes, each code 128 to 255 as the character of its glyph: how a
// name is spelled on this host.
std::string utf8Spelling(std::string_view codes);

// The codes a directory entry's name stands for.
std::string nameCodes(std::string_view entry);

// Whether two names' codes are the same but for the case of their letters.
bool sameCodesIgnoringCase(std::string_view a, std::string_view b);

}  // namespace brenk::platform::host
