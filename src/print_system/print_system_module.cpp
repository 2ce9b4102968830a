// The print system's module, brenk-print-system.so: print jobs through libcups, offered to the
// page printers through the C interface of print_system_interface.h, whose functions let no
// exception out.
#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/output_timeout.hpp"
#include "module_types/interface_text.hpp"
#include "print_system/print_system.hpp"
#include "print_system/print_system_interface.h"

namespace brenk::page_printers {

namespace {

// The run's signals as the page printers handed them over, in this module's terms.
RunSignals signalsOf(const brenk_wait& wait) {
    RunSignals signals;
    signals.wakeFd = wait.wake_fd;
    if (wait.ending != nullptr) {
        signals.ending = [ending = wait.ending, context = wait.context] {
            return ending(context) != 0;
        };
    }
    if (wait.breaks != nullptr)
        signals.breaks = [breaks = wait.breaks, context = wait.context] { return breaks(context); };
    if (wait.waiting != nullptr)
        signals.waiting = [waiting = wait.waiting, context = wait.context] { waiting(context); };
    return signals;
}

// A job and how it ended, behind the interface's address.
struct Job {
    Job(PrintDestination destination, std::chrono::milliseconds timeout, RunSignals signals)
        : job(std::move(destination), std::string(PrintJob::kTitle), timeout, std::move(signals)) {}
    PrintJob job;
    std::optional<PrintJobEnd> ended;
};

Job* jobOf(brenk_print_job* job) {
    return reinterpret_cast<Job*>(job);
}
const Job* jobOf(const brenk_print_job* job) {
    return reinterpret_cast<const Job*>(job);
}

int outcomeCode(PrintJobEnd::Outcome outcome) {
    switch (outcome) {
        case PrintJobEnd::Outcome::NoJob:
            return BRENK_PRINT_NO_JOB;
        case PrintJobEnd::Outcome::Queued:
            return BRENK_PRINT_QUEUED;
        case PrintJobEnd::Outcome::Failed:
            return BRENK_PRINT_FAILED;
        case PrintJobEnd::Outcome::Cancelled:
            return BRENK_PRINT_CANCELLED;
    }
    return BRENK_PRINT_FAILED;
}

}  // namespace

// The functions of the table, each catching whatever it may raise.
extern "C" {

static brenk_print_job* moduleOpenJob(const brenk_print_request* request, char* message,
                                      std::size_t capacity) {
    try {
        if (request == nullptr) {
            writeMessage("the print system's client cannot start: no request", message, capacity);
            return nullptr;
        }
        std::optional<std::string> queue;
        if (request->queue.size > 0) queue = textOf(request->queue);
        std::vector<PrintOption> options;
        for (std::size_t i = 0; i < request->option_count && request->options != nullptr; ++i)
            options.push_back(
                {textOf(request->options[i].name), textOf(request->options[i].value)});
        // A paper the user chose is the job's media, unless an option names one.
        if (request->paper_width_pt > 0 && request->paper_height_pt > 0 &&
            std::none_of(options.begin(), options.end(), namesPaper))
            if (std::string media = mediaNameFor(request->paper_width_pt, request->paper_height_pt);
                !media.empty())
                options.push_back({"media", std::move(media)});
        const std::chrono::milliseconds timeout =
            request->timeout_ms > 0 ? std::chrono::milliseconds{request->timeout_ms}
                                    : base::kOutputTimeout;
        RunSignals signals = signalsOf(request->wait);
        FoundPrintDestination found = findPrintDestination(queue, options, timeout, signals);
        if (!found.destination) {
            writeMessage(found.error, message, capacity);
            return nullptr;
        }
        writeMessage("", message, capacity);
        return reinterpret_cast<brenk_print_job*>(
            new Job(std::move(*found.destination), timeout, std::move(signals)));
    } catch (const std::exception& e) {
        writeMessage(std::string("the print system's client cannot start: ") + e.what(), message,
                     capacity);
    } catch (...) {
        writeMessage("the print system's client cannot start", message, capacity);
    }
    return nullptr;
}

static int moduleBegin(brenk_print_job* job, brenk_text name) {
    if (job == nullptr) return EINVAL;
    try {
        return jobOf(job)->job.begin(textOf(name));
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

static int moduleWrite(brenk_print_job* job, const unsigned char* bytes, std::size_t size) {
    if (job == nullptr || (bytes == nullptr && size > 0)) return EINVAL;
    try {
        return jobOf(job)->job.write({bytes, size});
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

static int moduleCheck(brenk_print_job* job) {
    if (job == nullptr) return EINVAL;
    try {
        return jobOf(job)->job.check();
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

static int moduleFinish(brenk_print_job* job, int cancel) {
    if (job == nullptr) return BRENK_PRINT_NO_JOB;
    Job& held = *jobOf(job);
    try {
        if (!held.ended) held.ended = cancel != 0 ? held.job.cancel() : held.job.finish();
        return outcomeCode(held.ended->outcome);
    } catch (...) {
        return BRENK_PRINT_FAILED;
    }
}

static std::size_t moduleEndLine(const brenk_print_job* job, char* message, std::size_t capacity) {
    const Job* held = job != nullptr ? jobOf(job) : nullptr;
    return writeMessage(held != nullptr && held->ended ? held->ended->line : std::string(), message,
                        capacity);
}

static int moduleJobId(const brenk_print_job* job) {
    return job != nullptr ? jobOf(job)->job.jobId() : 0;
}

static std::size_t moduleQueue(const brenk_print_job* job, char* message, std::size_t capacity) {
    return writeMessage(job != nullptr ? jobOf(job)->job.destination().name() : std::string(),
                        message, capacity);
}

static std::size_t moduleFailure(const brenk_print_job* job, char* message, std::size_t capacity) {
    return writeMessage(job != nullptr ? jobOf(job)->job.failure() : std::string(), message,
                        capacity);
}

static void moduleCloseJob(brenk_print_job* job) {
    try {
        delete jobOf(job);
    } catch (...) {
    }
}

}  // extern "C"

constexpr brenk_print_system_table kTable = {.version = BRENK_PRINT_SYSTEM_VERSION,
                                             .open_job = moduleOpenJob,
                                             .begin = moduleBegin,
                                             .write = moduleWrite,
                                             .check = moduleCheck,
                                             .finish = moduleFinish,
                                             .end_line = moduleEndLine,
                                             .job_id = moduleJobId,
                                             .queue = moduleQueue,
                                             .failure = moduleFailure,
                                             .close_job = moduleCloseJob};

}  // namespace brenk::page_printers

// The module's one exported function.
extern "C" __attribute__((visibility("default"))) const brenk_print_system_table*
brenk_print_system_entry(void) {
    return &brenk::page_printers::kTable;
}
