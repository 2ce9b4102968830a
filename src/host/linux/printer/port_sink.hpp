// What a printer port prints to, made at the port's first byte: a raw file (printer_file.hpp),
// a printer command (printer_command.hpp) or a page printer's document (page_port.hpp). The
// port's bytes collect in the port's buffer; the sink takes them when it is full and at every
// flush, and writes through a file sink (base/file_sink.hpp), whose first failure, in the
// host's terms, is the sink's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_sink.hpp"

namespace brenk::platform::host {

// What a port did with the report, for the line that says where it went.
struct PortDelivery {
    bool opened = false;      // a byte was sent: the sink was opened (the command started)
    std::uint64_t bytes = 0;  // the bytes the sink's file or pipe took
    // A file the bytes or the sheets were appended to: its size when it was opened, 0 for a
    // new or empty file.
    std::uint64_t sizeBefore = 0;
    int sheets = 0;     // a page printer's sheets
    std::string job;    // a print job's line ("request id is ..."), "" for none
    std::string queue;  // its queue
    bool jobQueued = false;
    // The port's first failure in the host's terms ("8A.pdf: No space left on device"), "" for
    // none; and for a page printer's file, what became of it: written in place (a device, a
    // FIFO, standard output), with the sheets that reached it whole before the failure.
    std::string failure;
    bool inPlace = false;
    int sheetsDelivered = 0;
};

class PortSink {
  public:
    virtual ~PortSink() = default;
    PortSink(const PortSink&) = delete;
    PortSink& operator=(const PortSink&) = delete;

    // The port's bytes, the first `fill` of `bytes`: written out, or laid out with the sheets
    // finished written. `fill` becomes 0 (see base::FileSink::writeOut for a signal that ends
    // the run meanwhile). 0 or the errno of the sink's first failure.
    virtual int take(std::uint8_t* bytes, std::size_t& fill) = 0;
    // After take, before the display shows more: what the port must know to have gone out (a
    // pipe's or FIFO's reader, the certain part of a document). 0 or the first failure.
    virtual int flush() = 0;
    // The end of the run, after the last take; atOnce: an ending signal came, so nothing is
    // waited for. The file is closed (a PDF renamed into place), a command waited for, a
    // document completed. Returns "" or a line for standard error; `report` gets a line that
    // reports without a failure (a print job's id).
    virtual std::string finish(bool atOnce, std::string& report) = 0;
    // The descriptor of the file the port appends to, -1 for none (yet).
    virtual int appendedFile() const { return -1; }
    // What the sink did with the report so far (the sheets and the print job: after finish).
    PortDelivery delivery() const {
        PortDelivery delivery = delivery_;
        delivery.opened = true;
        delivery.bytes = out_.written();
        return delivery;
    }

    int failure() const { return out_.failure(); }
    // The first failure in the host's terms ("/dev/full: No space left on device").
    const std::string& detail() const { return out_.detail(); }

  protected:
    explicit PortSink(base::SinkCalls& calls, const base::SinkWaits& waits) : out_(calls) {
        out_.setWaits(waits);
    }

    base::FileSink out_;
    PortDelivery delivery_;  // the sink's own part: what the file held, the sheets, the job
};

}  // namespace brenk::platform::host
