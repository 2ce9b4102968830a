#include "web/classic.hpp"

#include <civetweb.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "web/child.hpp"
#include "web/sessions.hpp"

extern char** environ;

namespace brenk::web {

struct Classics::Run {
    std::shared_ptr<Session> session;
    std::mutex mutex;  // held while the connection is written to; `open` says it may be
    bool open = true;
    mg_connection* conn = nullptr;
    int master = -1;
    pid_t pid = -1;
    std::thread reader;
    std::atomic<bool> done{false};
};

namespace {

constexpr int kWebSocketText = 0x1;
constexpr int kWebSocketBinary = 0x2;
constexpr int kWebSocketClose = 0x8;

// The child of forkpty: the session's directory, the signals as a fresh program finds them.
// Only calls that are safe after a fork in a program of many threads: everything it needs was
// made before.
[[noreturn]] void startReport(const char* directory, char* const* argv, char* const* envp) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) signal(s, SIG_DFL);
    if (chdir(directory) != 0) _exit(127);
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

struct Callbacks {
    static int connect(const mg_connection* conn, void* data) {
        auto* classics = static_cast<Classics*>(data);
        std::shared_ptr<Session> session = classics->admit_(conn);
        if (!session) return 1;
        {
            // No more runs at once than sessions: a session that ended may leave one running
            // until its page goes.
            std::lock_guard lock(classics->mutex_);
            const auto running = std::count_if(classics->runs_.begin(), classics->runs_.end(),
                                               [](const auto& r) { return !r->done; });
            if (static_cast<std::size_t>(running) >= classics->most_) return 1;
        }
        bool expected = false;
        if (!session->classicRunning.compare_exchange_strong(expected, true)) return 1;
        auto run = std::make_shared<Classics::Run>();
        run->session = std::move(session);
        {
            std::lock_guard lock(classics->mutex_);
            // The runs that have ended are forgotten here, their threads joined.
            std::erase_if(classics->runs_, [](const std::shared_ptr<Classics::Run>& r) {
                if (!r->done) return false;
                if (r->reader.joinable()) r->reader.join();
                return true;
            });
            classics->runs_.push_back(run);
        }
        mg_set_user_connection_data(conn, run.get());
        return 0;
    }

    static void ready(mg_connection* conn, void* data) {
        auto* classics = static_cast<Classics*>(data);
        auto* run = static_cast<Classics::Run*>(mg_get_user_connection_data(conn));
        if (run == nullptr) return;
        run->conn = conn;
        std::vector<std::string> command = classics->command_(*run->session);
        const std::string directory = run->session->directory().string();
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (std::string& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server's environment, with a terminal the emulator understands.
        std::vector<std::string> environment{"TERM=xterm-256color"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "TERM=", 5) != 0) environment.emplace_back(*e);
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        const pid_t pid = forkpty(&run->master, nullptr, nullptr, &size);
        if (pid == 0) startReport(directory.c_str(), argv.data(), envp.data());
        if (pid < 0) {
            run->done = true;
            run->session->classicRunning = false;
            const std::string said = "{\"ended\":-1,\"pdf\":false}";
            mg_websocket_write(conn, kWebSocketText, said.data(), said.size());
            return;
        }
        run->pid = pid;
        if (!classics->children_.enter(pid)) ::kill(-pid, SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + classics->timeout_;
        Children& children = classics->children_;
        run->reader = std::thread([run, deadline, &children] { pump(*run, deadline, children); });
    }

    static void pump(Classics::Run& run, std::chrono::steady_clock::time_point deadline,
                     Children& children) {
        std::array<char, 8192> buffer{};
        bool killed = false;
        for (;;) {
            if (!killed && std::chrono::steady_clock::now() > deadline) {
                ::kill(-run.pid, SIGKILL);
                killed = true;
            }
            pollfd p{run.master, POLLIN, 0};
            const int ready = ::poll(&p, 1, 200);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) {
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(run.pid), &info,
                             WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == run.pid && (p.revents & POLLIN) == 0)
                    break;
                continue;
            }
            const ssize_t n = ::read(run.master, buffer.data(), buffer.size());
            if (n <= 0) break;  // EIO: the terminal's other side is closed
            std::lock_guard lock(run.mutex);
            if (run.open)
                mg_websocket_write(run.conn, kWebSocketBinary, buffer.data(),
                                   static_cast<std::size_t>(n));
        }
        ::kill(-run.pid, SIGKILL);  // whatever is left of the run's group
        int status = 0;
        while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
        }
        children.leave(run.pid);
        ::close(run.master);
        const bool pdf = std::filesystem::exists(run.session->file("CLASSIC.PDF"));
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        {
            std::lock_guard lock(run.mutex);
            if (run.open) {
                const std::string said = "{\"ended\":" + std::to_string(code) +
                                         ",\"pdf\":" + (pdf ? "true" : "false") + "}";
                mg_websocket_write(run.conn, kWebSocketText, said.data(), said.size());
                mg_websocket_write(run.conn, kWebSocketClose, "\x03\xe8", 2);
            }
        }
        std::lock_guard lock(run.mutex);
        run.session->classicRunning = false;
        run.done = true;
        // The session is let go: its files go when it ends, not when the next run starts.
        run.session.reset();
    }

    static int data(mg_connection* conn, int bits, char* bytes, std::size_t length, void*) {
        auto* run = static_cast<Classics::Run*>(mg_get_user_connection_data(conn));
        const int opcode = bits & 0xF;
        if (opcode == kWebSocketClose) return 0;
        if (run == nullptr || run->master < 0 || run->done) return 1;
        {
            std::lock_guard lock(run->mutex);
            if (run->session) run->session->touch();  // a session in use is not idle
        }
        if (opcode == kWebSocketBinary || opcode == kWebSocketText) {
            std::size_t written = 0;
            while (written < length) {
                const ssize_t n = ::write(run->master, bytes + written, length - written);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
        }
        return 1;
    }

    static void close(const mg_connection* conn, void*) {
        auto* run = static_cast<Classics::Run*>(mg_get_user_connection_data(conn));
        if (run == nullptr) return;
        std::lock_guard lock(run->mutex);
        run->open = false;
        // A page that goes away ends its run: the terminal hangs up.
        if (run->pid > 0 && !run->done) ::kill(-run->pid, SIGHUP);
        if (run->pid <= 0 && run->session) {
            run->done = true;
            run->session->classicRunning = false;
            run->session.reset();
        }
    }
};

void Classics::install(mg_context* context, Admit admit, Command command,
                       std::chrono::seconds timeout) {
    admit_ = std::move(admit);
    command_ = std::move(command);
    timeout_ = timeout;
    mg_set_websocket_handler(context, "/classic", Callbacks::connect, Callbacks::ready,
                             Callbacks::data, Callbacks::close, this);
}

void Classics::endAll() {
    std::vector<std::shared_ptr<Run>> runs;
    {
        std::lock_guard lock(mutex_);
        runs = runs_;  // kept: a connection still closing names its run
    }
    for (const auto& r : runs) {
        if (r->pid > 0 && !r->done) ::kill(-r->pid, SIGHUP);
    }
    for (const auto& r : runs)
        if (r->reader.joinable()) r->reader.join();
}

Classics::~Classics() {
    endAll();
}

}  // namespace brenk::web
