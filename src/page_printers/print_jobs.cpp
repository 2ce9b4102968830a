// Loading the print system's module, and its jobs held through its C interface. It is opened
// with RTLD_LAZY: libcups's libraries bind their functions when first called rather than all at
// the load, which saves about a fifth of the load (the module itself is linked with -z defs, so
// nothing it calls is missing); RTLD_LOCAL; and RTLD_NODELETE, as libcups keeps per-thread state
// and exit handlers. It is looked for only in the folder of the code that loads it.
#include "page_printers/print_jobs.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "module_types/interface_text.hpp"

namespace brenk::page_printers {

std::string printSystemModulePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&printSystemModulePath), &info) == 0 ||
        !info.dli_fname)
        return "";
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path[0] != '/') return "";
    return path.substr(0, slash) + "/" + kPrintSystemModule;
}

PrintJobStream::~PrintJobStream() {
    module_.close_job(job_);
}

int PrintJobStream::begin(std::string_view name) {
    return module_.begin(job_, plainText(name));
}

int PrintJobStream::write(std::span<const std::uint8_t> bytes) {
    return module_.write(job_, bytes.data(), bytes.size());
}

int PrintJobStream::check() {
    return module_.check(job_);
}

PrintJobEnd PrintJobStream::end(int outcome) {
    PrintJobEnd ended;
    switch (outcome) {
        case BRENK_PRINT_NO_JOB:
            ended.outcome = PrintJobEnd::Outcome::NoJob;
            break;
        case BRENK_PRINT_QUEUED:
            ended.outcome = PrintJobEnd::Outcome::Queued;
            break;
        case BRENK_PRINT_CANCELLED:
            ended.outcome = PrintJobEnd::Outcome::Cancelled;
            break;
        default:
            ended.outcome = PrintJobEnd::Outcome::Failed;
            break;
    }
    ended.jobId = module_.job_id(job_);
    ended.queue = messageOf([this](char* message, std::size_t capacity) {
        return module_.queue(job_, message, capacity);
    });
    ended.line = messageOf([this](char* message, std::size_t capacity) {
        return module_.end_line(job_, message, capacity);
    });
    return ended;
}

PrintJobEnd PrintJobStream::finish() {
    return end(module_.finish(job_, 0));
}

PrintJobEnd PrintJobStream::cancel() {
    return end(module_.finish(job_, 1));
}

std::string PrintJobStream::failure() const {
    return messageOf([this](char* message, std::size_t capacity) {
        return module_.failure(job_, message, capacity);
    });
}

std::unique_ptr<PrintJobStream> openPrintJob(const std::string& modulePath,
                                             const PrintJobRequest& request, std::string& problem) {
    static constexpr ModuleWords kWords{
        "the print system's client cannot be loaded: ", "the page printers' folder is unknown",
        "the page printers take version ",
        " (the page printers and the print system's module come from different builds)"};
    const auto* table = loadModuleTable<brenk_print_system_table>(
        modulePath, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE, BRENK_PRINT_SYSTEM_ENTRY,
        BRENK_PRINT_SYSTEM_VERSION, kWords, problem);
    if (table == nullptr) return nullptr;

    std::vector<brenk_print_option> options;
    for (const PrintOption& option : request.options)
        options.push_back({plainText(option.name), plainText(option.value)});
    brenk_print_request plain{};
    plain.queue = plainText(request.queue ? *request.queue : std::string_view());
    plain.options = options.data();
    plain.option_count = options.size();
    plain.timeout_ms = static_cast<long>(request.timeout.count());
    plain.wait = request.wait;
    if (request.paper) {
        plain.paper_width_pt = request.paper->widthPt;
        plain.paper_height_pt = request.paper->heightPt;
    }

    // The check asks the print server, so it is made once: a message longer than the buffer
    // (none is near it) is cut.
    std::vector<char> message(4096);
    brenk_print_job* job = table->open_job(&plain, message.data(), message.size());
    if (job == nullptr) {
        problem = std::string(message.data(), ::strnlen(message.data(), message.size()));
        if (problem.empty()) problem = "the print system's client cannot start";
        return nullptr;
    }
    problem.clear();
    return std::make_unique<PrintJobStream>(*table, job);
}

}  // namespace brenk::page_printers
