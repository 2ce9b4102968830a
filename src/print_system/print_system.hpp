// The host's print system as a printer: a PDF document sent as one job to a queue of the print
// server that the user's environment names, found the way the print commands find it
// (CUPS_SERVER or client.conf for the server; the queue named, or LPDEST, PRINTER, the user's
// lpoptions default and the server's default), with the job options of the command line on top
// of the options saved for that queue.
//
// The server is asked at start-up (findPrintDestination) whether the queue exists, accepts jobs
// and takes PDF documents. The job itself is asked for on the server only when its document
// begins, and the document is streamed to the server as it is written, so a long report is
// neither held in memory nor kept waiting for its end. The job is made held, and released for
// printing only once the server has taken the whole document: a job whose document was cut off
// (the server stopped taking it, the run ended) is never printed with part of its document, even
// by a server that resumes after the run has given up on it.
//
// Every wait for the server (a connect, a request's answer, a write the server does not take)
// gives up when the server has taken nothing and said nothing for the time-out, and at once when
// the run is told to end or the break key is pressed (RunSignals).
//
// Nothing here is shared between objects; libcups keeps some state of its own per thread (the
// last error, the server, user and home directory it read from the environment on the thread's
// first call), and on its first call it sets SIGPIPE to be ignored in the whole process.
//
// No password is ever asked for: a server that wants one refuses the request, and the refusal
// is reported like any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_timeout.hpp"
#include "print_system/print_job_types.hpp"

namespace brenk::page_printers {

// The run's signals as a wait for the print server sees them: a descriptor that becomes readable
// when a signal has come (-1 for none), whether the run ends at once (none: never), and how
// many times the break key has been pressed (none: never). A wait that sees the run end, or the
// break key pressed since it began, gives up at once. `waiting` (none: nothing) is told when a
// wait begins to take time, before the program waits.
struct RunSignals {
    int wakeFd = -1;
    std::function<bool()> ending;
    std::function<unsigned long()> breaks;
    std::function<void()> waiting;
};

struct FoundPrintDestination;
struct ServerConnection;

// A queue that the print server knows and that accepts jobs of PDF documents, with the options
// a job for it carries. Move-only.
class PrintDestination {
  public:
    ~PrintDestination();
    PrintDestination(PrintDestination&&) noexcept;
    PrintDestination& operator=(PrintDestination&&) noexcept;

    // "NAME", or "NAME/INSTANCE" for an instance saved with lpoptions.
    const std::string& queue() const { return queue_; }
    // The server's queue: NAME, without an instance, as a request id names it.
    const std::string& name() const { return name_; }
    // The server as the user's environment names it: a socket path, or HOST:PORT.
    const std::string& server() const { return serverLabel_; }
    // The job options: the command line's, then those saved for the queue (lpoptions) and the
    // queue's defaults that the command line does not set, as a print command sends them.
    std::vector<PrintOption> jobOptions() const;

  private:
    friend class PrintJob;
    friend FoundPrintDestination findPrintDestination(const std::optional<std::string>&,
                                                      const std::vector<PrintOption>&,
                                                      std::chrono::milliseconds, const RunSignals&);
    struct Parts;
    explicit PrintDestination(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> parts_;
    std::string queue_;
    std::string name_;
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
// options are the command line's (see parsePrintOption). The requests: the destination as the
// print commands find it (and, when it is not there, the queues the server has), whether it
// takes PDF documents, and what it supports of the options that the server checks only when it
// makes a job (whole numbers such as copies, page ranges, banner pages, the hold): one it
// would refuse then is refused now, with the values the queue takes.
FoundPrintDestination findPrintDestination(const std::optional<std::string>& queue,
                                           const std::vector<PrintOption>& options,
                                           std::chrono::milliseconds timeout = base::kOutputTimeout,
                                           const RunSignals& signals = {});

// The print system's name of a paper of this size (in points), as a job's media option takes
// it: a self-describing name such as "na_legal_8.5x14in" or "iso_a4_210x297mm".
std::string mediaNameFor(double widthPt, double heightPt);

// One job of one PDF document for a destination. begin() asks the server for the job (the job
// name `title`, the destination's job options, held for now) and returns without waiting for
// the answer, which the first write reads: the server makes the job while the first sheets are
// laid out. The first write of at least one byte begins the job too. The first write then opens
// the job's one document, of type application/pdf, which each write streams to the server.
//
// begin() and write() return 0, or the errno of the first failure, kept for good and returned
// again at once: EIO once the server has refused the job or the document or has gone away;
// ETIMEDOUT once it has taken nothing for the time-out; ECANCELED once a wait was given up
// because the run ends at once; EINTR once the break key ended a wait. The writer raises its
// printer fault on any of them.
//
// finish() ends the document, and once the server has taken all of it releases the job for
// printing; it returns what the server said. A job that failed is cancelled on the server (as
// far as it can still be reached), and as it is held it is never printed with part of its
// document. Call finish() at every end of a run except one by a signal, also after a run-time
// error: what was printed until then is a whole document, and it is printed, as a printer keeps
// the pages it has been sent.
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
    static constexpr std::string_view kTitle = kJobTitle;

    explicit PrintJob(PrintDestination destination, std::string title = std::string(kTitle),
                      std::chrono::milliseconds timeout = base::kOutputTimeout,
                      RunSignals signals = {});
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // name: what the job and its document are named from now on ("" keeps the title given),
    // unless a job-name option of the destination names them.
    int begin(std::string name = "");
    int write(std::span<const std::uint8_t> bytes);
    // Reads the server's answer to the job's request if begin() asked and no write has read it
    // yet, so that a refused job is known before the display shows anything more: 0, or the
    // first failure as write() returns it.
    int check();
    PrintJobEnd finish();
    PrintJobEnd cancel();

    const PrintDestination& destination() const { return destination_; }
    // The server's job id once the server has answered that it made the job, else 0.
    int jobId() const { return jobId_; }
    // The first failure as one line, "" while there is none.
    const std::string& failure() const { return failure_; }

  private:
    // Waiting: nothing asked yet; Asked: the job asked for, its answer not read; Made: the job
    // is on the server; Open: its document is being sent.
    enum class State : std::uint8_t { Waiting, Asked, Made, Open, Failed, Ended };

    bool ask();
    bool confirm();
    bool openDocument();
    bool release();
    int fail(std::string line, int error);
    int lateJobId();
    void cancelOnServer();
    PrintJobEnd end(PrintJobEnd::Outcome outcome, std::string line);
    std::string jobLabel() const;

    PrintDestination destination_;
    std::string title_;
    std::chrono::milliseconds timeout_;
    RunSignals signals_;
    std::unique_ptr<ServerConnection> connection_;
    State state_ = State::Waiting;
    int jobId_ = 0;
    bool cancelled_ = false;  // the cancel was asked for
    // The job was asked for and the server said nothing in time: its answer may come later.
    bool unanswered_ = false;
    // What may be left on the server of a job whose request was never answered, "" for nothing.
    std::string leftOver_;
    int error_ = 0;
    std::string failure_;
    std::optional<PrintJobEnd> ended_;
};

}  // namespace brenk::page_printers
