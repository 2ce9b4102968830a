// The print system's module, brenk-print-system.so: print jobs through libcups, opened by the
// page printers for a cups printer.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "page_printers/print_jobs.hpp"
#include "page_printers/print_system.hpp"

namespace brenk::page_printers {

namespace {

class Job final : public PrintJobStream {
  public:
    Job(PrintDestination destination, std::chrono::milliseconds timeout)
        : job_(std::move(destination), std::string(PrintJob::kTitle), timeout) {}

    int write(std::span<const std::uint8_t> bytes) override { return job_.write(bytes); }
    PrintJobEnd finish() override { return job_.finish(); }
    PrintJobEnd cancel() override { return job_.cancel(); }
    std::string failure() const override { return job_.failure(); }

  private:
    PrintJob job_;
};

}  // namespace

}  // namespace brenk::page_printers

extern "C" __attribute__((visibility("default"))) brenk::page_printers::PrintJobStream*
brenk_open_print_job(const brenk::page_printers::PrintJobRequest* request, std::string* problem) {
    using namespace brenk::page_printers;
    try {
        std::vector<PrintOption> options = request->options;
        if (request->paper && std::none_of(options.begin(), options.end(), namesPaper))
            if (std::string media = mediaNameFor(request->paper->widthPt, request->paper->heightPt);
                !media.empty())
                options.push_back({"media", std::move(media)});
        FoundPrintDestination found =
            findPrintDestination(request->queue, options, request->timeout);
        if (!found.destination) {
            *problem = found.error;
            return nullptr;
        }
        return new Job(std::move(*found.destination), request->timeout);
    } catch (const std::exception& e) {
        *problem = std::string("the print system's client cannot start: ") + e.what();
    } catch (...) {
        *problem = "the print system's client cannot start";
    }
    return nullptr;
}
