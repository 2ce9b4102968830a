// The host's print system as a printer: a PDF document sent as one job to a queue of the print
// server that the user's environment names, found the way the print commands find it
// (CUPS_SERVER or client.conf for the server; the queue named, or LPDEST, PRINTER, the user's
// lpoptions default and the server's default), with the job options of the command line on top
// of the options saved for that queue.
//
// The server is asked at start-up (findPrintDestination) whether the queue exists and takes
// jobs of PDF documents. The job itself is created on the server only when the first byte of the
// document is written, and the document is streamed to the server as it is written, so a long
// report is neither held in memory nor kept waiting for its end.
//
// Nothing here is shared between objects; libcups keeps some state of its own per thread (the
// last error, the server, user and home directory it read from the environment on the thread's
// first call), and on its first call it sets SIGPIPE to be ignored in the whole process.
//
// No password is ever asked for: a server that wants one refuses the request, and the refusal
// is reported like any other.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenk::page_printers {

// An option of a job, NAME=VALUE, as `lp -o` takes it.
struct PrintOption {
    std::string name;
    std::string value;
    friend bool operator==(const PrintOption&, const PrintOption&) = default;
};

// How long one exchange with the print server may take (connecting, one request, a write the
// server does not take) before it counts as failed. Cancelling a job waits at most 2 s.
inline constexpr std::chrono::milliseconds kPrintServerTimeout{30000};

struct FoundPrintDestination;

// A queue that the print server knows and that accepts jobs of PDF documents, with the options
// a job for it carries. Move-only.
class PrintDestination {
  public:
    ~PrintDestination();
    PrintDestination(PrintDestination&&) noexcept;
    PrintDestination& operator=(PrintDestination&&) noexcept;

    // "NAME", or "NAME/INSTANCE" for an instance saved with lpoptions.
    const std::string& queue() const { return queue_; }
    // The server as the user's environment names it: a socket path, or HOST:PORT.
    const std::string& server() const { return serverLabel_; }
    // The job options: the command line's, then those saved for the queue (lpoptions) and the
    // queue's defaults that the command line does not set, as a print command sends them.
    std::vector<PrintOption> jobOptions() const;

  private:
    friend class PrintJob;
    friend FoundPrintDestination findPrintDestination(const std::optional<std::string>&,
                                                      const std::vector<PrintOption>&,
                                                      std::chrono::milliseconds);
    struct Parts;
    explicit PrintDestination(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> parts_;
    std::string queue_;
    std::string serverLabel_;
};

// What the start-up check found: a destination, or one line that names the queue ("print queue
// "NAME"" or "the default print destination") and the server, and says what went wrong
// (the server cannot be reached, no such queue, no default destination, not accepting jobs,
// cannot print a PDF document).
struct FoundPrintDestination {
    std::optional<PrintDestination> destination;
    std::string error;
};

// The start-up check. queue: "NAME" or "NAME/INSTANCE", or none for the user's default. The
// options are the command line's (see parsePrintOption). Asks the server; waits at most about
// `timeout` for each exchange.
FoundPrintDestination findPrintDestination(const std::optional<std::string>& queue,
                                           const std::vector<PrintOption>& options,
                                           std::chrono::milliseconds timeout = kPrintServerTimeout);

// Whether a job option names the job's paper: media or PageSize, in any case.
inline bool namesPaper(const PrintOption& option) {
    const auto is = [&option](std::string_view name) {
        return option.name.size() == name.size() &&
               std::equal(name.begin(), name.end(), option.name.begin(), [](char a, char b) {
                   return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
               });
    };
    return is("media") || is("pagesize");
}

// The print system's name of a paper of this size (in points), as a job's media option takes
// it: a self-describing name such as "na_legal_8.5x14in" or "iso_a4_210x297mm".
std::string mediaNameFor(double widthPt, double heightPt);

// How a job ended.
struct PrintJobEnd {
    enum class Outcome : std::uint8_t {
        NoJob,      // nothing was written: no job was made
        Queued,     // the server has the whole document
        Failed,     // the server refused the job or the document, or could not be reached
        Cancelled,  // cancel() was called
    };
    Outcome outcome = Outcome::NoJob;
    int jobId = 0;      // the server's job id, 0 when no job was made
    std::string queue;  // the destination's queue
    // One line for standard error: "request id is QUEUE-ID (1 file(s))" when queued, as the
    // print commands say it; for a failure the queue, the job id if there is one, and what the
    // server said; "" for NoJob.
    std::string line;
};

// One job of one PDF document for a destination. The job is created on the server by the
// first write of at least one byte, with the job name `title`, the destination's job options
// and one document of type application/pdf, which each write then streams to the server.
//
// write() returns 0, or EIO once the server has refused the job or the document, has gone away,
// or has taken nothing for the time-out; the first failure is kept and every later write
// returns EIO at once. The writer raises its printer fault on EIO.
//
// finish() ends the document and returns what the server said. A job that failed while its
// document was being sent is cancelled on the server (as far as it can still be reached), so no
// half document is printed. Call finish() at every end of a run except one by a signal, also
// after a run-time error: what was printed until then is a whole document, and it is printed, as
// a printer keeps the pages it has been sent.
//
// cancel() is for a run ended by a signal: the document is cut off and the job cancelled. It
// must not be called from a signal handler (it talks to the server). After finish() or cancel()
// every write returns EIO, and either call returns the first end again.
//
// A job destroyed while its document is open is cancelled. SIGPIPE is held back while the job
// talks to the server: a server that has gone shows as a failure, never as the signal, even
// where the program has set SIGPIPE back to its default action.
class PrintJob {
  public:
    static constexpr std::string_view kTitle = "BRENK STUDENT REPORT";
    static constexpr std::string_view kDocumentName = "BRENK STUDENT REPORT";

    explicit PrintJob(PrintDestination destination, std::string title = std::string(kTitle),
                      std::chrono::milliseconds timeout = kPrintServerTimeout);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    int write(std::span<const std::uint8_t> bytes);
    PrintJobEnd finish();
    PrintJobEnd cancel();

    const PrintDestination& destination() const { return destination_; }
    // The server's job id once the job is made, else 0.
    int jobId() const { return jobId_; }
    // The first failure as one line, "" while there is none.
    const std::string& failure() const { return failure_; }

  private:
    enum class State : std::uint8_t { Waiting, Open, Failed, Ended };
    struct Connection;

    bool create();
    void fail(std::string line);
    void cancelOnServer();
    PrintJobEnd end(PrintJobEnd::Outcome outcome, std::string line);
    std::string jobLabel() const;

    PrintDestination destination_;
    std::string title_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Connection> connection_;
    State state_ = State::Waiting;
    int jobId_ = 0;
    std::string failure_;
    std::optional<PrintJobEnd> ended_;
};

}  // namespace brenk::page_printers
