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

// The title of the report's documents, and the name of a print job that nothing else names.
inline constexpr std::string_view kJobTitle = "BRENK STUDENT REPORT";

// An option of a job, NAME=VALUE, as `lp -o` takes it.
struct PrintOption {
    std::string name;
    std::string value;
    friend bool operator==(const PrintOption&, const PrintOption&) = default;
};

// Whether two option names are one option to the print system: equal in any case.
inline bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&lower](char x, char y) { return lower(x) == lower(y); });
}

// Whether a job option names the job's paper: media or PageSize, in any case.
inline bool namesPaper(const PrintOption& option) {
    return sameName(option.name, "media") || sameName(option.name, "PageSize");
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
