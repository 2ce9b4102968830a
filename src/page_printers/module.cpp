// The page printers' module: the ports of the pdf:, text: and cups printers as documents of the
// page renderer, the cups ports' documents streamed to print jobs and the file ports' documents
// held as bytes that the program takes and writes to the files; offered to the program through
// the C interface of module_interface.h, whose functions let no exception out.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/output_timeout.hpp"
#include "module_types/interface_text.hpp"
#include "page_printers/module_interface.h"
#include "page_printers/print_jobs.hpp"
#include "pages/byte_sink.hpp"
#include "pages/output_files.hpp"
#include "pages/pdf_font.hpp"
#include "pages/pdf_writer.hpp"
#include "pages/renderer.hpp"

namespace brenk::page_printers {

namespace {

enum class Kind { None, Pdf, Text, Cups };

struct Port {
    Kind kind = Kind::None;
    std::string target;  // the path, or the queue ("" the user's default destination)
    bool standardOutput = false;
};

// The set-up the program hands over, in this module's own types.
struct Setup {
    std::array<Port, BRENK_PAGE_PRINTERS_PORTS> ports;
    std::string paper;  // "": a print job's media option, else the host's paper setting
    int pageColumns = 80;
    int pageLines = 0;
    std::vector<PrintOption> printOptions;
    std::chrono::milliseconds timeout{base::kOutputTimeout};
    brenk_wait wait{-1, nullptr, nullptr, nullptr, nullptr};
    std::string creator;
    std::string label;
};

// The paper of the sheets, or why the set-up has none: the paper given (which a paper option
// of the print jobs must agree with), else the one a paper option names, else the host's paper
// setting (A4 or Letter where the report does not fit the host's own paper).
std::optional<pages::PaperSize> sheetsPaper(const Setup& setup, std::string& problem) {
    // Of the options of one name (in any case), the last counts, as for the job itself; the
    // two names of a paper (media, PageSize) must not name different ones.
    std::optional<pages::PaperSize> media;
    const PrintOption* mediaOption = nullptr;
    const auto lastNamed = [&setup](std::string_view name) -> const PrintOption* {
        const PrintOption* last = nullptr;
        for (const PrintOption& option : setup.printOptions)
            if (namesPaper(option) && sameName(option.name, name)) last = &option;
        return last;
    };
    for (const PrintOption* option : {lastNamed("media"), lastNamed("PageSize")}) {
        if (option == nullptr) continue;
        const std::optional<pages::PaperSize> named = pages::paperOfMedia(option->value);
        if (!named) continue;
        if (media && !pages::sameSize(*media, *named)) {
            problem = "the print job's options " + mediaOption->name + "=" + mediaOption->value +
                      " and " + option->name + "=" + option->value +
                      " name different papers: give one of them";
            return std::nullopt;
        }
        if (!media) {
            media = named;
            mediaOption = option;
        }
    }
    const auto fitting = [&setup](const pages::PaperSize& paper) {
        return pages::misfit(paper, setup.pageColumns, setup.pageLines);
    };
    if (!setup.paper.empty()) {
        std::string why;
        std::optional<pages::PaperSize> paper =
            pages::namedPaper(setup.paper, fitting, "the report", why);
        if (!paper) {
            problem = "paper \"" + setup.paper + "\": " + why;
            return std::nullopt;
        }
        if (media && !pages::sameSize(*media, *paper)) {
            problem = "paper \"" + setup.paper + "\" and the print job's option " +
                      mediaOption->name + "=" + mediaOption->value +
                      " name different papers: give one of them";
            return std::nullopt;
        }
        return paper;
    }
    if (media) {
        if (std::string why = fitting(*media); !why.empty()) {
            problem = "the print job's option " + mediaOption->name + "=" + mediaOption->value +
                      ": " + why;
            return std::nullopt;
        }
        return media;
    }
    return pages::hostPaperThatFits(fitting).paper;
}

// A print job as the sink of the document's bytes, handed on in pieces of 64 KiB: each piece
// is one exchange with the server (and one hold on SIGPIPE), not one for every object. The job
// is asked for at the document's first byte, so the server makes it while the first piece is
// laid out.
class JobSink final : public pages::ByteSink {
  public:
    static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

    // name: what the job is named for what it holds ("" the report's title).
    JobSink(PrintJobStream& job, std::string name) : job_(job), name_(std::move(name)) {
        buffer_.reserve(kPieceBytes);
    }

    int write(std::span<const std::uint8_t> bytes) override {
        if (failure_ != 0) return failure_;
        if (!begun_ && !bytes.empty()) {
            begun_ = true;
            failure_ = job_.begin(name_);
            if (failure_ != 0) return failure_;
        }
        if (buffer_.size() + bytes.size() > kPieceBytes && flush() != 0) return failure_;
        if (bytes.size() >= kPieceBytes) {
            failure_ = job_.write(bytes);
            return failure_;
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return 0;
    }

    // Whether the job is still good (a refused one is known now), without handing anything on.
    int check() {
        if (failure_ == 0 && begun_) failure_ = job_.check();
        return failure_;
    }

    // Hands on what is held. Returns 0 or the job's failure.
    int flush() {
        if (failure_ == 0 && !buffer_.empty()) failure_ = job_.write(buffer_);
        buffer_.clear();
        return failure_;
    }

  private:
    PrintJobStream& job_;
    std::string name_;
    std::vector<std::uint8_t> buffer_;
    bool begun_ = false;
    int failure_ = 0;
};

class Document final {
  public:
    Document(std::string target, std::unique_ptr<PrintJobStream> job, std::string jobName = "")
        : target_(std::move(target)), job_(std::move(job)) {
        if (job_) sink_ = std::make_unique<JobSink>(*job_, std::move(jobName));
    }

    void begin(std::unique_ptr<pages::PageFile> file) { file_ = std::move(file); }
    pages::ByteSink* jobSink() { return sink_.get(); }
    // A file port's document (standard output's too): its bytes are held for the program,
    // which writes them.
    pages::ByteSink& heldBytes() { return held_; }

    int feed(std::span<const std::uint8_t> bytes) { return file_->feed(bytes); }
    // What is certain of the document is made now; a print job's refusal is known now.
    int flush() {
        const int error = file_->begin();
        if (error != 0 || !sink_) return error;
        return sink_->check();
    }
    std::size_t takeOutput(std::span<std::uint8_t> into) {
        const std::size_t waiting = held_.waiting();
        held_.take(into);
        return waiting;
    }

    int finish(bool cancel) {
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
            jobId_ = end.jobId;
            jobQueue_ = end.queue;
        }
        return error;
    }

    std::string jobLine() const { return jobLine_; }
    bool jobQueued() const { return queued_; }
    int jobId() const { return jobId_; }
    std::string jobQueue() const { return jobQueue_; }
    int sheets() const { return file_ ? file_->sheetsWritten() : 0; }

    std::string failure(int error) const {
        if (job_ && !job_->failure().empty()) return job_->failure();
        return target_ + ": " + std::strerror(error);
    }

  private:
    std::string target_;
    std::unique_ptr<PrintJobStream> job_;
    std::unique_ptr<JobSink> sink_;
    pages::HeldBytes held_;
    std::unique_ptr<pages::PageFile> file_;
    std::string jobLine_;
    bool queued_ = false;
    int jobId_ = 0;
    std::string jobQueue_;
};

class Printers final {
  public:
    // Checks the set-up; `problem` is set when a check fails.
    Printers(const Setup& setup, std::string& problem)
        : ports_(setup.ports), creator_(setup.creator), label_(setup.label) {
        const std::optional<pages::PaperSize> paper = sheetsPaper(setup, problem);
        if (!paper) return;
        geometry_ = pages::geometryFor(*paper);
        bool pdf = false;
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            const Port& port = ports_[i];
            if ((port.kind == Kind::Pdf || port.kind == Kind::Text) && !port.standardOutput) {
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
            if (!label_.empty()) {
                std::string why;
                std::optional<pages::PdfLabel> label = pages::PdfLabel::of(label_, *font_, why);
                if (!label) {
                    problem = "page label \"" + label_ + "\": " + why;
                    return;
                }
                pdfLabel_ = *std::move(label);
            }
        }
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            const Port& port = ports_[i];
            if (port.kind != Kind::Cups) continue;
            PrintJobRequest request;
            if (!port.target.empty()) request.queue = port.target;
            request.options = setup.printOptions;
            request.timeout = setup.timeout;
            // A paper the user chose is the job's paper too, unless an option names one.
            if (!setup.paper.empty()) request.paper = PaperPoints{paper->widthPt, paper->heightPt};
            request.wait = setup.wait;
            jobs_[i] = openPrintJob(printSystemModulePath(), request, problem);
            if (!jobs_[i]) return;
        }
        problem.clear();
    }

    std::unique_ptr<Document> open(int index, const pages::DocumentDate& date,
                                   std::string jobName) {
        if (index < 0 || index >= static_cast<int>(ports_.size())) return nullptr;
        const auto i = static_cast<std::size_t>(index);
        const Port& port = ports_[i];
        pages::DocumentInfo info;
        info.title = kJobTitle;
        info.creator = creator_;
        info.created = date;
        switch (port.kind) {
            case Kind::None:
                return nullptr;
            case Kind::Text: {
                auto document = std::make_unique<Document>(targetOf(port), nullptr);
                document->begin(pages::PageFile::text(document->heldBytes(), geometry_, label_));
                return document;
            }
            case Kind::Pdf: {
                auto document = std::make_unique<Document>(targetOf(port), nullptr);
                document->begin(pages::PageFile::pdf(document->heldBytes(), geometry_, *font_, info,
                                                     pdfLabel_));
                return document;
            }
            case Kind::Cups: {
                // One job for the run: a port is opened once.
                if (!jobs_[i]) return nullptr;
                auto document = std::make_unique<Document>(port.target, std::move(jobs_[i]),
                                                           std::move(jobName));
                document->begin(
                    pages::PageFile::pdf(*document->jobSink(), geometry_, *font_, info, pdfLabel_));
                return document;
            }
        }
        return nullptr;
    }

  private:
    static std::string portName(std::size_t i) {
        return "printer LPT" + std::to_string(i + 1) + ": ";
    }
    // What a file port's failures name it by.
    static std::string targetOf(const Port& port) {
        return port.standardOutput ? "standard output" : port.target;
    }

    std::array<Port, BRENK_PAGE_PRINTERS_PORTS> ports_;
    std::string creator_;
    std::string label_;  // UTF-8
    std::unique_ptr<pages::PdfFont> font_;
    pages::PdfLabel pdfLabel_;  // the label of the PDF forms
    std::array<std::unique_ptr<PrintJobStream>, 3> jobs_;
    pages::Geometry geometry_ = pages::geometryFor(pages::Paper::A4);
};

// ---------------------------------------------------------------- the C interface

// The program's set-up in this module's types; "" or why it cannot be read.
std::string readSetup(const brenk_page_setup& plain, Setup& setup) {
    for (std::size_t i = 0; i < setup.ports.size(); ++i) {
        const brenk_page_port& port = plain.ports[i];
        switch (port.kind) {
            case BRENK_PAGE_PORT_NONE:
                setup.ports[i].kind = Kind::None;
                break;
            case BRENK_PAGE_PORT_PDF:
                setup.ports[i].kind = Kind::Pdf;
                break;
            case BRENK_PAGE_PORT_TEXT:
                setup.ports[i].kind = Kind::Text;
                break;
            case BRENK_PAGE_PORT_CUPS:
                setup.ports[i].kind = Kind::Cups;
                break;
            default:
                return "printer LPT" + std::to_string(i + 1) + ": no such kind of page printer (" +
                       std::to_string(port.kind) + ")";
        }
        setup.ports[i].target = textOf(port.target);
        setup.ports[i].standardOutput = port.standard_output != 0;
    }
    setup.paper = textOf(plain.paper);
    setup.pageColumns = plain.page_columns;
    setup.pageLines = plain.page_lines;
    setup.label = textOf(plain.label);
    for (std::size_t i = 0; i < plain.option_count && plain.options != nullptr; ++i)
        setup.printOptions.push_back(
            {textOf(plain.options[i].name), textOf(plain.options[i].value)});
    if (plain.timeout_ms > 0) setup.timeout = std::chrono::milliseconds{plain.timeout_ms};
    setup.wait = plain.wait;
    setup.creator = textOf(plain.creator);
    return "";
}

// The objects behind the interface's addresses.
Printers* printersOf(brenk_page_printers* printers) {
    return reinterpret_cast<Printers*>(printers);
}
Document* documentOf(brenk_page_document* document) {
    return reinterpret_cast<Document*>(document);
}
const Document* documentOf(const brenk_page_document* document) {
    return reinterpret_cast<const Document*>(document);
}

}  // namespace

// The functions of the table, each catching whatever it may raise.
extern "C" {

static brenk_page_printers* moduleOpenPrinters(const brenk_page_setup* plain, char* message,
                                               std::size_t capacity) {
    try {
        Setup setup;
        const std::string unread = plain != nullptr ? readSetup(*plain, setup) : "no set-up";
        if (!unread.empty()) {
            writeMessage("the page printers cannot start: " + unread, message, capacity);
            return nullptr;
        }
        std::string why;
        auto printers = std::make_unique<Printers>(setup, why);
        writeMessage(why, message, capacity);
        if (!why.empty()) return nullptr;
        return reinterpret_cast<brenk_page_printers*>(printers.release());
    } catch (const std::exception& e) {
        writeMessage(std::string("the page printers cannot start: ") + e.what(), message, capacity);
    } catch (...) {
        writeMessage("the page printers cannot start", message, capacity);
    }
    return nullptr;
}

static void moduleClosePrinters(brenk_page_printers* printers) {
    delete printersOf(printers);
}

static brenk_page_document* moduleBeginDocument(brenk_page_printers* printers, int port,
                                                const brenk_page_date* date, brenk_text jobName) {
    if (printers == nullptr) return nullptr;
    try {
        pages::DocumentDate created;
        if (date != nullptr) {
            created.year = date->year;
            created.month = date->month;
            created.day = date->day;
            created.hour = date->hour;
            created.minute = date->minute;
            created.second = date->second;
        }
        return reinterpret_cast<brenk_page_document*>(
            printersOf(printers)->open(port, created, textOf(jobName)).release());
    } catch (...) {
        return nullptr;
    }
}

static int moduleFeed(brenk_page_document* document, const unsigned char* bytes, std::size_t size) {
    if (document == nullptr) return EINVAL;
    if (size == 0) return 0;
    try {
        return documentOf(document)->feed({bytes, size});
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

static int moduleFlush(brenk_page_document* document) {
    if (document == nullptr) return EINVAL;
    try {
        return documentOf(document)->flush();
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

static int moduleFinish(brenk_page_document* document, int cancel) {
    if (document == nullptr) return EINVAL;
    try {
        return documentOf(document)->finish(cancel != 0);
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

static std::size_t moduleJobLine(const brenk_page_document* document, char* message,
                                 std::size_t capacity) {
    try {
        return writeMessage(document != nullptr ? documentOf(document)->jobLine() : "", message,
                            capacity);
    } catch (...) {
        return writeMessage("", message, capacity);
    }
}

static int moduleJobQueued(const brenk_page_document* document) {
    return document != nullptr && documentOf(document)->jobQueued() ? 1 : 0;
}

static int moduleJobId(const brenk_page_document* document) {
    return document != nullptr ? documentOf(document)->jobId() : 0;
}

static std::size_t moduleJobQueue(const brenk_page_document* document, char* message,
                                  std::size_t capacity) {
    try {
        return writeMessage(document != nullptr ? documentOf(document)->jobQueue() : "", message,
                            capacity);
    } catch (...) {
        return writeMessage("", message, capacity);
    }
}

static int moduleSheets(const brenk_page_document* document) {
    return document != nullptr ? documentOf(document)->sheets() : 0;
}

static std::size_t moduleFailure(const brenk_page_document* document, int error, char* message,
                                 std::size_t capacity) {
    try {
        return writeMessage(document != nullptr ? documentOf(document)->failure(error)
                                                : std::string(std::strerror(error)),
                            message, capacity);
    } catch (...) {
        return writeMessage("", message, capacity);
    }
}

static void moduleEndDocument(brenk_page_document* document) {
    delete documentOf(document);
}

static std::size_t moduleTakeOutput(brenk_page_document* document, unsigned char* buffer,
                                    std::size_t capacity) {
    if (document == nullptr || (buffer == nullptr && capacity > 0)) return 0;
    return documentOf(document)->takeOutput({buffer, capacity});
}

}  // extern "C"

constexpr brenk_page_printers_table kTable = {BRENK_PAGE_PRINTERS_VERSION,
                                              moduleOpenPrinters,
                                              moduleClosePrinters,
                                              moduleBeginDocument,
                                              moduleFeed,
                                              moduleFlush,
                                              moduleFinish,
                                              moduleJobLine,
                                              moduleJobQueued,
                                              moduleJobId,
                                              moduleJobQueue,
                                              moduleSheets,
                                              moduleFailure,
                                              moduleEndDocument,
                                              moduleTakeOutput};

}  // namespace brenk::page_printers

// The module's one exported function.
extern "C" __attribute__((visibility("default"))) const brenk_page_printers_table*
brenk_page_printers_entry(void) {
    return &brenk::page_printers::kTable;
}
