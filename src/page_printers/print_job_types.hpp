// The values of a print job that both sides of the print system's interface speak of: the
// print system's client (print_system.hpp) and the page printers, which reach it through the C
// interface of print_system_interface.h (print_jobs.hpp). Only their plain forms cross.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenk::page_printers {

// The name of the report's print jobs and the title of its documents.
inline constexpr std::string_view kJobTitle = "BRENK STUDENT REPORT";

// An option of a job, NAME=VALUE, as `lp -o` takes it.
struct PrintOption {
    std::string name;
    std::string value;
    friend bool operator==(const PrintOption&, const PrintOption&) = default;
};

// Whether a job option names the job's paper: media or PageSize, in any case.
inline bool namesPaper(const PrintOption& option) {
    const auto is = [&option](std::string_view name) {
        return option.name.size() == name.size() &&
               std::equal(name.begin(), name.end(), option.name.begin(), [](char a, char b) {
                   return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
               });
    };
    return is("media") || is("pagesize");
}

// The print server may take nothing (no byte of the document, no answer to a request) for
// base::kOutputTimeout, unless the run sets another, before the exchange counts as failed.
// Cancelling a job waits at most 2 s.

// How a job ended.
struct PrintJobEnd {
    enum class Outcome : std::uint8_t {
        NoJob,      // nothing was written: no job was made
        Queued,     // the server has the whole document
        Failed,     // the server refused the job or the document, or could not be reached
        Cancelled,  // cancel() was called
    };
    Outcome outcome = Outcome::NoJob;
    int jobId = 0;      // the server's job id, 0 when no job was made
    std::string queue;  // the server's queue, as the request id names it: QUEUE, no instance
    // One line for standard error: "request id is QUEUE-ID (1 file(s))" when queued, as the
    // print commands say it; for a failure the queue, the job id if there is one, and what the
    // server said; "" for NoJob.
    std::string line;
};

}  // namespace brenk::page_printers
