#include "web/server.hpp"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "pages/paper.hpp"
#include "report/program.hpp"
#include "report/score_record.hpp"
#include "web/child.hpp"
#include "web/classic.hpp"
#include "web/json.hpp"
#include "web/sessions.hpp"
#include "web/table_view.hpp"

namespace brenk::web {

namespace {

// The cookie's name holds the port: a browser keeps one set of cookies for a host whatever the
// port, and two servers on one machine must not take each other's token.
std::string cookieName(int port) {
    return "brenk_web_token_" + std::to_string(port);
}
// The largest body of a form (the report's settings, a print request).
constexpr std::size_t kFormLimit = 64u << 10;
// The most time an upload may take, however slowly it trickles in.
constexpr auto kUploadTime = std::chrono::seconds(60);
// The preview shows at most this many sheets; the PDF holds them all.
constexpr int kPreviewSheets = 20;

// Every answer is said to come from this origin only: no script, style, image or connection of
// another origin, no framing, no plugin, no form sent elsewhere.
constexpr std::string_view kSecurityHeaders =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self' "
    "'unsafe-inline'; "
    "img-src 'self' blob:; connect-src 'self'; media-src 'self' blob:; font-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'\r\n"
    "X-Frame-Options: DENY\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cross-Origin-Opener-Policy: same-origin\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Cache-Control: no-store\r\n";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff = static_cast<unsigned char>(
            diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    return diff == 0;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Content Too Large";
        case 422:
            return "Unprocessable Content";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

int respond(mg_connection* conn, int status, std::string_view type, std::string_view body,
            std::string_view extra = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    head += "Content-Type: ";
    head += type;
    head += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    head += kSecurityHeaders;
    head += extra;
    head += "Connection: close\r\n\r\n";
    mg_write(conn, head.data(), head.size());
    const char* method = mg_get_request_info(conn)->request_method;
    if (!body.empty() && std::strcmp(method, "HEAD") != 0) mg_write(conn, body.data(), body.size());
    return status;
}

int respondJson(mg_connection* conn, int status, const std::string& json) {
    return respond(conn, status, "application/json", json);
}

// The connection's socket: the one whose own port is the server's and whose peer is the
// request's client. civetweb reads the rest of a request's body before it closes the connection,
// however long the body is, so the body of a refused upload is cut off at the socket: the
// reading side is shut, which makes the rest read as the end of the stream.
void abandonBody(const mg_connection* conn) {
    const mg_request_info* info = mg_get_request_info(conn);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const int most = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
    for (int fd = 3; fd < most; ++fd) {
        sockaddr_in mine{};
        sockaddr_in peer{};
        socklen_t mineLength = sizeof mine;
        socklen_t peerLength = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLength) != 0 ||
            mine.sin_family != AF_INET ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        std::array<char, INET_ADDRSTRLEN> address{};
        ::inet_ntop(AF_INET, &peer.sin_addr, address.data(), address.size());
        if (ntohs(mine.sin_port) == info->server_port &&
            ntohs(peer.sin_port) == info->remote_port &&
            std::strcmp(address.data(), info->remote_addr) == 0) {
            ::shutdown(fd, SHUT_RD);
            return;
        }
    }
}

// A refusal: the reason, and the rest of the request's body not read.
int refuse(mg_connection* conn, int status, const std::string& message) {
    respondJson(conn, status, "{\"error\":" + jsonString(message) + "}");
    abandonBody(conn);
    return status;
}

std::string_view header(const mg_connection* conn, const char* name) {
    const char* v = mg_get_header(conn, name);
    return v == nullptr ? std::string_view{} : std::string_view(v);
}

std::optional<std::string> variable(std::string_view data, const char* name) {
    std::string buffer(data.size() + 1, '\0');
    const int n = mg_get_var(data.data(), data.size(), name, buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::optional<std::string> queryVariable(const mg_connection* conn, const char* name) {
    const char* q = mg_get_request_info(conn)->query_string;
    if (q == nullptr) return std::nullopt;
    return variable(q, name);
}

enum class Body : std::uint8_t { Read, TooLarge, Broken };

// The request's body, at most `limit` bytes: a declared length past it is refused before a byte
// is read, a chunked body as soon as it passes it, a slow one once it takes too long.
Body readBody(mg_connection* conn, std::size_t limit, std::string& out) {
    const long long declared = mg_get_request_info(conn)->content_length;
    if (declared > static_cast<long long>(limit)) return Body::TooLarge;
    const auto deadline = std::chrono::steady_clock::now() + kUploadTime;
    // On the heap: civetweb's threads have small stacks.
    std::vector<char> buffer(65536);
    for (;;) {
        const int n = mg_read(conn, buffer.data(), buffer.size());
        if (n < 0) return Body::Broken;
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > limit) return Body::TooLarge;
        out.append(buffer.data(), static_cast<std::size_t>(n));
        if (std::chrono::steady_clock::now() > deadline) return Body::Broken;
    }
    if (declared >= 0 && out.size() != static_cast<std::size_t>(declared)) return Body::Broken;
    return Body::Read;
}

bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines of a text.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A name the client gives its file: only a name, never a path, and nothing that could be taken
// for one or that a page could not show.
std::optional<std::string> fileNameFault(std::string_view name) {
    if (name.empty()) return "the file has no name";
    if (name.size() > 255) return "the file's name is longer than 255 bytes";
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" is not a file's name";
    for (char c : name) {
        if (c == '/' || c == '\\')
            return "a file's name, not a path, is taken: \"" + std::string(name) + "\"";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "the file's name holds a control character";
    }
    return std::nullopt;
}

// A message of a program run in the session, with the session's directory left out of the paths
// it names: the page knows the files by their names.
std::string inSession(const Session& session, std::string message) {
    const std::string dir = session.directory().string() + "/";
    for (std::size_t at = message.find(dir); at != std::string::npos; at = message.find(dir, at))
        message.erase(at, dir.size());
    return message;
}

bool endsWithNoCase(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && lower(s.substr(s.size() - end.size())) == end;
}

// The form of a request that works on the session's score file, read into `body`: the refusal
// sent (its status) when the form is too large or no file has imported yet, else 0.
int readScoreFileForm(mg_connection* conn, const Session& session, std::string& body) {
    if (readBody(conn, kFormLimit, body) != Body::Read)
        return refuse(conn, 413, "the form is too large");
    if (!std::filesystem::exists(session.file("SCORES.DAT")))
        return refuse(conn, 409,
                      "there is no score file yet: choose a file that imports without an error");
    return 0;
}

}  // namespace

struct Server::State {
    Config config;
    Sessions sessions;
    Children children;
    mg_context* context = nullptr;
    int port = 0;
    std::vector<std::string> hosts;    // the Host headers that name this server, in lower case
    std::vector<std::string> origins;  // the origins of this server's page
    bool secureCookie = false;
    std::map<std::string, std::pair<std::string, std::string>> assets;  // name: type, bytes
    std::vector<std::string> papers;  // libpaper's papers that take the report
    Classics classics;

    explicit State(Config c)
        : config(std::move(c)),
          sessions(config.scratch, config.maxSessions),
          classics(children, config.maxSessions) {}

    std::string program(const char* name) const { return (config.programs / name).string(); }

    ChildResult run(Session& session, std::vector<std::string> argv,
                    std::chrono::milliseconds timeout) {
        ChildRequest request;
        request.argv = std::move(argv);
        request.directory = session.directory().string();
        request.timeout = timeout;
        return runChild(request, children);
    }

    ChildResult run(Session& session, std::vector<std::string> argv) {
        return run(session, std::move(argv), config.runTimeout);
    }

    // The guard of every request: what is wrong with it, or nothing.
    std::optional<std::pair<int, std::string>> refusal(const mg_connection* conn,
                                                       bool& firstVisit) {
        firstVisit = false;
        const std::string host = lower(header(conn, "Host"));
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
            return std::pair{403, "this server does not answer for the host \"" + host + "\""};
        const mg_request_info* info = mg_get_request_info(conn);
        const std::string_view method = info->request_method;
        const bool upgrade = lower(header(conn, "Upgrade")) == "websocket";
        if ((method != "GET" && method != "HEAD") || upgrade) {
            const std::string origin = lower(header(conn, "Origin"));
            if (std::find(origins.begin(), origins.end(), origin) == origins.end())
                return std::pair{
                    403,
                    origin.empty()
                        ? std::string(
                              "a request that changes something must come from this server's page")
                        : "a request from another page (" + origin + ") is refused"};
        }
        // The address printed, with the token, opened in the browser: the token becomes the
        // cookie (again, where there is one already).
        if (method == "GET" && std::strcmp(info->local_uri, "/") == 0) {
            const std::optional<std::string> token = queryVariable(conn, "token");
            if (token && sameSecret(*token, config.token)) {
                firstVisit = true;
                return std::nullopt;
            }
        }
        std::array<char, 256> cookie{};
        const char* cookies = mg_get_header(conn, "Cookie");
        if (cookies != nullptr &&
            mg_get_cookie(cookies, cookieName(port).c_str(), cookie.data(), cookie.size()) > 0 &&
            sameSecret(cookie.data(), config.token))
            return std::nullopt;
        return std::pair{403,
                         std::string("no access token: open the address that brenk-web printed")};
    }

    int handle(mg_connection* conn);
    int handleSession(mg_connection* conn, Session& session, std::string_view action);
    int importFile(mg_connection* conn, Session& session);
    int report(mg_connection* conn, Session& session);
    int summary(mg_connection* conn, Session& session);
    int print(mg_connection* conn, Session& session);
    int queues(mg_connection* conn);
    int papersList(mg_connection* conn);
    int sendFile(mg_connection* conn, const std::filesystem::path& path, std::string_view type,
                 std::string_view downloadName);
};

namespace {

int beginRequest(mg_connection* conn) {
    auto* state = static_cast<Server::State*>(mg_get_user_data(mg_get_context(conn)));
    bool firstVisit = false;
    if (auto refused = state->refusal(conn, firstVisit))
        return refuse(conn, refused->first, refused->second);
    if (firstVisit) {
        // The token becomes a cookie that scripts cannot read and that no other site's page
        // sends, and the address without it replaces the one in the browser's history.
        std::string cookie = "Set-Cookie: " + cookieName(state->port) + "=" + state->config.token +
                             "; Path=/; HttpOnly; SameSite=Strict" +
                             (state->secureCookie ? "; Secure" : "") + "\r\nLocation: /\r\n";
        return respond(conn, 303, "text/plain", "", cookie);
    }
    return 0;
}

// A handler runs on a thread of its own, with the system's usual stack: civetweb's threads have
// small stacks, too small for the library code a handler calls (the import's character-set
// converters keep their buffers on the stack). The civetweb thread waits for it.
int requestHandler(mg_connection* conn, void* data) {
    int status = 500;
    std::thread([&] { status = static_cast<Server::State*>(data)->handle(conn); }).join();
    return status;
}

int logMessage(const mg_connection*, const char*) {
    return 1;
}  // nothing logged: no token
int logAccess(const mg_connection*, const char*) {
    return 1;
}

std::string contentType(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".png")) return "image/png";
    if (name.ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

}  // namespace

int Server::State::sendFile(mg_connection* conn, const std::filesystem::path& path,
                            std::string_view type, std::string_view downloadName) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) return refuse(conn, 404, "there is nothing of that kind in this session yet");
    std::string extra;
    if (!downloadName.empty())
        extra =
            "Content-Disposition: attachment; filename=\"" + std::string(downloadName) + "\"\r\n";
    return respond(conn, 200, type, *bytes, extra);
}

int Server::State::handle(mg_connection* conn) {
    const mg_request_info* info = mg_get_request_info(conn);
    const std::string_view uri = info->local_uri;
    const std::string_view method = info->request_method;
    const bool get = method == "GET" || method == "HEAD";
    if (uri == "/" && get)
        return respond(conn, 200, assets.at("index.html").first, assets.at("index.html").second);
    if (uri.starts_with("/assets/") && get) {
        const auto it = assets.find(std::string(uri.substr(8)));
        if (it == assets.end()) return refuse(conn, 404, "no such file of the page");
        return respond(conn, 200, it->second.first, it->second.second);
    }
    if (uri == "/api/papers" && get) return papersList(conn);
    if (uri == "/api/queues" && get) return queues(conn);
    if (uri == "/api/sessions" && method == "POST") {
        const std::shared_ptr<Session> session = sessions.create();
        if (!session)
            return refuse(
                conn, 503,
                "the server has " + std::to_string(config.maxSessions) +
                    " sessions open, the most it keeps: close a page, or wait for one to expire");
        return respondJson(conn, 200, "{\"session\":" + jsonString(session->id()) + "}");
    }
    constexpr std::string_view kSessions = "/api/sessions/";
    if (uri.starts_with(kSessions)) {
        const std::string_view rest = uri.substr(kSessions.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return refuse(conn, 404, "no such request");
        const std::string id(rest.substr(0, slash));
        const std::shared_ptr<Session> session = sessions.find(id);
        if (!session)
            return refuse(conn, 404, "no such session (it may have expired): reload the page");
        return handleSession(conn, *session, rest.substr(slash + 1));
    }
    return refuse(conn, get || method == "POST" ? 404 : 405, "no such request");
}

int Server::State::handleSession(mg_connection* conn, Session& session, std::string_view action) {
    const std::string_view method = mg_get_request_info(conn)->request_method;
    const bool get = method == "GET" || method == "HEAD";
    if (get) {
        if (action == "report.pdf")
            return sendFile(conn, session.file("report.pdf"), "application/pdf", "report.pdf");
        if (action == "summary.pdf")
            return sendFile(conn, session.file("summary.pdf"), "application/pdf", "summary.pdf");
        if (action == "summary.png")
            return sendFile(conn, session.file("summary.png"), "image/png", "");
        if (action == "classic.pdf")
            return sendFile(conn, session.file("CLASSIC.PDF"), "application/pdf",
                            "classic-report.pdf");
        if (action == "SCORES.DAT")
            return sendFile(conn, session.file("SCORES.DAT"), "application/octet-stream",
                            "SCORES.DAT");
        if (action == "page") {
            const std::string n = queryVariable(conn, "n").value_or("");
            if (n.empty() || n.size() > 3 || !std::all_of(n.begin(), n.end(), ::isdigit))
                return refuse(conn, 400, "a sheet is named by its number");
            return sendFile(conn, session.file("page-" + std::to_string(std::stoi(n)) + ".png"),
                            "image/png", "");
        }
        return refuse(conn, 404, "no such request");
    }
    if (method != "POST") return refuse(conn, 405, "no such request");
    if (action == "end") {
        sessions.end(session.id());
        return respondJson(conn, 200, "{}");
    }
    // One run of a session at a time.
    std::unique_lock run(session.runLock(), std::try_to_lock);
    if (!run.owns_lock())
        return refuse(conn, 409, "this session is busy with another run: wait for it to end");
    if (action == "upload" || action == "import") return importFile(conn, session);
    if (action == "report") return report(conn, session);
    if (action == "summary") return summary(conn, session);
    if (action == "print") return print(conn, session);
    return refuse(conn, 404, "no such request");
}

int Server::State::importFile(mg_connection* conn, Session& session) {
    const bool upload = std::string_view(mg_get_request_info(conn)->local_uri).ends_with("/upload");
    std::string body;
    if (upload) {
        const std::string name = queryVariable(conn, "name").value_or("");
        if (auto fault = fileNameFault(name)) return refuse(conn, 400, *fault);
        switch (readBody(conn, config.uploadLimit, body)) {
            case Body::TooLarge:
                return refuse(conn, 413,
                              "the file is larger than " + std::to_string(config.uploadLimit) +
                                  " bytes, more than a class the report prints");
            case Body::Broken:
                return refuse(conn, 400, "the file did not arrive whole");
            case Body::Read:
                break;
        }
        session.uploadName = name;
        session.scoreFileUploaded = endsWithNoCase(name, ".dat");
        session.hasUpload = true;
        session.choices = {};
        if (!writeFile(session.file(session.scoreFileUploaded ? "upload.dat" : "upload.csv"), body))
            return refuse(conn, 500, "the file could not be kept");
    } else {
        if (readBody(conn, kFormLimit, body) != Body::Read)
            return refuse(conn, 413, "the form is too large");
        if (!session.hasUpload) return refuse(conn, 409, "no file was chosen yet");
        ImportChoices c;
        c.encoding = variable(body, "encoding").value_or("");
        if (!c.encoding.empty() && !std::all_of(c.encoding.begin(), c.encoding.end(), [](char ch) {
                return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_';
            }))
            return refuse(conn, 400, "no such character set");
        c.transliterate = variable(body, "transliterate").value_or("") == "1";
        c.truncate = variable(body, "truncate").value_or("") == "1";
        c.ignoreExtraColumns = variable(body, "ignore-extra-columns").value_or("") == "1";
        session.choices = c;
    }
    // What was made of the file before is gone: a new import starts from nothing.
    for (const char* old : {"SCORES.DAT", "report.pdf", "summary.pdf", "summary.png"}) {
        std::error_code ignored;
        std::filesystem::remove(session.file(old), ignored);
    }
    for (int n = 1; n <= kPreviewSheets; ++n) {
        std::error_code ignored;
        std::filesystem::remove(session.file("page-" + std::to_string(n) + ".png"), ignored);
    }

    std::string json = "{\"file\":" + jsonString(session.uploadName);
    std::vector<Problem> problems;
    std::vector<std::string> notes;
    std::string closing;
    bool written = false;
    TableView view;
    if (session.scoreFileUploaded) {
        std::error_code copied;
        std::filesystem::copy_file(session.file("upload.dat"), session.file("SCORES.DAT"),
                                   std::filesystem::copy_options::overwrite_existing, copied);
        ChildResult check = run(session, {program("brenk-scores"), "check", "SCORES.DAT"});
        for (std::string& line : linesOf(check.out)) notes.push_back(std::move(line));
        for (std::string& line : linesOf(check.err)) notes.push_back(std::move(line));
        ChildResult exported = run(session, {program("brenk-scores"), "export", "SCORES.DAT", "-"});
        written = !copied && check.startError.empty();
        view = tableOf(exported.out, {});
        json += ",\"kind\":\"score\"";
    } else {
        std::vector<std::string> argv{program("brenk-scores"), "import"};
        const ImportChoices& c = session.choices;
        if (!c.encoding.empty()) argv.push_back("--encoding=" + c.encoding);
        if (c.transliterate) argv.emplace_back("--transliterate");
        if (c.truncate) argv.emplace_back("--truncate");
        if (c.ignoreExtraColumns) argv.emplace_back("--ignore-extra-columns");
        argv.insert(argv.end(), {"upload.csv", "SCORES.DAT"});
        ChildResult imported = run(session, argv);
        if (!imported.startError.empty()) return refuse(conn, 500, imported.startError);
        if (imported.timedOut) return refuse(conn, 504, "the import took too long and was ended");
        parseDiagnostics(imported.err, "upload.csv", session.uploadName, problems, notes, closing);
        written = imported.exitCode == 0 && std::filesystem::exists(session.file("SCORES.DAT"));
        const std::optional<std::string> bytes = readFile(session.file("upload.csv"));
        view = tableOf(bytes.value_or(""), c);
        json += ",\"kind\":\"csv\"";
    }
    json += ",\"written\":" + std::string(written ? "true" : "false");
    json += ",\"closing\":" + jsonString(closing);
    json += ",\"problems\":[";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& p = problems[i];
        json += (i > 0 ? ",{" : "{");
        json += "\"row\":" + std::to_string(p.row) + ",\"column\":" + std::to_string(p.column);
        json += ",\"severity\":" + jsonString(p.warning ? "warning" : "error");
        json += ",\"message\":" + jsonString(p.message);
        json += ",\"fixes\":[";
        for (std::size_t k = 0; k < p.fixes.size(); ++k) {
            json += (k > 0 ? "," : "");
            json += "{\"option\":" + jsonString(p.fixes[k].option) +
                    ",\"value\":" + jsonString(p.fixes[k].value) + "}";
        }
        json += "]}";
    }
    json += "],\"notes\":[";
    for (std::size_t i = 0; i < notes.size(); ++i)
        json += (i > 0 ? "," : "") + jsonString(notes[i]);
    json += "],\"shownAs\":" + jsonString(view.shownAs);
    json += ",\"rowsTotal\":" + std::to_string(view.total) + ",\"rows\":[";
    for (std::size_t r = 0; r < view.rows.size(); ++r) {
        json += (r > 0 ? ",[" : "[");
        for (std::size_t k = 0; k < view.rows[r].size(); ++k)
            json += (k > 0 ? "," : "") + jsonString(view.rows[r][k]);
        json += "]";
    }
    const ImportChoices& c = session.choices;
    json += "],\"choices\":{\"encoding\":" + jsonString(c.encoding) +
            ",\"transliterate\":" + (c.transliterate ? "true" : "false") +
            ",\"truncate\":" + (c.truncate ? "true" : "false") +
            ",\"ignore-extra-columns\":" + (c.ignoreExtraColumns ? "true" : "false") + "}}";
    return respondJson(conn, 200, json);
}

int Server::State::papersList(mg_connection* conn) {
    std::string json = "{\"papers\":[";
    for (std::size_t i = 0; i < papers.size(); ++i)
        json += (i > 0 ? "," : "") + jsonString(papers[i]);
    json += "],\"host\":" + jsonString(lower(pages::hostPaperName())) + "}";
    return respondJson(conn, 200, json);
}

int Server::State::report(mg_connection* conn, Session& session) {
    std::string body;
    if (const int refused = readScoreFileForm(conn, session, body)) return refused;
    const std::string paper = lower(variable(body, "paper").value_or(""));
    const std::string label = variable(body, "label").value_or("");
    if (!paper.empty() && std::find(papers.begin(), papers.end(), paper) == papers.end())
        return refuse(conn, 400, "the report does not take the paper \"" + paper + "\"");
    for (int n = 1; n <= kPreviewSheets; ++n) {
        std::error_code ignored;
        std::filesystem::remove(session.file("page-" + std::to_string(n) + ".png"), ignored);
    }
    std::vector<std::string> argv{program("brenk-report"),
                                  "--verbose",
                                  "--sound",
                                  "none",
                                  "--printer",
                                  "pdf:" + session.file("report.pdf").string()};
    if (!paper.empty()) argv.push_back("--paper=" + paper);
    if (!label.empty()) argv.push_back("--page-label=" + label);
    if (config.clock) argv.push_back("--clock=" + *config.clock);
    argv.emplace_back("SCORES.DAT");
    ChildResult made = run(session, argv);
    if (!made.startError.empty()) return refuse(conn, 500, made.startError);
    if (made.timedOut) return refuse(conn, 504, "the report took too long and was ended");
    const std::vector<std::string> said = linesOf(made.err);
    if (made.exitCode != 0) {
        std::string why = said.empty()
                              ? "brenk-report ended with status " + std::to_string(made.exitCode)
                              : said.front();
        return refuse(conn, 422, inSession(session, why));
    }
    int sheets = 0;
    static const std::regex kPages(R"((\d+) pages?\b)");
    for (const std::string& line : said) {
        std::smatch m;
        if (std::regex_search(line, m, kPages)) sheets = std::stoi(m[1].str());
    }
    int previews = 0;
    if (sheets > 0) {
        ChildResult drawn = run(session, {"/usr/bin/pdftoppm", "-png", "-r", "60", "-l",
                                          std::to_string(kPreviewSheets), "report.pdf", "sheet"});
        // pdftoppm numbers the images with as many digits as the last sheet's number has.
        for (int n = 1; n <= std::min(sheets, kPreviewSheets); ++n) {
            for (const std::string& digits :
                 {std::to_string(n), (n < 10 ? "0" : "") + std::to_string(n)}) {
                std::error_code e;
                std::filesystem::rename(session.file("sheet-" + digits + ".png"),
                                        session.file("page-" + std::to_string(n) + ".png"), e);
                if (!e) {
                    ++previews;
                    break;
                }
            }
        }
    }
    std::string json =
        "{\"sheets\":" + std::to_string(sheets) + ",\"previews\":" + std::to_string(previews);
    json += ",\"closing\":" + jsonString(said.empty() ? "" : inSession(session, said.back())) + "}";
    return respondJson(conn, 200, json);
}

int Server::State::summary(mg_connection* conn, Session& session) {
    std::string body;
    if (const int refused = readScoreFileForm(conn, session, body)) return refused;
    std::string paper = lower(variable(body, "paper").value_or(""));
    std::vector<std::string> page;
    if (paper == "a4" || paper == "letter") page = {"--paper", paper};
    ChildResult table = run(session, {program("brenk-scores"), "summary", "SCORES.DAT"});
    if (!table.startError.empty()) return refuse(conn, 500, table.startError);
    if (table.exitCode != 0)
        return refuse(
            conn, 422,
            linesOf(table.err).empty() ? "the summary failed" : linesOf(table.err).front());
    for (const char* kind : {"--png", "--pdf"}) {
        std::vector<std::string> argv{
            program("brenk-scores"),
            "summary",
            "SCORES.DAT",
            kind,
            std::strcmp(kind, "--png") == 0 ? "summary.png" : "summary.pdf",
            "--force"};
        argv.insert(argv.end(), page.begin(), page.end());
        ChildResult drawn = run(session, argv);
        if (drawn.exitCode != 0)
            return refuse(conn, 422,
                          linesOf(drawn.err).empty() ? "the summary page failed"
                                                     : linesOf(drawn.err).front());
    }
    return respondJson(conn, 200, "{\"table\":" + jsonString(table.out) + "}");
}

int Server::State::queues(mg_connection* conn) {
    ChildRequest request;
    request.directory = sessions.root().string();
    request.timeout = std::chrono::seconds(30);
    request.argv = {"/usr/bin/lpstat", "-e"};
    ChildResult listed = runChild(request, children);
    request.argv = {"/usr/bin/lpstat", "-d"};
    ChildResult chosen = runChild(request, children);
    // "system default destination: Office"; a user's own default (lpoptions -d) is the same.
    std::string defaultQueue;
    if (const std::size_t colon = chosen.out.find(": ");
        colon != std::string::npos && chosen.out.starts_with("system default destination"))
        defaultQueue = linesOf(chosen.out.substr(colon + 2)).front();
    std::vector<std::string> names = linesOf(listed.out);
    std::stable_partition(names.begin(), names.end(),
                          [&](const std::string& n) { return n == defaultQueue; });
    std::string json = "{\"queues\":[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        json += (i > 0 ? ",{" : "{");
        json += "\"name\":" + jsonString(names[i]) +
                ",\"default\":" + (names[i] == defaultQueue ? "true" : "false") + "}";
    }
    json +=
        "],\"reason\":" + jsonString(listed.exitCode == 0          ? ""
                                     : linesOf(listed.err).empty() ? "lpstat failed"
                                                                   : linesOf(listed.err).front());
    json += "}";
    return respondJson(conn, 200, json);
}

int Server::State::print(mg_connection* conn, Session& session) {
    std::string body;
    if (const int refused = readScoreFileForm(conn, session, body)) return refused;
    const std::string queue = variable(body, "queue").value_or("");
    const std::string copies = variable(body, "copies").value_or("1");
    const std::string sides = variable(body, "sides").value_or("");
    const std::string paper = lower(variable(body, "paper").value_or(""));
    const std::string label = variable(body, "label").value_or("");
    const auto plain = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' ||
                   ch == '.' || ch == '@' || ch == '/';
        });
    };
    if (queue.empty() || queue.size() > 127 || !plain(queue))
        return refuse(conn, 400, "choose a print queue");
    if (copies.empty() || copies.size() > 3 ||
        !std::all_of(copies.begin(), copies.end(), ::isdigit) || std::stoi(copies) < 1 ||
        std::stoi(copies) > 100)
        return refuse(conn, 400, "copies are a number from 1 to 100");
    if (!sides.empty() && sides != "one-sided" && sides != "two-sided-long-edge" &&
        sides != "two-sided-short-edge")
        return refuse(conn, 400, "no such way of printing on the sides of a sheet");
    if (!paper.empty() && std::find(papers.begin(), papers.end(), paper) == papers.end())
        return refuse(conn, 400, "the report does not take the paper \"" + paper + "\"");
    std::vector<std::string> argv{
        program("brenk-report"), "--verbose",        "--sound",         "none", "--printer",
        "cups:" + queue,         "--printer-option", "copies=" + copies};
    if (!sides.empty()) argv.insert(argv.end(), {"--printer-option", "sides=" + sides});
    if (!paper.empty()) argv.push_back("--paper=" + paper);
    if (!label.empty()) argv.push_back("--page-label=" + label);
    if (config.clock) argv.push_back("--clock=" + *config.clock);
    argv.emplace_back("SCORES.DAT");
    ChildResult printed = run(session, argv);
    if (!printed.startError.empty()) return refuse(conn, 500, printed.startError);
    if (printed.timedOut) return refuse(conn, 504, "printing took too long and was ended");
    const std::vector<std::string> said = linesOf(printed.err);
    static const std::regex kRequest(R"(request id is (\S+))");
    std::string requestId;
    for (const std::string& line : said) {
        std::smatch m;
        if (std::regex_search(line, m, kRequest)) requestId = m[1].str();
    }
    if (printed.exitCode != 0 || requestId.empty())
        return refuse(
            conn, 422,
            said.empty() ? "the report was not printed" : inSession(session, said.front()));
    return respondJson(conn, 200,
                       "{\"request\":" + jsonString(requestId) +
                           ",\"closing\":" + jsonString(inSession(session, said.back())) + "}");
}

Server::Server(Config config) : state_(std::make_unique<State>(std::move(config))) {
    State& s = *state_;
    for (const auto& entry : std::filesystem::directory_iterator(s.config.assets)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        s.assets[name] = {contentType(name), readFile(entry.path()).value_or("")};
    }
    if (s.assets.find("index.html") == s.assets.end())
        throw std::runtime_error(s.config.assets.string() + ": the page's files are not there");
    for (const pages::PaperSize& p : pages::knownPapers())
        if (pages::misfit(p, report::kPrinterWidth, report::kLongestPageLines).empty())
            s.papers.push_back(lower(p.name));

    mg_init_library(MG_FEATURES_WEBSOCKET);
    mg_callbacks callbacks{};
    callbacks.begin_request = beginRequest;
    callbacks.log_message = logMessage;
    callbacks.log_access = logAccess;
    const std::string ports = s.config.address + ":" + std::to_string(s.config.port);
    std::array<const char*, 15> options{"listening_ports",
                                        ports.c_str(),
                                        "num_threads",
                                        "96",
                                        "request_timeout_ms",
                                        "30000",
                                        "linger_timeout_ms",
                                        "500",
                                        "enable_keep_alive",
                                        "no",
                                        "websocket_timeout_ms",
                                        "3600000",
                                        "enable_directory_listing",
                                        "no",
                                        nullptr};
    s.context = mg_start(&callbacks, &s, options.data());
    if (s.context == nullptr) throw std::runtime_error("cannot listen on " + ports);
    std::array<mg_server_port, 4> bound{};
    const int n = mg_get_server_ports(s.context, static_cast<int>(bound.size()), bound.data());
    if (n < 1) throw std::runtime_error("cannot listen on " + ports);
    s.port = bound[0].port;
    const std::string port = ":" + std::to_string(s.port);
    s.hosts = {lower(s.config.address) + port};
    if (s.config.address == "127.0.0.1") s.hosts.push_back("localhost" + port);
    for (const std::string& h : s.hosts) s.origins.push_back("http://" + h);
    for (const std::string& o : s.config.origins) {
        s.origins.push_back(lower(o));
        const std::size_t scheme = o.find("://");
        s.hosts.push_back(lower(o.substr(scheme + 3)));
        if (o.starts_with("https://")) s.secureCookie = true;
    }
    mg_set_request_handler(s.context, "/", requestHandler, &s);
    s.classics.install(
        s.context,
        [&s](const mg_connection* conn) -> std::shared_ptr<Session> {
            bool first = false;
            if (s.refusal(conn, first) || first) return nullptr;
            const std::optional<std::string> id = queryVariable(conn, "session");
            return id ? s.sessions.find(*id) : nullptr;
        },
        [&s](Session&) {
            std::vector<std::string> argv{s.program("brenk-report"), "--sound", "bell", "--printer",
                                          "pdf:CLASSIC.PDF"};
            if (s.config.clock) argv.push_back("--clock=" + *s.config.clock);
            return argv;
        },
        s.config.classicTimeout);
}

Server::~Server() {
    State& s = *state_;
    s.classics.endAll();
    s.children.stopAll(std::chrono::milliseconds(2000));
    mg_stop(s.context);
    s.sessions.endAll();
}

int Server::port() const {
    return state_->port;
}

std::string Server::address() const {
    const State& s = *state_;
    std::string base = "http://" + s.config.address + ":" + std::to_string(s.port) + "/";
    if (s.config.tokenFromFile) return base;
    return base + "?token=" + s.config.token;
}

std::filesystem::path Server::privateDirectory() const {
    return state_->sessions.root();
}

void Server::expireIdle() {
    state_->sessions.expire(state_->config.idle);
}

}  // namespace brenk::web
