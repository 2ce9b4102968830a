// What the command line names as a printer port (--printer, --lpt2, --lpt3), read by one parser,
// and the checks made of the ports at start-up, before anything is shown or made.
//
//   none                 no port
//   |COMMAND             a pipe into COMMAND run by /bin/sh
//   cups, cups:QUEUE     a print job of the host's print system
//   pdf:PATH, text:PATH  the sheets as a PDF file, or as text appended to a file
//   pdf:-, text:-        the same to standard output
//   file:PATH            the raw bytes appended to PATH, whatever its name (file:- is a file
//                        named "-")
//   -                    the raw bytes to standard output
//   PATH                 the raw bytes appended to PATH
//
// The words none and cups and the prefixes are taken in any case.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "host/linux/host_config.hpp"

namespace brenk::app {

using platform::host::HostConfig;
using platform::host::PrinterSpec;

// The port a destination names, or why it names none (one line, without the option's name).
std::variant<PrinterSpec, std::string> parsePrinterSpec(std::string_view text);

// The checks of the configuration's ports that need the host but make nothing: a raw port whose
// path looks like a PDF (a name ending in .pdf, or an existing file that begins with "%PDF-")
// unless given as file:PATH; a port on standard output while standard output is the terminal
// the display is drawn on, or while another port or the terminal bell writes there. "" when
// every port can be used, else one line naming the port and the reason.
std::string checkPrinterPorts(const HostConfig& config);

}  // namespace brenk::app
