// Print jobs of the host's print system as the page printers reach them: through a module of
// their own, brenk-print-system.so beside the page printers' module, loaded only when a cups
// printer is named. libcups brings some thirty libraries (TLS, Kerberos, service discovery)
// that take 3 to 4 ms to load, more than the whole of a short report's PDF, so a pdf: or text:
// printer does without them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "page_printers/print_system.hpp"  // the job's end and the options, as types only

namespace brenk::page_printers {

// One job of one PDF document, as PrintJob describes it.
class PrintJobStream {
  public:
    virtual ~PrintJobStream() = default;
    virtual int write(std::span<const std::uint8_t> bytes) = 0;
    virtual PrintJobEnd finish() = 0;
    virtual PrintJobEnd cancel() = 0;
    // The first failure as one line, "" while there is none.
    virtual std::string failure() const = 0;
};

// A paper's size in points.
struct PaperPoints {
    double widthPt = 0;
    double heightPt = 0;
};

struct PrintJobRequest {
    std::optional<std::string> queue;  // none: the user's default destination
    std::vector<PrintOption> options;
    std::chrono::milliseconds timeout = kPrintServerTimeout;
    // The paper the user chose for the sheets: the job's media, unless an option names one.
    std::optional<PaperPoints> paper;
};

inline constexpr const char* kPrintSystemModule = "brenk-print-system.so";
// The module's entry point: the start-up check of the destination (findPrintDestination) and a
// job for it, or nullptr with the check's line in `problem`. No exception leaves it.
inline constexpr const char* kOpenPrintJob = "brenk_open_print_job";
using OpenPrintJob = PrintJobStream* (*)(const PrintJobRequest* request, std::string* problem);

// Loads the module from the folder this code was loaded from (once; it stays mapped) and opens
// a job. On failure returns nullptr with one line in `problem`.
std::unique_ptr<PrintJobStream> openPrintJob(const PrintJobRequest& request, std::string& problem);

}  // namespace brenk::page_printers
