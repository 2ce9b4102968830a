// brenk-web: the class's report from a web page. A server on the loopback interface that runs
// brenk-scores and brenk-report for a page in the browser; see brenk-web(1).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "web/server.hpp"
#include "web/sessions.hpp"

extern char** environ;

namespace {

using brenk::web::Config;

constexpr const char* kUsage =
    "Usage: brenk-web [OPTIONS]\n"
    "\n"
    "A page in the browser that makes score files from spreadsheets, shows and\n"
    "prints the class's report and its summary, and runs brenk-report's own screen.\n"
    "It listens on the loopback interface and prints one line with the address to\n"
    "open, holding a fresh token.\n"
    "\n"
    "Options:\n"
    "  --port N             the port [a free one]\n"
    "  --open               open the address in the desktop's browser (xdg-open)\n"
    "  --listen ADDR:PORT   listen on ADDR (an IPv4 address) beyond the loopback\n"
    "                       interface; only with --token-file\n"
    "  --token-file FILE    the token is the first line of FILE, which only its\n"
    "                       owner may read or write; the address is printed without\n"
    "                       it\n"
    "  --origin URL         also take requests of the page at URL\n"
    "                       (https://HOST[:PORT]), the address of a reverse proxy in\n"
    "                       front of the server (repeatable)\n"
    "  --clock 'YYYY-MM-DD HH:MM:SS.CC'\n"
    "                       the clock of every report run [the host's local clock]\n"
    "  --idle-time SECONDS  a session unused this long is ended and its files\n"
    "                       removed [1800]\n"
    "  --run-time SECONDS   a run (import, report, summary, print) that takes longer\n"
    "                       is ended [120]\n"
    "  --sessions N         the most sessions (pages) open at once, 1 to 256 [32]\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 after SIGTERM or SIGINT (every session's files removed), 1 when\n"
    "the server cannot start, 2 a bad command line. See brenk-web(1).\n";

int usageError(const std::string& message) {
    std::cerr << "brenk-web: " << message << "\nTry 'brenk-web --help'.\n";
    return 2;
}

std::optional<long> number(const std::string& text, long least, long most) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long n = std::stol(text);
    if (n < least || n > most) return std::nullopt;
    return n;
}

// The token of a file only its owner may read: its first line, of at least 32 characters of
// letters, digits, '-' and '_'.
std::optional<std::string> tokenFromFile(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    ::fstat(fd, &st);
    std::string text;
    if (S_ISREG(st.st_mode) && st.st_size < 4096) {
        text.resize(static_cast<std::size_t>(st.st_size));
        if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) text.clear();
    }
    ::close(fd);
    if (!S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        why = path + ": the token file must be this user's and readable by no one else (chmod 600)";
        return std::nullopt;
    }
    const std::string token = text.substr(0, text.find('\n'));
    if (token.size() < 32 || token.size() > 200 ||
        token.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
            std::string::npos) {
        why = path + ": the token must be a line of at least 32 letters, digits, '-' or '_'";
        return std::nullopt;
    }
    return token;
}

std::filesystem::path selfDirectory() {
    std::error_code e;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", e);
    return e ? std::filesystem::path(".") : self.parent_path();
}

// The page's files: installed beside the program's data, or in the build tree beside it.
std::filesystem::path assetDirectory(const std::filesystem::path& programs) {
    for (const std::filesystem::path& p :
         {programs / ".." / "share" / "brenk-report" / "web", programs / "brenk-web-assets"})
        if (std::filesystem::exists(p / "index.html")) return p;
    return programs / "brenk-web-assets";
}

// The browser is handed a page in the private directory that leads to the address, not the
// address itself: a program's arguments are there for every user of the machine to read, and the
// token is not.
void openInBrowser(const std::filesystem::path& directory, const std::string& address) {
    const std::filesystem::path page = directory / "open.html";
    {
        const int fd = ::open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::cerr << "brenk-web: cannot open the browser: open the address by hand\n";
            return;
        }
        const std::string html =
            "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" +
            address + "\"><title>brenk-web</title><a href=\"" + address + "\">Open brenk-web</a>\n";
        const bool written =
            ::write(fd, html.data(), html.size()) == static_cast<ssize_t>(html.size());
        ::close(fd);
        if (!written) return;
    }
    std::vector<std::string> args{"xdg-open", "file://" + page.string()};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv.data(), environ) != 0)
        std::cerr << "brenk-web: cannot run xdg-open: open the address by hand\n";
    else
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

}  // namespace

int main(int argc, char** argv) {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);

    Config config;
    bool open = false;
    std::optional<std::string> listen;
    std::optional<std::string> tokenFile;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const std::size_t eq = name.find('=');
            name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const auto take = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (name == "--help") {
            std::cout << kUsage;
            return std::cout.flush() ? 0 : 2;
        }
        if (name == "--version") {
            std::cout << "brenk-web " BRENK_VERSION "\n";
            return std::cout.flush() ? 0 : 2;
        }
        if (name == "--open") {
            open = true;
            continue;
        }
        const std::optional<std::string> v = take();
        if (!v) return usageError("option " + name + " needs a value");
        if (name == "--port") {
            const auto n = number(*v, 1, 65535);
            if (!n) return usageError("--port takes a port from 1 to 65535, not \"" + *v + "\"");
            config.port = static_cast<int>(*n);
        } else if (name == "--listen") {
            listen = *v;
        } else if (name == "--token-file") {
            tokenFile = *v;
        } else if (name == "--origin") {
            const bool https = v->starts_with("https://");
            if ((!https && !v->starts_with("http://")) ||
                v->find('/', https ? 8 : 7) != std::string::npos || v->size() <= (https ? 8u : 7u))
                return usageError(
                    "--origin takes http://HOST[:PORT] or https://HOST[:PORT], not \"" + *v + "\"");
            config.origins.push_back(*v);
        } else if (name == "--clock") {
            config.clock = *v;
        } else if (name == "--idle-time") {
            const auto n = number(*v, 1, 604800L);
            if (!n) return usageError("--idle-time takes seconds from 1 to 604800");
            config.idle = std::chrono::seconds(*n);
        } else if (name == "--sessions") {
            const auto n = number(*v, 1, 256);
            if (!n) return usageError("--sessions takes a number from 1 to 256");
            config.maxSessions = static_cast<std::size_t>(*n);
        } else if (name == "--run-time") {
            const auto n = number(*v, 1, 86400);
            if (!n) return usageError("--run-time takes seconds from 1 to 86400");
            config.runTimeout = std::chrono::seconds(*n);
        } else {
            return usageError("unknown option " + name);
        }
    }
    if (listen) {
        const std::size_t colon = listen->rfind(':');
        const auto port =
            colon == std::string::npos ? std::nullopt : number(listen->substr(colon + 1), 0, 65535);
        if (!port) return usageError("--listen takes ADDR:PORT, not \"" + *listen + "\"");
        config.address = listen->substr(0, colon);
        config.port = static_cast<int>(*port);
        const bool loopback = config.address.starts_with("127.");
        if (!loopback && !tokenFile)
            return usageError("--listen " + *listen +
                              " reaches beyond this machine: give the token in a file only you may "
                              "read (--token-file FILE)");
    }
    if (tokenFile) {
        std::string why;
        const std::optional<std::string> token = tokenFromFile(*tokenFile, why);
        if (!token) return usageError(why);
        config.token = *token;
        config.tokenFromFile = true;
    } else {
        config.token = brenk::web::randomHex(24);
    }
    config.programs = selfDirectory();
    config.assets = assetDirectory(config.programs);
    const char* tmp = std::getenv("TMPDIR");
    config.scratch = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";

    // The ending signals are taken here, in the main thread, which waits for them; every other
    // thread (the server's, the runs') starts with them blocked.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        brenk::web::Server server(config);
        const std::string address = server.address();
        std::cout << address << std::endl;
        if (open) openInBrowser(server.privateDirectory(), address);
        for (;;) {
            timespec second{1, 0};
            const int got = sigtimedwait(&ending, nullptr, &second);
            if (got > 0) break;
            server.expireIdle();
        }
    } catch (const std::exception& e) {
        std::cerr << "brenk-web: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
