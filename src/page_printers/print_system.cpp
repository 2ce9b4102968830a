// Jobs for the host's print system through libcups.
//
// Every exchange uses a connection of this object's own to the server that the environment
// named at the start-up check (not libcups's shared per-thread connection, and not the host
// part of the queue's printer URI, which for a server on a socket names "localhost" and port
// 631). Each connection has the time-out set, with a callback that gives up, so a server that
// stops answering fails the exchange instead of holding the run.
#include "page_printers/print_system.hpp"

#include <cups/cups.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace brenk::page_printers {

namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct InfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;

// While this thread talks to the server: SIGPIPE is held back, and one that a write raised is
// taken away again before the mask is restored (one that was already pending stays), so a server
// that has gone shows only as a failed write; and no password is asked for (libcups would
// otherwise prompt on the terminal, in the middle of the display), so a server that wants one
// refuses the request.
class TalkingToServer {
  public:
    TalkingToServer() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        cupsSetPasswordCB2(noPassword, nullptr);
    }
    ~TalkingToServer() {
        cupsSetPasswordCB2(nullptr, nullptr);  // libcups's own again
        if (!alreadyPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec none{0, 0};
                sigtimedwait(&pipe_, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    TalkingToServer(const TalkingToServer&) = delete;
    TalkingToServer& operator=(const TalkingToServer&) = delete;

  private:
    static const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
        return nullptr;
    }

    sigset_t pipe_;
    sigset_t previous_;
    bool alreadyPending_ = false;
};

// A cancel is the last word to a server that may have stopped answering: it is not waited for
// long.
constexpr std::chrono::milliseconds kCancelTimeout{2000};

// libcups asks this when a read or write has waited for the time-out: 0 is "give up".
int giveUp(http_t*, void*) {
    return 0;
}

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

// Why a document's stream failed: the server's HTTP answer, or the connection's error (a server
// that has gone, a time-out), or else what libcups last said.
std::string streamError(http_t* http, http_status_t status) {
    if (status >= HTTP_STATUS_BAD_REQUEST) return httpStatus(status);
    if (int error = httpError(http)) {
        // A send that timed out ends with EAGAIN.
        if (error == EAGAIN || error == EWOULDBLOCK) error = ETIMEDOUT;
        return std::strerror(error);
    }
    return lastCupsError();
}

// A failed request: an IPP error, or a status of the HTTP layer.
bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_CONFLICTING;
}

struct Server {
    std::string name;  // a socket path or a host name
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;

    std::string label() const {
        if (!name.empty() && name.front() == '/') return name;
        return name + ":" + std::to_string(port);
    }
};

struct Connected {
    Http http;
    std::string error;  // why there is no connection
};

// Why a connect to the server fails. libcups reports every failed connect as EHOSTDOWN; this
// tries once more with plain sockets to find the real reason (ENOENT for a missing socket,
// ECONNREFUSED where nobody listens, ETIMEDOUT).
int connectError(const Server& server, int timeoutMs) {
    auto attempt = [timeoutMs](int family, const sockaddr* address, socklen_t size) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        int error = 0;
        if (::connect(fd, address, size) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = ::poll(&p, 1, timeoutMs);
                socklen_t length = sizeof error;
                if (ready == 0)
                    error = ETIMEDOUT;
                else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        ::close(fd);
        return error;
    };
    if (!server.name.empty() && server.name.front() == '/') {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (server.name.size() >= sizeof address.sun_path) return ENAMETOOLONG;
        std::memcpy(address.sun_path, server.name.c_str(), server.name.size() + 1);
        return attempt(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(server.name.c_str(), std::to_string(server.port).c_str(), &hints, &list) != 0)
        return EHOSTUNREACH;
    int error = EHOSTUNREACH;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        error = attempt(a->ai_family, a->ai_addr, a->ai_addrlen);
        if (error == 0) break;
    }
    ::freeaddrinfo(list);
    return error;
}

Connected connect(const Server& server, std::chrono::milliseconds timeout) {
    http_t* made = httpConnect2(server.name.c_str(), server.port, nullptr, AF_UNSPEC,
                                server.encryption, 1, 0, nullptr);
    if (!made) return {nullptr, lastCupsError()};  // the name is not known
    Http http(made);
    const int ms = std::max(1, static_cast<int>(timeout.count()));
    if (httpReconnect2(http.get(), ms, nullptr) != 0) {
        const int error = connectError(server, ms);
        return {nullptr, error ? std::strerror(error) : lastCupsError()};
    }
    // libcups waits for its time-out twice over before it asks the callback (a blocked send, then
    // a poll for the rest): half of ours each.
    httpSetTimeout(http.get(), static_cast<double>(timeout.count()) / 2000.0, giveUp, nullptr);
    return {std::move(http), ""};
}

// A queue name as the print commands take it: NAME or NAME/INSTANCE, each part non-empty and
// without spaces, control characters or another '/'.
bool validQueue(std::string_view queue) {
    if (queue.empty()) return false;
    const auto slash = queue.find('/');
    if (slash == 0 || slash + 1 == queue.size()) return false;
    if (slash != std::string_view::npos && queue.find('/', slash + 1) != std::string_view::npos)
        return false;
    for (char c : queue)
        if (c == ' ' || isControl(c)) return false;
    return true;
}

}  // namespace

struct PrintDestination::Parts {
    Server server;
    Dest dest;
    // The queue's description as the start-up check read it; the job uses it again (its URI
    // and resource), which spares the job one request to the server.
    Info info;
    int optionCount = 0;
    cups_option_t* options = nullptr;

    ~Parts() { cupsFreeOptions(optionCount, options); }
};

PrintDestination::PrintDestination(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
    queue_ = parts_->dest->name;
    if (parts_->dest->instance) queue_ += std::string("/") + parts_->dest->instance;
    serverLabel_ = parts_->server.label();
}
PrintDestination::~PrintDestination() = default;
PrintDestination::PrintDestination(PrintDestination&&) noexcept = default;
PrintDestination& PrintDestination::operator=(PrintDestination&&) noexcept = default;

std::vector<PrintOption> PrintDestination::jobOptions() const {
    std::vector<PrintOption> list;
    for (int i = 0; i < parts_->optionCount; ++i)
        list.push_back({parts_->options[i].name, parts_->options[i].value});
    return list;
}

FoundPrintDestination findPrintDestination(const std::optional<std::string>& queue,
                                           const std::vector<PrintOption>& options,
                                           std::chrono::milliseconds timeout) {
    const std::string what =
        queue ? "print queue " + quoted(*queue) : std::string("the default print destination");
    auto failure = [](std::string line) { return FoundPrintDestination{std::nullopt, line}; };
    if (queue && !validQueue(*queue)) return failure(what + ": not a queue name");

    auto parts = std::make_unique<PrintDestination::Parts>();
    parts->server = Server{cupsServer(), ippPort(), cupsEncryption()};
    const std::string label = parts->server.label();

    Connected connected;
    {
        TalkingToServer talking;
        connected = connect(parts->server, timeout);
    }
    if (!connected.http)
        return failure(what + ": cannot reach the print server " + label + ": " + connected.error);

    std::string name;
    std::string instance;
    if (queue) {
        const auto slash = queue->find('/');
        name = queue->substr(0, slash);
        if (slash != std::string::npos) instance = queue->substr(slash + 1);
    }
    cups_dest_t* found = nullptr;
    {
        TalkingToServer talking;
        found = cupsGetNamedDest(connected.http.get(), queue ? name.c_str() : nullptr,
                                 instance.empty() ? nullptr : instance.c_str());
    }
    if (!found) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || httpError(connected.http.get()) != 0)
            return failure(what + ": cannot reach the print server " + label + ": " +
                           lastCupsError());
        return failure(what + " on the print server " + label + ": " + lastCupsError());
    }
    parts->dest.reset(found);
    const cups_dest_t& dest = *parts->dest;

    const std::string resolved =
        std::string(dest.name) + (dest.instance ? std::string("/") + dest.instance : "");
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
    if (accepting && std::strcmp(accepting, "false") == 0) {
        const char* message =
            cupsGetOption("printer-state-message", dest.num_options, dest.options);
        return failure("print queue " + quoted(resolved) + " on the print server " + label +
                       " is not accepting jobs" +
                       (message && *message ? std::string(": ") + message : std::string()));
    }

    // A queue that has no way to print a PDF document would refuse the report's document only
    // at its end.
    Info& info = parts->info;
    {
        TalkingToServer talking;
        info.reset(cupsCopyDestInfo(connected.http.get(), parts->dest.get()));
    }
    if (!info)
        return failure("print queue " + quoted(resolved) + " on the print server " + label + ": " +
                       lastCupsError());
    if (!cupsCheckDestSupported(connected.http.get(), parts->dest.get(), info.get(),
                                "document-format", CUPS_FORMAT_PDF))
        return failure("print queue " + quoted(resolved) + " on the print server " + label +
                       " does not take PDF documents");

    // The command line's options first; then, as the print commands do, every option saved
    // for the queue or defaulted by it that the command line does not set.
    for (const PrintOption& option : options)
        parts->optionCount = cupsAddOption(option.name.c_str(), option.value.c_str(),
                                           parts->optionCount, &parts->options);
    for (int i = 0; i < dest.num_options; ++i)
        if (!cupsGetOption(dest.options[i].name, parts->optionCount, parts->options))
            parts->optionCount = cupsAddOption(dest.options[i].name, dest.options[i].value,
                                               parts->optionCount, &parts->options);

    return {PrintDestination(std::move(parts)), ""};
}

std::string mediaNameFor(double widthPt, double heightPt) {
    // The print system measures media in hundredths of a millimetre.
    const auto hundredths = [](double points) {
        return static_cast<int>(std::lround(points * 2540.0 / 72.0));
    };
    if (const pwg_media_t* media = pwgMediaForSize(hundredths(widthPt), hundredths(heightPt)))
        return media->pwg;
    return "";
}

struct PrintJob::Connection {
    Http http;
};

PrintJob::PrintJob(PrintDestination destination, std::string title,
                   std::chrono::milliseconds timeout)
    : destination_(std::move(destination)), title_(std::move(title)), timeout_(timeout) {}

PrintJob::~PrintJob() {
    if (state_ == State::Open) cancel();
}

std::string PrintJob::jobLabel() const {
    return "print job " + destination_.queue() + "-" + std::to_string(jobId_);
}

void PrintJob::fail(std::string line) {
    if (state_ == State::Waiting || state_ == State::Open) state_ = State::Failed;
    if (failure_.empty()) failure_ = std::move(line);
}

bool PrintJob::create() {
    const auto& parts = *destination_.parts_;
    const std::string queue = "print queue " + quoted(destination_.queue());
    TalkingToServer talking;
    Connected connected = connect(parts.server, timeout_);
    if (!connected.http) {
        fail(queue + ": cannot reach the print server " + destination_.server() + ": " +
             connected.error);
        return false;
    }
    auto connection = std::make_unique<Connection>();
    connection->http = std::move(connected.http);
    http_t* http = connection->http.get();
    cups_dest_t* dest = parts.dest.get();
    cups_dinfo_t* info = parts.info.get();
    int id = 0;
    const ipp_status_t created =
        cupsCreateDestJob(http, dest, info, &id, title_.c_str(), parts.optionCount, parts.options);
    if (failed(created) || id <= 0) {
        fail(queue + ": the print server " + destination_.server() +
             " refused the job: " + lastCupsError());
        return false;
    }
    jobId_ = id;
    connection_ = std::move(connection);
    const http_status_t started =
        cupsStartDestDocument(http, dest, info, jobId_, std::string(kDocumentName).c_str(),
                              CUPS_FORMAT_PDF, 0, nullptr, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        fail(jobLabel() + ": the print server refused the document: " + lastCupsError());
        return false;
    }
    state_ = State::Open;
    return true;
}

int PrintJob::write(std::span<const std::uint8_t> bytes) {
    if (state_ == State::Failed || state_ == State::Ended) return EIO;
    if (bytes.empty()) return 0;
    if (state_ == State::Waiting && !create()) return EIO;
    TalkingToServer talking;
    const http_status_t status = cupsWriteRequestData(
        connection_->http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (status != HTTP_STATUS_CONTINUE) {
        fail(jobLabel() + ": the print server stopped taking the document: " +
             streamError(connection_->http.get(), status));
        return EIO;
    }
    return 0;
}

void PrintJob::cancelOnServer() {
    if (jobId_ <= 0) return;
    // The document's connection is in the middle of a request: cut it off, and ask over a new
    // one.
    connection_.reset();
    TalkingToServer talking;
    Connected connected = connect(destination_.parts_->server, std::min(timeout_, kCancelTimeout));
    if (!connected.http) return;
    cupsCancelDestJob(connected.http.get(), destination_.parts_->dest.get(), jobId_);
}

PrintJobEnd PrintJob::end(PrintJobEnd::Outcome outcome, std::string line) {
    state_ = State::Ended;
    connection_.reset();
    ended_ = PrintJobEnd{outcome, jobId_, destination_.queue(), std::move(line)};
    return *ended_;
}

PrintJobEnd PrintJob::finish() {
    if (ended_) return *ended_;
    switch (state_) {
        case State::Waiting:
            return end(PrintJobEnd::Outcome::NoJob, "");
        case State::Failed:
            cancelOnServer();
            return end(PrintJobEnd::Outcome::Failed, failure_);
        case State::Open:
            break;
        case State::Ended:
            return end(PrintJobEnd::Outcome::NoJob, "");
    }
    ipp_status_t status;
    {
        TalkingToServer talking;
        status = cupsFinishDestDocument(connection_->http.get(), destination_.parts_->dest.get(),
                                        destination_.parts_->info.get());
    }
    if (failed(status)) {
        fail(jobLabel() + ": the print server did not take the document: " + lastCupsError());
        cancelOnServer();
        return end(PrintJobEnd::Outcome::Failed, failure_);
    }
    return end(PrintJobEnd::Outcome::Queued, "request id is " + destination_.queue() + "-" +
                                                 std::to_string(jobId_) + " (1 file(s))");
}

PrintJobEnd PrintJob::cancel() {
    if (ended_) return *ended_;
    cancelOnServer();
    if (jobId_ <= 0) return end(PrintJobEnd::Outcome::NoJob, "");
    return end(PrintJobEnd::Outcome::Cancelled, jobLabel() + ": cancelled");
}

}  // namespace brenk::page_printers
