// Print jobs of the host's print system as the page printers reach them: through a module of
// their own, brenk-print-system.so beside the page printers' module, loaded only when a cups
// printer is named, and its C interface (print_system_interface.h). libcups brings some thirty
// libraries (TLS, Kerberos, service discovery) that take 3 to 4 ms to load, more than the whole
// of a short report's PDF, so a pdf: or text: printer does without them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_timeout.hpp"
#include "print_system/print_job_types.hpp"
#include "print_system/print_system_interface.h"

namespace brenk::page_printers {

// One job of the module, as print_system.hpp's PrintJob describes it: begin() at the document's
// first byte, write() its bytes, finish() or cancel() at the end.
class PrintJobStream {
  public:
    PrintJobStream(const brenk_print_system_table& module, brenk_print_job* job)
        : module_(module), job_(job) {}
    ~PrintJobStream();
    PrintJobStream(const PrintJobStream&) = delete;
    PrintJobStream& operator=(const PrintJobStream&) = delete;

    // name: what the job and its document are named, "" for the report's title.
    int begin(std::string_view name);
    int write(std::span<const std::uint8_t> bytes);
    int check();
    PrintJobEnd finish();
    PrintJobEnd cancel();
    // The first failure as one line, "" while there is none.
    std::string failure() const;

  private:
    PrintJobEnd end(int outcome);

    const brenk_print_system_table& module_;
    brenk_print_job* job_;
};

// A paper's size in points.
struct PaperPoints {
    double widthPt = 0;
    double heightPt = 0;
};

struct PrintJobRequest {
    std::optional<std::string> queue;  // none: the user's default destination
    std::vector<PrintOption> options;
    std::chrono::milliseconds timeout = base::kOutputTimeout;
    // The paper the user chose for the sheets: the job's media, unless an option names one.
    std::optional<PaperPoints> paper;
    brenk_wait wait{-1, nullptr, nullptr, nullptr, nullptr};  // the run's signals
};

inline constexpr const char* kPrintSystemModule = "brenk-print-system.so";

// Where the module is: beside the code that loads it (the page printers' module); "" when that
// folder is unknown.
std::string printSystemModulePath();

// Loads the module from `modulePath` (once; it stays mapped), checks that it is of this
// interface's version, and opens a job: the start-up check of its destination. On failure
// returns nullptr with one line in `problem`.
std::unique_ptr<PrintJobStream> openPrintJob(const std::string& modulePath,
                                             const PrintJobRequest& request, std::string& problem);

}  // namespace brenk::page_printers
