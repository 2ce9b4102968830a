// A page printer's port (pdf:, text:, cups): the port's bytes are fed to its document in the
// page printers' module, which makes each sheet into the document's bytes as soon as the sheet
// is finished; the host writes those to the port's file at once, through the file sink, so a
// failure of the file is the port's status no later than the next screen output, as a raw
// printer's is:
//  - pdf:PATH: a file that replaces PATH whole at the end (base::FileReplacement, made at the
//    document's first byte): a reader never sees half a document, a run that printed nothing
//    or was ended by a signal leaves the file as it was, a FIFO or device is written in place (as a
//    pipe: its reader is waited for at every flush), and a PATH that has become one of the run's
//    inputs is not replaced;
//  - text:PATH: the file appended to and locked as the raw printer file is (printer_file.hpp),
//    a form feed first when it already holds text; when the file fails (a full disk), a file
//    the run made is removed and one that was there is cut back to what it held, so a failed
//    run leaves what was there, as a PDF's does;
//  - pdf:- and text:-: standard output, written as the raw printer's `-` is (printer_file.hpp),
//    with no form feed first;
//  - cups: no file; the module streams the document to the print job.
#pragma once

#include <memory>
#include <string>

#include "base/replace_file.hpp"
#include "host/linux/disk/run_inputs.hpp"
#include "host/linux/host_config.hpp"
#include "host/linux/printer/page_printer_module.hpp"
#include "host/linux/printer/port_sink.hpp"
#include "host/linux/printer/printer_file.hpp"
#include "host/linux/printer/printer_syscalls.hpp"

namespace brenk::platform::host {

class PageSink final : public PortSink {
  public:
    PageSink(PrinterSpec printerSpec, std::unique_ptr<PageDocument> document, PrinterSyscalls& sys,
             const base::SinkWaits& waits, const RunInputs* inputs, WaitNote note);
    ~PageSink() override;

    int take(std::uint8_t* bytes, std::size_t& fill) override;
    int flush() override;
    std::string finish(bool atOnce, std::string& report) override;
    int appendedFile() const override { return fd_; }

  private:
    // The document's bytes made so far, to the file (opened at the first of them).
    int writeOutput();
    bool openFile();
    int documentFailed(int error);
    // A failed text file as it was before the run: removed when the run made it, else cut back
    // to the size it had.
    void takeBackText();

    PrinterSpec printerSpec_;
    std::unique_ptr<PageDocument> document_;
    PrinterSyscalls& sys_;
    const RunInputs* inputs_;
    WaitNote note_;
    bool fileOpened_ = false;
    std::unique_ptr<base::FileReplacement> replaced_;  // pdf:PATH
    int fd_ = -1;                                      // text:, or standard output
    bool cutShort_ = false;  // a print job's wait cut short as the run ends: the rest is dropped
    bool existedBefore_ = false;  // text:PATH: the file was there before the run
};

}  // namespace brenk::platform::host
