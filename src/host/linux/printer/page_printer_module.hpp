// The page printers (pdf:, text: and cups ports) as the Linux host sees them: a module of their
// own, brenk-page-printers.so, loaded when the configuration names one. The renderer, cairo,
// fontconfig, libpaper and libcups are in the module, so a run that prints raw bytes to a file
// or a command starts without loading any of them.
//
// What passes between the program and the module is the C interface of
// page_printers/module_interface.h; the classes here hold its objects for the host.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/output_timeout.hpp"
#include "host/linux/host_config.hpp"
#include "page_printers/module_interface.h"

namespace brenk::platform::host {

// The host's signals as the page printers' waits see them, kept as long as the page printers:
// readable when a signal has come (-1 for none), whether the run ends at once, and the break
// key's count; a print job's wait for its server gives up at once when the run ends or the
// break key is pressed. `waiting` draws the display before a wait.
struct PageWaits {
    int wakeFd = -1;
    std::function<bool()> ending;
    std::function<unsigned long()> breaks;
    std::function<void()> waiting;
};

// The date a document is stamped with: the machine's clock when the document is begun.
using PageDate = brenk_page_date;

// The document of one port, begun at its first byte.
class PageDocument {
  public:
    PageDocument(const brenk_page_printers_table& module, brenk_page_document* document)
        : module_(module), document_(document) {}
    ~PageDocument();
    PageDocument(const PageDocument&) = delete;
    PageDocument& operator=(const PageDocument&) = delete;

    // Lays the printer bytes out; 0, or the errno of the first failure of the document's sink.
    int feed(std::span<const std::uint8_t> bytes);
    // The host's output is due: what is certain of the document is made ready to be written (a
    // PDF's header once a sheet holds text, a text sheet's final lines), and a print job's
    // refusal is known now. 0 or the first failure.
    int flush();
    // A file port's bytes made so far (none for a print job): as many as fit copied into
    // `into` and let go; how many were copied. outputWaiting(): whether any are left.
    std::size_t takeOutput(std::span<std::uint8_t> into);
    bool outputWaiting() const;
    // Completes the document with the sheets printed so far; 0 or the first failure. For a print
    // job, `cancel` (a run ended by a signal) cuts the document off and cancels the job instead.
    int finish(bool cancel);
    // After finish: one line about the print job ("request id is QUEUE-ID (1 file(s))" when
    // queued, else what went wrong), and whether it was queued. "" for a file.
    std::string jobLine() const;
    bool jobQueued() const;
    // After finish: the print server's id of the job (0 for none) and its queue, as the request
    // id names it (QUEUE, without an instance); 0 and "" for a file.
    int jobId() const;
    std::string jobQueue() const;
    // The sheets the document holds so far.
    int sheets() const;
    // A failure that feed or finish returned, in the host's terms: "PATH: reason", or what the
    // print server said.
    std::string failure(int error) const;

  private:
    const brenk_page_printers_table& module_;
    brenk_page_document* document_;
};

class PagePrinters {
  public:
    // waits: what the module's wait callbacks ask, kept as long as the printers.
    PagePrinters(const brenk_page_printers_table& module, brenk_page_printers* printers,
                 std::unique_ptr<PageWaits> waits)
        : module_(module), printers_(printers), waits_(std::move(waits)) {}
    // Every document of these printers is gone before them.
    ~PagePrinters();
    PagePrinters(const PagePrinters&) = delete;
    PagePrinters& operator=(const PagePrinters&) = delete;

    // The document of port `port` (0..2), or none for a port that is no page printer. jobName
    // (UTF-8, "" for the report's title) names a print job for what it holds.
    std::unique_ptr<PageDocument> open(int port, const PageDate& date,
                                       const std::string& jobName = "");

  private:
    const brenk_page_printers_table& module_;
    brenk_page_printers* printers_;
    std::unique_ptr<PageWaits> waits_;
};

inline constexpr const char* kPagePrintersModule = "brenk-page-printers.so";

// Loads the module from `modulePath` (see pagePrintersModulePath), checks that it is of this
// program's interface version, and makes the page printers of the host's configuration (its
// printers, paper, page size, print options, printer time-out, documents' creator and page
// label) with the host's `waits`; null with one line in `problem` when the module cannot be
// loaded, is of another version, or a check fails.
std::unique_ptr<PagePrinters> loadPagePrinters(const std::string& modulePath,
                                               const HostConfig& config, PageWaits waits,
                                               std::string& problem);

// Where the module is: beside the running program (the build tree), else in the installed
// program's library folder (LIBDIR/brenk-report/modules); "" when the running program's
// folder is unknown.
std::string pagePrintersModulePath();

}  // namespace brenk::platform::host
