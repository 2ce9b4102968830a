// The page printers (pdf:, text: and cups ports) as the Linux host sees them: a module of their
// own, brenk-page-printers.so, loaded when the command line names one. The renderer, cairo,
// fontconfig, libpaper and libcups are in the module, so a run that prints raw bytes to a file
// or a command starts without loading any of them.
//
// Everything that crosses between the program and the module is declared here: plain structs
// and classes with virtual functions only, so the module needs no symbol of the program. No
// exception crosses: a failure comes back as a value.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/paper.hpp"
#include "pages/pdf_writer.hpp"  // the document date only
#include "platform/linux/host_config.hpp"

namespace brenk::platform::host {

// The set-up the module checks at start-up.
struct PagePrintersSetup {
    std::array<PrinterSpec, 3> ports;           // LPT1..LPT3; only the page printers are used
    std::optional<pages::Paper> paper;          // none: the host's paper setting
    std::vector<PrintOption> printOptions;      // for the print system's jobs
    std::chrono::milliseconds timeout{30'000};  // one exchange with the print server
    std::string creator;                        // the PDF documents' creator: the program
};

// The date a document is stamped with (pages::DocumentDate): the machine's clock when the
// document is begun.
using PageDate = pages::DocumentDate;

// The document of one port, begun at its first byte.
class PageDocument {
  public:
    virtual ~PageDocument() = default;
    // Lays the printer bytes out; 0, or the errno of the first failure of the document's sink.
    virtual int feed(std::span<const std::uint8_t> bytes) = 0;
    // Completes the document with the sheets printed so far; 0 or the first failure. For a print
    // job, `cancel` (a run ended by a signal) cuts the document off and cancels the job instead.
    virtual int finish(bool cancel) = 0;
    // After finish: one line about the print job ("request id is QUEUE-ID (1 file(s))" when
    // queued, else what went wrong), and whether it was queued. "" for a file.
    virtual std::string jobLine() const = 0;
    virtual bool jobQueued() const = 0;
    // A failure that feed or finish returned, in the host's terms: "PATH: reason", or what the
    // print server said.
    virtual std::string failure(int error) const = 0;
};

class PagePrinters {
  public:
    virtual ~PagePrinters() = default;
    // The document of port `port` (0..2), or none for a port that is no page printer.
    virtual std::unique_ptr<PageDocument> open(int port, const PageDate& date) = 0;
};

// The module's one entry point, looked up by name: the page printers of `setup` checked (each
// file destination can take its file, the font of the PDF forms is there, each print queue is
// found and takes PDF documents), or null with one line in *problem ("printer LPT1: ...").
extern "C" {
using MakePagePrinters = PagePrinters* (*)(const PagePrintersSetup* setup, std::string* problem);
}
inline constexpr const char* kMakePagePrinters = "brenk_make_page_printers";
inline constexpr const char* kPagePrintersModule = "brenk-page-printers.so";

// Loads the module from `modulePath` (see pagePrintersModulePath) and makes the page printers of
// `setup`; null with one line in `problem` when the module cannot be loaded or a check fails.
std::unique_ptr<PagePrinters> loadPagePrinters(const std::string& modulePath,
                                               const PagePrintersSetup& setup,
                                               std::string& problem);

// Where the module is: beside the running program (the build tree), else in the installed
// program's library folder (LIBDIR/brenk-report/modules); "" when the running program's
// folder is unknown.
std::string pagePrintersModulePath();

}  // namespace brenk::platform::host
