#include "platform/linux/page_port.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace brenk::platform::host {

namespace {

constexpr std::uint8_t kFormFeed[] = {'\f'};

}  // namespace

PageSink::PageSink(PrinterSpec spec, std::unique_ptr<PageDocument> document, PrinterSyscalls& sys,
                   const base::SinkWaits& waits, const RunInputs* inputs, WaitNote note)
    : PortSink(sys, waits),
      spec_(std::move(spec)),
      document_(std::move(document)),
      sys_(sys),
      inputs_(inputs),
      note_(std::move(note)) {}

PageSink::~PageSink() {
    if (textFd_ >= 0) sys_.close(textFd_);
}

int PageSink::documentFailed(int error) {
    out_.fail(error, document_->failure(error));
    return failure();
}

bool PageSink::openFile() {
    fileOpened_ = true;
    if (spec_.kind == PrinterSpec::Kind::Pdf) {
        replaced_ = std::make_unique<base::ReplacedOutput>(spec_.target, out_);
        if (replaced_->open()) return true;
        out_.fail(replaced_->error(), replaced_->failure());
        return false;
    }
    if (!openPrinterFile(spec_, sys_, out_, inputs_, note_, textFd_)) return false;
    // This run's sheets follow the text already there after a form feed, as sheets do.
    struct stat st {};
    if (sys_.fstat(textFd_, st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out_.write(kFormFeed);
    return true;
}

int PageSink::writeOutput() {
    while (failure() == 0 && document_->outputWaiting()) {
        if (!fileOpened_ && !openFile()) break;
        const std::span<std::uint8_t> room = out_.space();
        out_.added(document_->takeOutput(room));
    }
    // The sheets just finished go to the file now, not when the buffer is full.
    if (fileOpened_) out_.drain();
    return failure();
}

int PageSink::take(std::uint8_t* bytes, std::size_t& fill) {
    if (failure() != 0) {
        fill = 0;
        return failure();
    }
    const int error = document_->feed({bytes, fill});
    fill = 0;
    if (error != 0) return documentFailed(error);
    return writeOutput();
}

int PageSink::flush() {
    if (failure() != 0) return failure();
    if (const int error = document_->flush(); error != 0) return documentFailed(error);
    if (writeOutput() == 0) out_.awaitReader();
    return failure();
}

std::string PageSink::finish(bool atOnce, std::string& report) {
    // The document is completed with the sheets printed so far, whatever ended the run; a print
    // job of a run that ends at once is cancelled.
    const int error = document_->finish(atOnce);
    if (error != 0) documentFailed(error);
    writeOutput();
    if (replaced_) {
        const auto refusal = [this](const struct stat& target) {
            return inputs_ != nullptr ? inputs_->refusal(spec_.target, target) : std::string();
        };
        if (failure() != 0)
            replaced_->abandon();
        else if (!replaced_->commit(refusal))
            out_.fail(replaced_->error(), replaced_->failure());
    }
    if (textFd_ >= 0) {
        if (!atOnce) out_.awaitReader();
        sys_.close(textFd_);
        textFd_ = -1;
    }
    std::string line = document_->jobLine();
    if (document_->jobQueued()) {
        report = std::move(line);
        return "";
    }
    return line;
}

}  // namespace brenk::platform::host
