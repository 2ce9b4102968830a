// Loading the page printers' module, and its objects held through its C interface.
//
// The module is opened with RTLD_NOW (a missing symbol is found at the load, not in the middle
// of a report), RTLD_LOCAL (its libraries' symbols stay its own) and RTLD_NODELETE: libcups and
// fontconfig keep per-thread state and exit handlers that must outlive the objects, so the
// module stays mapped until the process ends. It is looked for only at the paths below, never
// through the environment, so nothing outside the installation decides what code is loaded.
#include "host/linux/printer/page_printer_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "module_types/interface_text.hpp"

namespace brenk::platform::host {

namespace {

#ifndef BRENK_MODULE_DIR
#define BRENK_MODULE_DIR "../lib/brenk-report/modules"
#endif

std::string runningProgramDir() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::string pagePrintersModulePath() {
    const std::string dir = runningProgramDir();
    // A path relative to the working directory would let that directory choose the code.
    if (dir.empty()) return "";
    std::string beside = dir + "/" + kPagePrintersModule;
    if (::access(beside.c_str(), R_OK) == 0) return beside;
    return std::filesystem::path(dir + "/" BRENK_MODULE_DIR "/" + kPagePrintersModule)
        .lexically_normal()
        .string();
}

namespace {

using page_printers::messageOf;
using page_printers::plainText;

// The module's wait callbacks: the host's answers, through the context they were handed.
int endingOf(void* context) {
    const auto& waits = *static_cast<const PageWaits*>(context);
    return waits.ending && waits.ending() ? 1 : 0;
}
unsigned long breaksOf(void* context) {
    const auto& waits = *static_cast<const PageWaits*>(context);
    return waits.breaks ? waits.breaks() : 0;
}
void waitingOf(void* context) {
    const auto& waits = *static_cast<const PageWaits*>(context);
    if (waits.waiting) waits.waiting();
}

int portKind(PrinterSpec::Kind kind) {
    switch (kind) {
        case PrinterSpec::Kind::Pdf:
            return BRENK_PAGE_PORT_PDF;
        case PrinterSpec::Kind::Text:
            return BRENK_PAGE_PORT_TEXT;
        case PrinterSpec::Kind::Cups:
            return BRENK_PAGE_PORT_CUPS;
        case PrinterSpec::Kind::Absent:
        case PrinterSpec::Kind::File:
        case PrinterSpec::Kind::Command:
            break;
    }
    return BRENK_PAGE_PORT_NONE;
}

}  // namespace

PageDocument::~PageDocument() {
    module_.end_document(document_);
}

int PageDocument::feed(std::span<const std::uint8_t> bytes) {
    return module_.feed(document_, bytes.data(), bytes.size());
}

int PageDocument::flush() {
    return module_.flush(document_);
}

std::size_t PageDocument::takeOutput(std::span<std::uint8_t> into) {
    const std::size_t waiting = module_.take_output(document_, into.data(), into.size());
    return std::min(waiting, into.size());
}

bool PageDocument::outputWaiting() const {
    return module_.take_output(document_, nullptr, 0) > 0;
}

int PageDocument::finish(bool cancel) {
    return module_.finish(document_, cancel ? 1 : 0);
}

std::string PageDocument::jobLine() const {
    return messageOf([this](char* message, std::size_t capacity) {
        return module_.job_line(document_, message, capacity);
    });
}

bool PageDocument::jobQueued() const {
    return module_.job_queued(document_) != 0;
}

int PageDocument::jobId() const {
    return module_.job_id(document_);
}

std::string PageDocument::jobQueue() const {
    return messageOf([this](char* message, std::size_t capacity) {
        return module_.job_queue(document_, message, capacity);
    });
}

int PageDocument::sheets() const {
    return module_.sheets(document_);
}

std::string PageDocument::failure(int error) const {
    return messageOf([this, error](char* message, std::size_t capacity) {
        return module_.failure(document_, error, message, capacity);
    });
}

PagePrinters::~PagePrinters() {
    module_.close_printers(printers_);
}

std::unique_ptr<PageDocument> PagePrinters::open(int port, const PageDate& date,
                                                 const std::string& jobName) {
    brenk_page_document* document =
        module_.begin_document(printers_, port, &date, plainText(jobName));
    if (document == nullptr) return nullptr;
    return std::make_unique<PageDocument>(module_, document);
}

std::unique_ptr<PagePrinters> loadPagePrinters(const std::string& modulePath,
                                               const HostConfig& config, PageWaits waits,
                                               std::string& problem) {
    static constexpr page_printers::ModuleWords kWords{
        "the page printers cannot be loaded: ", "the running program's folder is unknown",
        "this program takes version ", " (the program and the module come from different builds)"};
    const auto* table = page_printers::loadModuleTable<brenk_page_printers_table>(
        modulePath, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE, BRENK_PAGE_PRINTERS_ENTRY,
        BRENK_PAGE_PRINTERS_VERSION, kWords, problem);
    if (table == nullptr) return nullptr;

    std::vector<brenk_print_option> options;
    for (const PrintOption& option : config.printOptions)
        options.push_back({plainText(option.name), plainText(option.value)});
    brenk_page_setup plain{};
    for (std::size_t i = 0; i < config.printers.size(); ++i)
        plain.ports[i] = {portKind(config.printers[i].kind), plainText(config.printers[i].target),
                          config.printers[i].standardOutput ? 1 : 0};
    plain.paper = plainText(config.paper ? std::string_view(*config.paper) : std::string_view());
    plain.page_columns = config.pageColumns;
    plain.page_lines = config.pageLines;
    plain.options = options.data();
    plain.option_count = options.size();
    plain.timeout_ms = static_cast<long>(config.printerTimeout.count());
    // The callbacks' context lives as long as the printers: the module keeps it until
    // close_printers.
    auto kept = std::make_unique<PageWaits>(std::move(waits));
    plain.wait = brenk_wait{kept->wakeFd, endingOf, breaksOf, waitingOf, kept.get()};
    plain.creator = plainText(config.documentCreator);
    plain.label = plainText(config.pageLabel);

    // The checks may ask the print server, so they are made once: a message longer than the
    // buffer (none is near it) is cut.
    std::array<char, 4096> message{};
    brenk_page_printers* printers = table->open_printers(&plain, message.data(), message.size());
    if (printers == nullptr) {
        problem = std::string(message.data(), ::strnlen(message.data(), message.size()));
        if (problem.empty()) problem = "the page printers cannot start";
        return nullptr;
    }
    problem.clear();
    return std::make_unique<PagePrinters>(*table, printers, std::move(kept));
}

}  // namespace brenk::platform::host
