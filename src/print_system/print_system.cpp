// Jobs for the host's print system through libcups.
//
// Every exchange uses a connection of this object's own to the server that the environment
// named at the start-up check (not libcups's shared per-thread connection, and not the host
// part of the queue's printer URI, which for a server on a socket names "localhost" and port
// 631). The job's requests are the print commands' own (Create-Job, Send-Document, Release-Job,
// Cancel-Job), made here so that the job can be asked for before its answer is needed and held
// until its document is whole.
//
// Each connection's waits are watched (Watch): libcups waits at most kTick at a time and then
// asks the watch, which waits on for the socket or a signal, and gives up when the run ends at
// once or when the server has taken nothing and said nothing for the time-out.
#include "print_system/print_system.hpp"

#include <cups/cups.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/control_bytes.hpp"

namespace brenk::page_printers {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// While this thread talks to the server: SIGPIPE is held back, and one that a write raised is
// taken away again before the mask is restored (one that was already pending stays), so a server
// that has gone shows only as a failed write; and no password is asked for (libcups would
// otherwise prompt on the terminal, in the middle of the display), so a server that wants one
// refuses the request. Not nested: each exchange holds one.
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

// The longest libcups waits by itself (a poll of the socket, a blocked send) before it asks the
// connection's watch: the longest that the run's end can go unseen there.
constexpr milliseconds kTick{100};

// A cancel is the last word to a server that may have stopped answering: it is not waited for
// long.
constexpr milliseconds kCancelTimeout{2000};

// The send buffer of a connection to the local server's socket (the kernel doubles it, within
// its limit). A socket of the kernel's default size counts as writable again only when less
// than a quarter of it is in use, which one piece of 64 KiB exceeds: every piece would wait
// for the server to read the one before.
constexpr int kLocalSendBuffer = 256 * 1024;

int msOf(Clock::duration d) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1'000'000'000));
}

// Waits at most `slice` for the socket `fd` to be ready for `events`, or for a signal (wakeFd, -1
// for none). A signal that stays unread (one the run does not end for) is not waited for twice.
// Returns whether the socket is ready.
bool waitForSocket(int fd, short events, int wakeFd, Clock::duration slice) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, msOf(slice));
    if (ready > 0 && fds[0].revents == 0) ready = ::poll(fds, 1, msOf(slice));
    return ready > 0 && fds[0].revents != 0;
}

// The waits of one connection. An exchange begins with begin(); whenever libcups has waited a
// tick with nothing to do, it calls onWait(), which gives up (the exchange fails) when the run
// ends at once, or when the server has taken no byte and sent none for the time-out, counted
// afresh when an exchange begins and whenever the server takes bytes (the socket's queue of
// unread bytes shrinks); otherwise it waits for the socket or a signal, at most a tick, and
// lets libcups go on.
class Watch {
  public:
    enum class Cut : std::uint8_t { No, TimedOut, Ending, Break };

    Watch(milliseconds timeout, const RunSignals& signals) : timeout_(timeout), signals_(signals) {}

    // events: what the exchange waits for on the socket, POLLOUT to take bytes or POLLIN for an
    // answer. heedEnding false: the run's end does not cut this exchange short (the last word
    // of a run that ends, which the time-out bounds).
    void begin(short events, bool heedEnding = true) {
        events_ = events;
        heedEnding_ = heedEnding;
        deadline_ = Clock::now() + timeout_;
        queued_ = -1;
        cut_ = Cut::No;
        breaks_ = breaks();
        told_ = false;
    }
    Cut cut() const { return cut_; }

    static int onWait(http_t* http, void* watch) {
        return static_cast<Watch*>(watch)->waitOn(httpGetFd(http)) ? 1 : 0;
    }

  private:
    bool ending() const { return heedEnding_ && signals_.ending && signals_.ending(); }
    unsigned long breaks() const { return signals_.breaks ? signals_.breaks() : 0; }
    // Whether the run ends at once or the break key was pressed since the exchange began: the
    // cut, when there is one.
    bool cutShort() {
        if (ending()) {
            cut_ = Cut::Ending;
            return true;
        }
        if (heedEnding_ && breaks() != breaks_) {
            cut_ = Cut::Break;
            return true;
        }
        return false;
    }

    bool waitOn(int fd) {
        if (cutShort()) return false;
        // The exchange takes time: whatever shows the run's state is brought up to date first.
        if (!told_ && heedEnding_ && signals_.waiting) signals_.waiting();
        told_ = true;
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0) {
            if (queued_ >= 0 && queued < queued_) deadline_ = Clock::now() + timeout_;
            queued_ = queued;
        }
        const auto now = Clock::now();
        if (now >= deadline_) {
            cut_ = Cut::TimedOut;
            return false;
        }
        waitForSocket(fd, events_, heedEnding_ ? signals_.wakeFd : -1,
                      std::min<Clock::duration>(kTick, deadline_ - now));
        return !cutShort();
    }

    milliseconds timeout_;
    const RunSignals& signals_;
    short events_ = POLLIN;
    bool heedEnding_ = true;
    Clock::time_point deadline_{};
    int queued_ = -1;
    Cut cut_ = Cut::No;
    unsigned long breaks_ = 0;  // the break key's count when the exchange began
    bool told_ = false;         // `waiting` was called for this exchange
};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

// A failed request: an IPP error, or a status of the HTTP layer.
bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_CONFLICTING;
}

struct Server {
    std::string name;  // a socket path or a host name
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;

    bool onSocket() const { return !name.empty() && name.front() == '/'; }
    std::string label() const { return onSocket() ? name : name + ":" + std::to_string(port); }
};

// Why an exchange failed, as the errno a write reports and in words.
struct Failure {
    int error = EIO;
    std::string reason;
};

}  // namespace

// A connection to the server and the watch on its waits (which libcups holds the address of).
struct ServerConnection {
    ServerConnection(milliseconds timeout, const RunSignals& signals) : watch(timeout, signals) {}
    http_t* http() const { return handle.get(); }

    Watch watch;
    Http handle;
};

namespace {

// The watch's reason when it gave up, else `otherwise`.
Failure failureOf(const ServerConnection& connection, std::string otherwise) {
    switch (connection.watch.cut()) {
        case Watch::Cut::TimedOut:
            return {ETIMEDOUT, std::strerror(ETIMEDOUT)};
        case Watch::Cut::Ending:
            return {ECANCELED, "the run was told to end"};
        case Watch::Cut::Break:
            return {EINTR, "the break key ended the wait"};
        case Watch::Cut::No:
            break;
    }
    return {EIO, std::move(otherwise)};
}

// Why a document's stream failed: the watch gave up, the server's HTTP answer, or the
// connection's error (a server that has gone), or else what libcups last said.
Failure streamFailure(const ServerConnection& connection, http_status_t status) {
    if (connection.watch.cut() != Watch::Cut::No) return failureOf(connection, "");
    if (status >= HTTP_STATUS_BAD_REQUEST) return {EIO, httpStatus(status)};
    if (const int error = httpError(connection.http())) {
        // A send that timed out ends with EAGAIN.
        if (error == EAGAIN || error == EWOULDBLOCK) return {ETIMEDOUT, std::strerror(ETIMEDOUT)};
        return {EIO, std::strerror(error)};
    }
    return {EIO, lastCupsError()};
}

// A request and the server's answer. A request that the server takes only after an
// authentication or on an encrypted connection is made again the print commands' way, which
// does both.
Ipp exchange(ServerConnection& connection, Ipp request, const char* resource);

// A connect of our own, which a signal cuts short and which tells why it fails (libcups reports
// every failed connect as EHOSTDOWN): 0, or ENOENT for a missing socket, ECONNREFUSED where
// nobody listens, ETIMEDOUT, ECANCELED when the run ends at once.
int tryConnect(const Server& server, milliseconds timeout, const RunSignals& signals) {
    const auto deadline = Clock::now() + timeout;
    const unsigned long breaks = signals.breaks ? signals.breaks() : 0;
    auto attempt = [&](int family, const sockaddr* address, socklen_t size) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        int error = ::connect(fd, address, size) == 0 ? 0 : errno;
        bool told = false;
        while (error == EINPROGRESS) {
            if (signals.ending && signals.ending()) {
                error = ECANCELED;
                break;
            }
            if (signals.breaks && signals.breaks() != breaks) {
                error = EINTR;
                break;
            }
            if (!told && signals.waiting) signals.waiting();
            told = true;
            const auto now = Clock::now();
            if (now >= deadline) {
                error = ETIMEDOUT;
                break;
            }
            if (waitForSocket(fd, POLLOUT, signals.wakeFd,
                              std::min<Clock::duration>(kTick, deadline - now))) {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
        ::close(fd);
        return error;
    };
    if (server.onSocket()) {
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
        if (error == 0 || error == ECANCELED || error == EINTR) break;
    }
    ::freeaddrinfo(list);
    return error;
}

struct Opened {
    std::unique_ptr<ServerConnection> connection;
    int error = 0;       // when there is none: ETIMEDOUT, ECANCELED, or another errno
    std::string reason;  // and why
};

// A connection of its own to the server, its waits watched with `timeout` and `signals`.
Opened open(const Server& server, milliseconds timeout, const RunSignals& signals) {
    // A connect to a socket of this machine is answered at once; one to the network is tried
    // first by a connect of our own, which a signal can cut short, where libcups's waits out its
    // time-out.
    if (!server.onSocket()) {
        if (const int error = tryConnect(server, timeout, signals); error != 0)
            return {nullptr, error,
                    error == EINTR ? "the break key ended the wait" : std::strerror(error)};
    }
    http_t* made = httpConnect2(server.name.c_str(), server.port, nullptr, AF_UNSPEC,
                                server.encryption, 1, 0, nullptr);
    if (!made) return {nullptr, EHOSTUNREACH, lastCupsError()};  // the name is not known
    auto connection = std::make_unique<ServerConnection>(timeout, signals);
    connection->handle.reset(made);
    if (httpReconnect2(made, std::max(1, msOf(timeout)), nullptr) != 0) {
        const int error = tryConnect(server, timeout, signals);
        return {nullptr, error != 0 ? error : EIO,
                error != 0 ? std::strerror(error) : lastCupsError()};
    }
    httpSetTimeout(made, std::chrono::duration<double>(kTick).count(), Watch::onWait,
                   &connection->watch);
    if (server.onSocket()) {
        const int size = kLocalSendBuffer;
        ::setsockopt(httpGetFd(made), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    return {std::move(connection), 0, ""};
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
        if (c == ' ' || base::isControlByte(c)) return false;
    return true;
}

constexpr const char* kHoldUntil = "job-hold-until";

// Sends a request without asking the server to say "100 Continue" first, as libcups's own
// requests do: a server that has stopped and reads the request only after this side has given
// up (a cancel) finds nobody to say it to, and drops the request; and the wait for the word is
// one that nothing cuts short. `document`: a document follows the request, in chunks
// (cupsWriteRequestData). The answer is read with cupsGetResponse.
bool post(http_t* http, ipp_t* request, const char* resource, bool document = false) {
    httpClearFields(http);
    httpSetExpect(http, static_cast<http_status_t>(0));
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, document ? 0 : ippLength(request));  // 0: chunked
    if (httpPost(http, resource) != 0) return false;
    ippSetState(request, IPP_STATE_IDLE);
    for (;;) {
        const ipp_state_t state = ippWrite(http, request);
        if (state == IPP_STATE_DATA) break;
        if (state == IPP_STATE_ERROR) return false;
    }
    return httpFlushWrite(http) >= 0;
}

// Whether the server answered that it takes the request only after an authentication (one
// without a password: this side has none) or on an encrypted connection.
bool wantsMore(http_t* http) {
    const http_status_t status = httpGetStatus(http);
    return status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_UPGRADE_REQUIRED;
}

Ipp exchange(ServerConnection& connection, Ipp request, const char* resource) {
    if (post(connection.http(), request.get(), resource)) {
        Ipp answer(cupsGetResponse(connection.http(), resource));
        if (answer || !wantsMore(connection.http())) return answer;
    }
    if (connection.watch.cut() != Watch::Cut::No) return nullptr;
    return Ipp(cupsDoRequest(connection.http(), request.release(), resource));
}

// ---------------------------------------------------------------- job options checked early

// A whole number as the print system reads an option's value: digits, a sign before them.
std::optional<long> wholeNumber(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const long value = std::stol(std::string(digits));
    return text.front() == '-' ? -value : value;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// "a, b or c".
std::string listed(const std::vector<std::string>& values, const char* last = " or ") {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : i + 1 == values.size() ? last : ", ") + values[i];
    return text;
}

std::vector<std::string> stringsOf(ipp_attribute_t* attribute) {
    std::vector<std::string> values;
    for (int i = 0; i < ippGetCount(attribute); ++i)
        if (const char* value = ippGetString(attribute, i, nullptr)) values.emplace_back(value);
    return values;
}

// A time of day as a hold takes it: HH:MM or HH:MM:SS (the server's clock, UTC).
bool isTimeOfDay(std::string_view text) {
    const std::vector<std::string_view> parts = splitAt(text, ':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    const int limits[] = {23, 59, 59};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].size() != 2) return false;
        const std::optional<long> value = wholeNumber(parts[i]);
        if (!value || *value < 0 || *value > limits[i]) return false;
    }
    return true;
}

// Whether the print server would refuse this job option when the job is made, by what it says
// it supports (`answer`: its NAME-supported attributes): "" or why, with the values it takes.
// Only what the server checks is checked: whole numbers against the ranges or the values it
// supports (copies, number-up, ...), page ranges, the banner pages, the hold. Other values,
// keywords of the queue's options among them, are the server's to take as given.
std::string optionRefusal(ipp_t* answer, const PrintOption& option) {
    // The server's attributes are named in lower case; an option of another case is one of the
    // queue's own (a PPD option such as Copies), which the server takes as given.
    const std::string& name = option.name;
    const std::string& value = option.value;
    if (name == "page-ranges") {
        for (const std::string_view range : splitAt(value, ',')) {
            const std::vector<std::string_view> ends = splitAt(range, '-');
            const std::optional<long> first = wholeNumber(ends.front());
            const std::optional<long> last = ends.size() == 2 ? wholeNumber(ends.back()) : first;
            if (ends.size() > 2 || !first || !last || *first < 1 || *last < *first)
                return "the queue takes page-ranges as pages from 1 and ranges from a lower "
                       "page to a higher one, such as 1-3,5";
        }
        return "";
    }
    ipp_attribute_t* supported =
        ippFindAttribute(answer, (name + "-supported").c_str(), IPP_TAG_ZERO);
    if (supported == nullptr) return "";
    const ipp_tag_t tag = ippGetValueTag(supported);
    if (name == kHoldUntil) {
        const std::vector<std::string> holds = stringsOf(supported);
        if (isTimeOfDay(value) || std::find(holds.begin(), holds.end(), value) != holds.end())
            return "";
        return "the queue holds a job until " + listed(holds) +
               ", or until a time of day HH:MM or HH:MM:SS of the server's clock (UTC)";
    }
    if (name == "job-sheets") {
        const std::vector<std::string> sheets = stringsOf(supported);
        const std::vector<std::string_view> asked = splitAt(value, ',');
        const bool known =
            asked.size() <= 2 && std::all_of(asked.begin(), asked.end(), [&](auto a) {
                return std::find(sheets.begin(), sheets.end(), a) != sheets.end();
            });
        if (known) return "";
        if (sheets.size() == 1)
            return "the queue takes job-sheets " + sheets.front() + " only, or " + sheets.front() +
                   "," + sheets.front() + " for the job's start and end";
        return "the queue takes job-sheets " + listed(sheets) +
               ", or two of them with a comma for the job's start and end";
    }
    // A count of levels, not the values themselves.
    if (name == "job-priority") return "";
    if (tag == IPP_TAG_RANGE) {
        std::vector<std::string> ranges;
        const std::optional<long> number = wholeNumber(value);
        for (int i = 0; i < ippGetCount(supported); ++i) {
            int upper = 0;
            const int lower = ippGetRange(supported, i, &upper);
            if (number && *number >= lower && *number <= upper) return "";
            ranges.push_back("from " + std::to_string(lower) + " to " + std::to_string(upper));
        }
        return "the queue takes " + option.name + " " + listed(ranges) + ", in figures";
    }
    if (tag == IPP_TAG_INTEGER) {
        std::vector<std::string> values;
        const std::optional<long> number = wholeNumber(value);
        for (int i = 0; i < ippGetCount(supported); ++i) {
            if (number && *number == ippGetInteger(supported, i)) return "";
            values.push_back(std::to_string(ippGetInteger(supported, i)));
        }
        return "the queue takes " + option.name + " " + listed(values) + ", in figures";
    }
    return "";
}

// The queues the server has, as a line that says how to name one and how to make one the
// default: for a destination that was not found.
std::string queuesThere(ServerConnection& connection) {
    Ipp request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    Ipp answer;
    {
        TalkingToServer talking;
        connection.watch.begin(POLLIN);
        answer = exchange(connection, std::move(request), "/");
    }
    std::vector<std::string> names;
    if (answer && !failed(cupsLastError()))
        for (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-name", IPP_TAG_NAME); a;
             a = ippFindNextAttribute(answer.get(), "printer-name", IPP_TAG_NAME))
            if (const char* name = ippGetString(a, 0, nullptr)) names.emplace_back(name);
    // A server without queues answers that none was found.
    if (!answer || (failed(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND))
        return "The server did not say which queues it has.";
    if (names.empty()) return "The server has no queues.";
    std::sort(names.begin(), names.end());
    return "Its queues: " + listed(names, ", ") + "; name one with --printer cups:QUEUE, or make " +
           "one your default with lpoptions -d QUEUE.";
}

}  // namespace

struct PrintDestination::Parts {
    Server server;
    Dest dest;
    std::string uri;       // the queue's printer URI
    std::string resource;  // and the path requests about it are posted to
    int optionCount = 0;
    cups_option_t* options = nullptr;

    ~Parts() { cupsFreeOptions(optionCount, options); }

    // The hold the job options ask for, "" for none.
    std::string holdUntil() const {
        const char* hold = cupsGetOption(kHoldUntil, optionCount, options);
        return hold && std::strcmp(hold, "no-hold") != 0 ? hold : "";
    }

    // A request about the queue, in the user's name.
    Ipp request(ipp_op_t operation) const {
        Ipp made(ippNewRequest(operation));
        ippAddString(made.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     uri.c_str());
        ippAddString(made.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        return made;
    }
    // A job-name option names the job, else what it holds.
    std::string jobName(const std::string& title) const {
        const char* named = cupsGetOption("job-name", optionCount, options);
        return named && *named ? named : title;
    }

    // The job's request: its name, the job options as the print commands send them, but for
    // the hold: the job is held until the server has its whole document (PrintJob::release).
    Ipp createJob(const std::string& title) const {
        Ipp made = request(IPP_OP_CREATE_JOB);
        ippAddString(made.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     jobName(title).c_str());
        int count = 0;
        cups_option_t* sent = nullptr;
        for (int i = 0; i < optionCount; ++i)
            if (strcasecmp(options[i].name, kHoldUntil) != 0 &&
                strcasecmp(options[i].name, "job-name") != 0)
                count = cupsAddOption(options[i].name, options[i].value, count, &sent);
        cupsEncodeOptions2(made.get(), count, sent, IPP_TAG_OPERATION);
        cupsEncodeOptions2(made.get(), count, sent, IPP_TAG_JOB);
        cupsFreeOptions(count, sent);
        ippAddString(made.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, kHoldUntil, nullptr, "indefinite");
        return made;
    }
    Ipp jobRequest(ipp_op_t operation, int jobId) const {
        Ipp made = request(operation);
        ippAddInteger(made.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        return made;
    }
};

PrintDestination::PrintDestination(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
    name_ = parts_->dest->name;
    queue_ = name_;
    if (parts_->dest->instance) queue_ += std::string("/") + parts_->dest->instance;
    serverLabel_ = parts_->server.label();
}
PrintDestination::~PrintDestination() = default;
PrintDestination::PrintDestination(PrintDestination&&) noexcept = default;
PrintDestination& PrintDestination::operator=(PrintDestination&&) noexcept = default;

std::vector<PrintOption> PrintDestination::jobOptions() const {
    std::vector<PrintOption> list;
    list.reserve(static_cast<std::size_t>(std::max(parts_->optionCount, 0)));
    for (int i = 0; i < parts_->optionCount; ++i)
        list.push_back({parts_->options[i].name, parts_->options[i].value});
    return list;
}

FoundPrintDestination findPrintDestination(const std::optional<std::string>& queue,
                                           const std::vector<PrintOption>& options,
                                           std::chrono::milliseconds timeout,
                                           const RunSignals& signals) {
    const std::string what =
        queue ? "print queue " + quoted(*queue) : std::string("the default print destination");
    auto failure = [](std::string line) {
        return FoundPrintDestination{std::nullopt, std::move(line)};
    };
    if (queue && !validQueue(*queue)) return failure(what + ": not a queue name");

    auto parts = std::make_unique<PrintDestination::Parts>();
    parts->server = Server{cupsServer(), ippPort(), cupsEncryption()};
    const std::string label = parts->server.label();
    const std::string unreachable = what + ": cannot reach the print server " + label + ": ";

    Opened opened;
    {
        TalkingToServer talking;
        opened = open(parts->server, timeout, signals);
    }
    if (!opened.connection) return failure(unreachable + opened.reason);
    ServerConnection& connection = *opened.connection;

    // Whether the queue takes PDF documents: a queue that has no way to print one would refuse
    // the report's document only at its end. Only the one attribute is asked for.
    auto askFormats = [&] {
        Ipp request = parts->request(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     nullptr, "document-format-supported");
        TalkingToServer talking;
        connection.watch.begin(POLLIN);
        Ipp answer = exchange(connection, std::move(request), parts->resource.c_str());
        return answer && !failed(cupsLastError()) ? std::move(answer) : Ipp();
    };

    std::string name;
    std::string instance;
    Ipp formats;
    if (queue) {
        const auto slash = queue->find('/');
        name = queue->substr(0, slash);
        if (slash != std::string::npos) instance = queue->substr(slash + 1);
        // A queue named is asked first, at the path the server gives its printers and classes:
        // a server that does not answer is found out here, where the print commands' lookup
        // below would go on to ask the server again on connections of libcups's own, which no
        // time-out or signal cuts short.
        parts->uri = "ipp://localhost/printers/" + name;
        parts->resource = "/printers/" + name;
        formats = askFormats();
        if (connection.watch.cut() != Watch::Cut::No)
            return failure(unreachable + failureOf(connection, "").reason);
    }
    cups_dest_t* found = nullptr;
    {
        TalkingToServer talking;
        connection.watch.begin(POLLIN);
        found = cupsGetNamedDest(connection.http(), queue ? name.c_str() : nullptr,
                                 instance.empty() ? nullptr : instance.c_str());
    }
    if (!found) {
        const ipp_status_t status = cupsLastError();
        if (connection.watch.cut() != Watch::Cut::No ||
            status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || httpError(connection.http()) != 0)
            return failure(unreachable + failureOf(connection, lastCupsError()).reason);
        std::string why = what + " on the print server " + label + ": " + lastCupsError();
        return failure(why + (why.back() == '.' ? " " : ". ") + queuesThere(connection));
    }
    parts->dest.reset(found);
    const cups_dest_t& dest = *parts->dest;

    const std::string resolved =
        std::string(dest.name) + (dest.instance ? std::string("/") + dest.instance : "");
    const std::string on = "print queue " + quoted(resolved) + " on the print server " + label;
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
    if (accepting && std::strcmp(accepting, "false") == 0) {
        const char* message =
            cupsGetOption("printer-state-message", dest.num_options, dest.options);
        return failure(on + " is not accepting jobs" +
                       (message && *message ? std::string(": ") + message : std::string()));
    }

    // The queue's URI as the server gave it, and the path of its requests.
    const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
    const std::string asked = parts->resource;
    parts->uri = uri && *uri ? uri : "ipp://localhost/printers/" + std::string(dest.name);
    char scheme[32];
    char user[256];
    char host[256];
    char resource[1024];
    int port = 0;
    parts->resource = httpSeparateURI(HTTP_URI_CODING_ALL, parts->uri.c_str(), scheme,
                                      sizeof scheme, user, sizeof user, host, sizeof host, &port,
                                      resource, sizeof resource) >= HTTP_URI_STATUS_OK
                          ? resource
                          : "/printers/" + std::string(dest.name);

    if (!formats || parts->resource != asked) {
        formats = askFormats();
        if (!formats) {
            if (connection.watch.cut() != Watch::Cut::No)
                return failure(unreachable + failureOf(connection, "").reason);
            return failure(on + ": " + lastCupsError());
        }
    }
    bool pdf = false;
    if (ipp_attribute_t* supported =
            ippFindAttribute(formats.get(), "document-format-supported", IPP_TAG_MIMETYPE))
        for (int i = 0; i < ippGetCount(supported) && !pdf; ++i)
            pdf = std::strcmp(ippGetString(supported, i, nullptr), CUPS_FORMAT_PDF) == 0;
    if (!pdf) return failure(on + " does not take PDF documents");

    // The options that the server would refuse only when the job is made (at the end of a
    // short report) are refused now, with the values the queue takes: the command line's, and
    // those saved for the queue with lpoptions that the command line does not set. An option
    // of the destination whose value is the queue's own default (copies=1, as the server
    // gives it) is the server's and left alone.
    std::vector<PrintOption> saved;
    for (int i = 0; i < dest.num_options; ++i) {
        const char* optionName = dest.options[i].name;
        if (std::none_of(options.begin(), options.end(), [&](const PrintOption& o) {
                return strcasecmp(o.name.c_str(), optionName) == 0;
            }))
            saved.push_back({optionName, dest.options[i].value});
    }
    if (!options.empty() || !saved.empty()) {
        Ipp request = parts->request(IPP_OP_GET_PRINTER_ATTRIBUTES);
        std::vector<std::string> names;
        names.reserve(options.size() + 2 * saved.size());
        for (const PrintOption& option : options) names.push_back(option.name + "-supported");
        for (const PrintOption& option : saved) {
            names.push_back(option.name + "-supported");
            names.push_back(option.name + "-default");
        }
        std::vector<const char*> wanted;
        wanted.reserve(names.size());
        for (const std::string& attribute : names) wanted.push_back(attribute.c_str());
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(wanted.size()), nullptr, wanted.data());
        Ipp answer;
        {
            TalkingToServer talking;
            connection.watch.begin(POLLIN);
            answer = exchange(connection, std::move(request), parts->resource.c_str());
        }
        if (!answer || failed(cupsLastError())) {
            if (connection.watch.cut() != Watch::Cut::No)
                return failure(unreachable + failureOf(connection, "").reason);
            return failure(on + ": " + lastCupsError());
        }
        for (const PrintOption& option : options)
            if (std::string why = optionRefusal(answer.get(), option); !why.empty())
                return failure(on + ": option " + option.name + "=" + option.value + ": " + why);
        for (const PrintOption& option : saved) {
            if (ipp_attribute_t* byDefault = ippFindAttribute(
                    answer.get(), (option.name + "-default").c_str(), IPP_TAG_ZERO)) {
                char shown[1024];
                ippAttributeString(byDefault, shown, sizeof shown);
                if (option.value == shown) continue;
            }
            if (std::string why = optionRefusal(answer.get(), option); !why.empty())
                return failure(on + ": option " + option.name + "=" + option.value +
                               ", saved for the queue with lpoptions: " + why + " (lpoptions -p " +
                               resolved + " -r " + option.name + " removes it)");
        }
    }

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

PrintJob::PrintJob(PrintDestination destination, std::string title,
                   std::chrono::milliseconds timeout, RunSignals signals)
    : destination_(std::move(destination)),
      title_(std::move(title)),
      timeout_(timeout),
      signals_(std::move(signals)) {}

PrintJob::~PrintJob() {
    if (ended_ || state_ == State::Waiting) return;
    try {
        cancel();
    } catch (...) {  // a destructor lets nothing out; the job stays held on the server
    }
}

std::string PrintJob::jobLabel() const {
    return "print job " + destination_.name() + "-" + std::to_string(jobId_);
}

int PrintJob::fail(std::string line, int error) {
    if (state_ != State::Ended) state_ = State::Failed;
    if (failure_.empty()) {
        failure_ = std::move(line);
        error_ = error;
    }
    return error_;
}

int PrintJob::begin(std::string name) {
    if (!name.empty() && state_ == State::Waiting) title_ = std::move(name);
    if (state_ == State::Waiting) ask();
    return state_ == State::Failed ? error_ : 0;
}

int PrintJob::check() {
    if (state_ == State::Asked) confirm();
    return state_ == State::Failed ? error_ : 0;
}

// Asks the server for the job, and does not wait for the answer (confirm() reads it).
bool PrintJob::ask() {
    const auto& parts = *destination_.parts_;
    const std::string refused = "print queue " + quoted(destination_.queue()) +
                                ": the print server " + destination_.server();
    TalkingToServer talking;
    Opened opened = open(parts.server, timeout_, signals_);
    if (!opened.connection) {
        const int error =
            opened.error == ETIMEDOUT || opened.error == ECANCELED || opened.error == EINTR
                ? opened.error
                : EIO;
        fail("print queue " + quoted(destination_.queue()) + ": cannot reach the print server " +
                 destination_.server() + ": " + opened.reason,
             error);
        return false;
    }
    connection_ = std::move(opened.connection);
    connection_->watch.begin(POLLOUT);
    if (!post(connection_->http(), parts.createJob(title_).get(), parts.resource.c_str())) {
        const Failure why = streamFailure(*connection_, HTTP_STATUS_ERROR);
        fail(refused + " refused the job: " + why.reason, why.error);
        return false;
    }
    state_ = State::Asked;
    return true;
}

// Reads the server's answer to the job's request.
bool PrintJob::confirm() {
    const auto& parts = *destination_.parts_;
    TalkingToServer talking;
    connection_->watch.begin(POLLIN);
    Ipp answer(cupsGetResponse(connection_->http(), parts.resource.c_str()));
    if (!answer && connection_->watch.cut() == Watch::Cut::No && wantsMore(connection_->http()))
        answer.reset(cupsDoRequest(connection_->http(), parts.createJob(title_).release(),
                                   parts.resource.c_str()));
    ipp_attribute_t* id =
        answer ? ippFindAttribute(answer.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
    if (!answer || failed(cupsLastError()) || !id || ippGetInteger(id, 0) <= 0) {
        const Failure why = failureOf(*connection_, lastCupsError());
        // A server that said nothing in time may still make the job once it goes on: its
        // answer is looked for again at the end (lateJobId), so that the job can be cancelled.
        unanswered_ = !answer && connection_->watch.cut() != Watch::Cut::No;
        fail(
            "print queue " + quoted(destination_.queue()) + ": the print server " +
                destination_.server() +
                (unanswered_ ? " did not answer the request for the job: " : " refused the job: ") +
                why.reason,
            why.error);
        return false;
    }
    jobId_ = ippGetInteger(id, 0);
    // A server that made the job otherwise than held (pending, say) would print a document cut
    // off as far as it came: the job is cancelled at once, and the printer fails.
    ipp_attribute_t* made = ippFindAttribute(answer.get(), "job-state", IPP_TAG_ENUM);
    if (made && ippGetInteger(made, 0) != IPP_JSTATE_HELD) {
        const char* state = ippEnumString("job-state", ippGetInteger(made, 0));
        fail(jobLabel() +
                 ": the print server did not hold the job until its document is whole "
                 "(it made it \"" +
                 state +
                 "\"), so a report cut short could print: "
                 "the job was cancelled",
             EIO);
        cancelOnServer();
        return false;
    }
    state_ = State::Made;
    return true;
}

// Begins the job's one document.
bool PrintJob::openDocument() {
    const auto& parts = *destination_.parts_;
    TalkingToServer talking;
    Ipp request = parts.jobRequest(IPP_OP_SEND_DOCUMENT, jobId_);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                 parts.jobName(title_).c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 CUPS_FORMAT_PDF);
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "last-document", 1);
    connection_->watch.begin(POLLOUT);
    if (!post(connection_->http(), request.get(), parts.resource.c_str(), true)) {
        const Failure why = streamFailure(*connection_, HTTP_STATUS_ERROR);
        fail(jobLabel() + ": the print server refused the document: " + why.reason, why.error);
        return false;
    }
    state_ = State::Open;
    return true;
}

int PrintJob::write(std::span<const std::uint8_t> bytes) {
    if (state_ == State::Ended) return EIO;
    if (state_ == State::Failed) return error_;
    if (bytes.empty()) return 0;
    if (state_ == State::Waiting && !ask()) return error_;
    if (state_ == State::Asked && !confirm()) return error_;
    if (state_ == State::Made && !openDocument()) return error_;
    TalkingToServer talking;
    connection_->watch.begin(POLLOUT);
    const http_status_t status = cupsWriteRequestData(
        connection_->http(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (status != HTTP_STATUS_CONTINUE) {
        const Failure why = streamFailure(*connection_, status);
        return fail(jobLabel() + ": the print server stopped taking the document: " + why.reason,
                    why.error);
    }
    return 0;
}

// The server has the whole document: the job is released for printing, or given the hold that
// its options ask for.
bool PrintJob::release() {
    const auto& parts = *destination_.parts_;
    const std::string hold = parts.holdUntil();
    if (hold == "indefinite") return true;  // held as asked
    Ipp request =
        parts.jobRequest(hold.empty() ? IPP_OP_RELEASE_JOB : IPP_OP_SET_JOB_ATTRIBUTES, jobId_);
    // A time of day is a name to the server when a job's hold is changed (it takes only its
    // own words as keywords then, where the job's request takes the time as either).
    if (!hold.empty())
        ippAddString(request.get(), IPP_TAG_JOB, isTimeOfDay(hold) ? IPP_TAG_NAME : IPP_TAG_KEYWORD,
                     kHoldUntil, nullptr, hold.c_str());
    TalkingToServer talking;
    connection_->watch.begin(POLLIN);
    const Ipp answer = exchange(*connection_, std::move(request), parts.resource.c_str());
    if (answer && !failed(cupsLastError())) return true;
    const Failure why = failureOf(*connection_, lastCupsError());
    fail(jobLabel() + ": the print server did not release the job for printing: " + why.reason,
         why.error);
    return false;
}

// The answer to the job's request that the server did not give in time, read on the request's
// own connection, which was kept for it: the id of the job the server made after all, or 0.
// Waits at most the time-out; the run's end at once cuts the wait short.
int PrintJob::lateJobId() {
    if (!unanswered_ || !connection_) return 0;
    unanswered_ = false;
    const auto& parts = *destination_.parts_;
    TalkingToServer talking;
    connection_->watch.begin(POLLIN);
    const Ipp answer(cupsGetResponse(connection_->http(), parts.resource.c_str()));
    ipp_attribute_t* id = answer && !failed(cupsLastError())
                              ? ippFindAttribute(answer.get(), "job-id", IPP_TAG_INTEGER)
                              : nullptr;
    if (id == nullptr || ippGetInteger(id, 0) <= 0) {
        // Whether the server makes the job later is not known: a job it makes stays held,
        // without a document.
        leftOver_ = "print queue " + quoted(destination_.queue()) + ": the print server " +
                    destination_.server() +
                    " has not said whether it made the job: a job it makes when it goes on "
                    "stays held without a document (lpstat -o lists it, cancel removes it)";
        return 0;
    }
    return ippGetInteger(id, 0);
}

void PrintJob::cancelOnServer() {
    if (jobId_ <= 0) jobId_ = lateJobId();
    if (jobId_ <= 0 || cancelled_) return;
    cancelled_ = true;
    const auto& parts = *destination_.parts_;
    // The document's connection may be in the middle of a request: cut it off, and ask over a
    // new one. The request is made even when the run ends at once (only the wait for the answer
    // is cut short then): a server that reads it later still cancels the job.
    connection_.reset();
    TalkingToServer talking;
    const RunSignals none;
    Opened opened = open(parts.server, std::min(timeout_, kCancelTimeout), none);
    if (!opened.connection) return;
    ServerConnection& connection = *opened.connection;
    Ipp request = parts.jobRequest(IPP_OP_CANCEL_JOB, jobId_);
    connection.watch.begin(POLLOUT, false);
    if (!post(connection.http(), request.get(), parts.resource.c_str())) return;
    // The answer, unless the run ends at once.
    if (signals_.ending && signals_.ending()) return;
    connection.watch.begin(POLLIN, false);
    const Ipp answer(cupsGetResponse(connection.http(), parts.resource.c_str()));
}

PrintJobEnd PrintJob::end(PrintJobEnd::Outcome outcome, std::string line) {
    state_ = State::Ended;
    connection_.reset();
    ended_ = PrintJobEnd{outcome, jobId_, destination_.name(), std::move(line)};
    return *ended_;
}

PrintJobEnd PrintJob::finish() {
    if (ended_) return *ended_;
    if (state_ == State::Waiting) return end(PrintJobEnd::Outcome::NoJob, "");
    // A job asked for whose document has no byte yet: an empty document.
    if (state_ == State::Asked) confirm();
    if (state_ == State::Made) openDocument();
    if (state_ == State::Open) {
        bool taken = false;
        {
            TalkingToServer talking;
            connection_->watch.begin(POLLIN);
            const Ipp answer(
                cupsGetResponse(connection_->http(), destination_.parts_->resource.c_str()));
            taken = answer && !failed(cupsLastError());
            if (!taken) {
                const Failure why = failureOf(*connection_, lastCupsError());
                fail(jobLabel() + ": the print server did not take the document: " + why.reason,
                     why.error);
            }
        }
        if (taken && release())
            return end(PrintJobEnd::Outcome::Queued, "request id is " + destination_.name() + "-" +
                                                         std::to_string(jobId_) + " (1 file(s))");
    }
    cancelOnServer();
    return end(PrintJobEnd::Outcome::Failed, leftOver_.empty() ? failure_ : leftOver_);
}

PrintJobEnd PrintJob::cancel() {
    if (ended_) return *ended_;
    // A job asked for whose answer is there already: its id, so that it can be cancelled.
    if (state_ == State::Asked) confirm();
    cancelOnServer();
    if (jobId_ <= 0) return end(PrintJobEnd::Outcome::NoJob, "");
    return end(PrintJobEnd::Outcome::Cancelled, jobLabel() + ": cancelled");
}

}  // namespace brenk::page_printers
