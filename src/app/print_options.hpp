// An option of a print job of the host's print system, as the command line gives it
// (`--printer-option NAME=VALUE`, as `lp -o` takes it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/linux/host_config.hpp"

namespace brenk::app {

using platform::host::PrintOption;

// An option as typed, checked: a name of letters, digits, '-', '_' and '.' that starts with a
// letter, then '=', then a value of at least one byte with no control character. The value is
// passed on as it is (a list "a,b" or a collection "{...}" is read by the server's rules).
struct ParsedPrintOption {
    std::optional<PrintOption> option;
    std::string error;  // one line when the text is not an option
};
ParsedPrintOption parsePrintOption(std::string_view text);

}  // namespace brenk::app
