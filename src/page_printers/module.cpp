// The page printers' module: the ports of the pdf:, text: and cups printers as documents of the
// page renderer, the cups ports' documents streamed to print jobs.
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "page_printers/print_jobs.hpp"
#include "pages/output_files.hpp"
#include "pages/pdf_font.hpp"
#include "pages/pdf_writer.hpp"
#include "pages/renderer.hpp"
#include "platform/linux/page_printers.hpp"

namespace brenk::page_printers {

namespace {

using platform::host::PageDate;
using platform::host::PageDocument;
using platform::host::PrinterSpec;
using Kind = PrinterSpec::Kind;
using platform::host::PagePrintersSetup;

// A print job as the sink of the document's bytes, handed on in pieces of 64 KiB: each piece
// is one exchange with the server (and one hold on SIGPIPE), not one for every object.
class JobSink final : public pages::ByteSink {
  public:
    static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

    explicit JobSink(PrintJobStream& job) : job_(job) { buffer_.reserve(kPieceBytes); }

    int write(std::span<const std::uint8_t> bytes) override {
        if (failure_ != 0) return failure_;
        if (buffer_.size() + bytes.size() > kPieceBytes && flush() != 0) return failure_;
        if (bytes.size() >= kPieceBytes) {
            failure_ = job_.write(bytes);
            return failure_;
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return 0;
    }

    // Hands on what is held. Returns 0 or the job's failure.
    int flush() {
        if (failure_ == 0 && !buffer_.empty()) failure_ = job_.write(buffer_);
        buffer_.clear();
        return failure_;
    }

  private:
    PrintJobStream& job_;
    std::vector<std::uint8_t> buffer_;
    int failure_ = 0;
};

class Document final : public PageDocument {
  public:
    Document(std::string target, std::unique_ptr<PrintJobStream> job)
        : target_(std::move(target)), job_(std::move(job)) {
        if (job_) sink_ = std::make_unique<JobSink>(*job_);
    }

    void begin(std::unique_ptr<pages::PageFile> file) { file_ = std::move(file); }
    pages::ByteSink* jobSink() { return sink_.get(); }

    int feed(std::span<const std::uint8_t> bytes) override { return file_->feed(bytes); }

    int finish(bool cancel) override {
        // The document is completed with the sheets printed so far, whatever ended the run.
        int error = file_->finish();
        if (sink_ && !cancel) {
            const int flushed = sink_->flush();
            if (error == 0) error = flushed;
        }
        if (job_) {
            const PrintJobEnd end = cancel ? job_->cancel() : job_->finish();
            jobLine_ = end.line;
            queued_ = end.outcome == PrintJobEnd::Outcome::Queued;
        }
        return error;
    }

    std::string jobLine() const override { return jobLine_; }
    bool jobQueued() const override { return queued_; }

    std::string failure(int error) const override {
        if (job_ && !job_->failure().empty()) return job_->failure();
        return target_ + ": " + std::strerror(error);
    }

  private:
    std::string target_;
    std::unique_ptr<PrintJobStream> job_;
    std::unique_ptr<JobSink> sink_;
    std::unique_ptr<pages::PageFile> file_;
    std::string jobLine_;
    bool queued_ = false;
};

class Printers final : public platform::host::PagePrinters {
  public:
    // Checks the set-up; `problem` is set when a check fails.
    Printers(const PagePrintersSetup& setup, std::string& problem)
        : ports_(setup.ports), creator_(setup.creator) {
        bool pdf = false;
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            const PrinterSpec& port = ports_[i];
            if (port.kind == Kind::Pdf || port.kind == Kind::Text) {
                const std::string why = pages::checkDestination(
                    port.target, port.kind == Kind::Pdf ? pages::Destination::Replaced
                                                        : pages::Destination::Appended);
                if (!why.empty()) {
                    problem = portName(i) + why;
                    return;
                }
            }
            pdf = pdf || port.kind == Kind::Pdf || port.kind == Kind::Cups;
        }
        if (pdf) {
            font_ = pages::PdfFont::find(problem);
            if (!font_) return;
        }
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            const PrinterSpec& port = ports_[i];
            if (port.kind != Kind::Cups) continue;
            PrintJobRequest request;
            if (!port.target.empty()) request.queue = port.target;
            request.options = setup.printOptions;
            request.timeout = setup.timeout;
            jobs_[i] = openPrintJob(request, problem);
            if (!jobs_[i]) return;
        }
        geometry_ = pages::geometryFor(setup.paper ? *setup.paper : pages::hostPaper().paper);
        problem.clear();
    }

    std::unique_ptr<PageDocument> open(int index, const PageDate& date) override {
        if (index < 0 || index >= static_cast<int>(ports_.size())) return nullptr;
        const auto i = static_cast<std::size_t>(index);
        const PrinterSpec& port = ports_[i];
        pages::DocumentInfo info;
        info.title = PrintJob::kTitle;
        info.creator = creator_;
        info.created = date;
        switch (port.kind) {
            case Kind::Absent:
            case Kind::File:
            case Kind::Command:
                return nullptr;
            case Kind::Text: {
                auto document = std::make_unique<Document>(port.target, nullptr);
                document->begin(pages::PageFile::text(port.target, geometry_));
                return document;
            }
            case Kind::Pdf: {
                auto document = std::make_unique<Document>(port.target, nullptr);
                document->begin(pages::PageFile::pdf(port.target, geometry_, *font_, info));
                return document;
            }
            case Kind::Cups: {
                // One job for the run: a port is opened once.
                if (!jobs_[i]) return nullptr;
                auto document = std::make_unique<Document>(port.target, std::move(jobs_[i]));
                document->begin(
                    pages::PageFile::pdfTo(*document->jobSink(), geometry_, *font_, info));
                return document;
            }
        }
        return nullptr;
    }

  private:
    static std::string portName(std::size_t i) {
        return "printer LPT" + std::to_string(i + 1) + ": ";
    }

    std::array<PrinterSpec, 3> ports_;
    std::string creator_;
    std::unique_ptr<pages::PdfFont> font_;
    std::array<std::unique_ptr<PrintJobStream>, 3> jobs_;
    pages::Geometry geometry_ = pages::geometryFor(pages::Paper::A4);
};

}  // namespace

}  // namespace brenk::page_printers

// The entry point the program looks up (no exception leaves it).
extern "C" __attribute__((visibility("default"))) brenk::platform::host::PagePrinters*
brenk_make_page_printers(const brenk::platform::host::PagePrintersSetup* setup,
                         std::string* problem) {
    try {
        std::string why;
        auto printers = std::make_unique<brenk::page_printers::Printers>(*setup, why);
        if (!why.empty()) {
            *problem = why;
            return nullptr;
        }
        return printers.release();
    } catch (const std::exception& e) {
        *problem = std::string("the page printers cannot start: ") + e.what();
    } catch (...) {
        *problem = "the page printers cannot start";
    }
    return nullptr;
}
