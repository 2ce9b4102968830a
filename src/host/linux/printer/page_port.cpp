#include "host/linux/printer/page_port.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenk::platform::host {

namespace {

constexpr std::uint8_t kFormFeed[] = {'\f'};

}  // namespace

PageSink::PageSink(PrinterSpec printerSpec, std::unique_ptr<PageDocument> document,
                   PrinterSyscalls& sys, const base::SinkWaits& waits, const RunInputs* inputs,
                   WaitNote note)
    : PortSink(sys, waits),
      printerSpec_(std::move(printerSpec)),
      document_(std::move(document)),
      sys_(sys),
      inputs_(inputs),
      note_(std::move(note)) {}

PageSink::~PageSink() {
    if (fd_ >= 0) sys_.close(fd_);
}

int PageSink::documentFailed(int error) {
    // A print job's wait that the run's end cut short is no failure of the printer: as for a
    // file that takes nothing while the run ends at once, the rest is dropped.
    if (out_.waits().stopped && out_.waits().stopped()) {
        cutShort_ = true;
        return 0;
    }
    out_.fail(error, document_->failure(error));
    return failure();
}

bool PageSink::openFile() {
    fileOpened_ = true;
    if (printerSpec_.kind == PrinterSpec::Kind::Pdf && !printerSpec_.standardOutput) {
        replaced_ =
            std::make_unique<base::FileReplacement>(printerSpec_.target, base::kNamedOutputRules);
        if (replaced_->open()) {
            replaced_->attach(out_);
            delivery_.inPlace = replaced_->inPlace();
            return true;
        }
        out_.fail(replaced_->error(), replaced_->failure());
        return false;
    }
    struct stat before {};
    existedBefore_ = ::stat(printerSpec_.target.c_str(), &before) == 0;
    if (!openPrinterFile(printerSpec_, sys_, out_, inputs_, note_, fd_)) return false;
    struct stat st {};
    delivery_.inPlace = sys_.fstat(fd_, st) != 0 || !S_ISREG(st.st_mode);
    if (printerSpec_.kind != PrinterSpec::Kind::Text || printerSpec_.standardOutput) return true;
    // This run's sheets follow the text already there after a form feed, as sheets do.
    delivery_.sizeBefore = sizeBefore(sys_, fd_);
    if (delivery_.sizeBefore > 0) out_.write(kFormFeed);
    return true;
}

int PageSink::writeOutput() {
    while (failure() == 0 && document_->outputWaiting()) {
        if (!fileOpened_ && !openFile()) break;
        const std::span<std::uint8_t> room = out_.space();
        out_.added(document_->takeOutput(room));
    }
    // The sheets just finished go to the file now, not when the buffer is full.
    if (fileOpened_ && out_.drain() == 0 && !document_->outputWaiting())
        delivery_.sheetsDelivered = document_->sheets();
    return failure();
}

void PageSink::takeBackText() {
    struct stat open {};
    struct stat named {};
    if (sys_.fstat(fd_, open) != 0 || !S_ISREG(open.st_mode)) return;
    if (!existedBefore_) {
        // Only the file this run made, still at its name (through a link that led nowhere
        // before, the file it made there; the link stays).
        char made[PATH_MAX];
        if (::realpath(printerSpec_.target.c_str(), made) != nullptr &&
            ::lstat(made, &named) == 0 && named.st_dev == open.st_dev &&
            named.st_ino == open.st_ino)
            ::unlink(made);
    } else if (::ftruncate(fd_, static_cast<off_t>(delivery_.sizeBefore)) != 0) {
        return;  // what was appended stays; the failure has been said
    }
}

int PageSink::take(std::uint8_t* bytes, std::size_t& fill) {
    if (failure() != 0 || cutShort_) {
        fill = 0;
        return failure();
    }
    const int error = document_->feed({bytes, fill});
    fill = 0;
    if (error != 0) return documentFailed(error);
    return writeOutput();
}

int PageSink::flush() {
    if (failure() != 0 || cutShort_) return failure();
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
            return inputs_ != nullptr ? inputs_->refusal(printerSpec_.target, target)
                                      : std::string();
        };
        // A run ended by a signal keeps the file as it was: its document was cut short.
        if (failure() != 0 || atOnce)
            replaced_->abandon();
        else if (!replaced_->commit(refusal))
            out_.fail(replaced_->error(), replaced_->failure());
    }
    if (fd_ >= 0) {
        if (!atOnce) out_.awaitReader();
        // The file is still locked: a failed run's text is taken back before another run's.
        if (failure() != 0 && printerSpec_.kind == PrinterSpec::Kind::Text &&
            !printerSpec_.standardOutput)
            takeBackText();
        sys_.close(fd_);
        fd_ = -1;
    }
    std::string line = document_->jobLine();
    delivery_.sheets = document_->sheets();
    delivery_.job = line;
    delivery_.queue = document_->jobQueue();
    delivery_.jobQueued = document_->jobQueued();
    if (delivery_.jobQueued) {
        report = std::move(line);
        return "";
    }
    return line;
}

}  // namespace brenk::platform::host
