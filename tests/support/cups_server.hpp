// A private print server for a test: cupsd started in the foreground in a directory of its own
// (configuration, spool, cache, state, log, filters), listening only on a Unix socket in that
// directory (no network port, no browsing, nothing under /run/cups), and stopped by its process
// id. Each queue's device is a file in the directory, and its printer description passes PDF
// and raw jobs through a filter that copies them unchanged, so the file holds the bytes the job
// was sent.
//
// While the server object lives, the environment points at it: CUPS_SERVER is its socket,
// HOME and CUPS_SERVERROOT are directories of its own (so the user's and the machine's
// lpoptions and client.conf are not read), LPDEST and PRINTER are unset. The old values come
// back at the end. libcups reads the environment on a thread's first call: a lookup that must
// see it runs on a thread started after the server (see onFreshThread).
//
// As root, cupsd runs its filters as the user lp: the directory is made readable and searchable
// for everyone (nothing secret is in it). As another user, cupsd and its filters run as that
// user. The directory is under $TMPDIR or /tmp, because a Unix socket's path must stay short.
#pragma once

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace brenk::test {

// Runs f on a thread of its own and returns its result: libcups reads CUPS_SERVER, HOME and
// CUPS_SERVERROOT once per thread, so a new thread sees the environment as a new process would.
template <class F>
auto onFreshThread(F f) -> decltype(f()) {
    std::optional<decltype(f())> result;
    std::thread([&] { result.emplace(f()); }).join();
    return std::move(*result);
}

// A queue of the private server: its device is the file deviceFile(name).
struct CupsQueue {
    std::string name;
    bool accepting = true;
    bool pdf = true;  // false: the queue's description has a filter for raw jobs only
};

class CupsServer {
  public:
    using Queue = CupsQueue;

    static constexpr const char* kCupsd = "/usr/sbin/cupsd";
    static constexpr std::chrono::seconds kStartLimit{10};
    static constexpr std::chrono::seconds kStopLimit{5};

    // Why no private server can be run on this machine, or "".
    static std::string cannotRunHere() {
        if (::access(kCupsd, X_OK) != 0) return std::string(kCupsd) + " is missing (cups-daemon)";
        if (::geteuid() == 0 && (!::getpwnam("lp") || !::getgrnam("lp")))
            return "running as root, cupsd needs the user and group lp for its filters";
        return "";
    }

    // Starts the server with the queues given; defaultQueue, when not empty, is the server's
    // default destination; limitRequestBody, when not 0, the largest request the server takes,
    // in bytes. Throws std::runtime_error (with the end of cupsd's log) when the server does
    // not come up.
    explicit CupsServer(std::vector<Queue> queues = {Queue{"brenk"}}, std::string defaultQueue = "",
                        std::size_t limitRequestBody = 0)
        : queues_(std::move(queues)),
          defaultQueue_(std::move(defaultQueue)),
          limitRequestBody_(limitRequestBody) {
        makeDirectory();
        writeConfiguration();
        pointEnvironmentHere();
        start();
    }

    ~CupsServer() {
        stop();
        restoreEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::string socket() const { return (dir_ / "cups.sock").string(); }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // The file that is the device of a queue.
    std::filesystem::path deviceFile(const std::string& queue) const {
        return dir_ / "out" / (queue + ".out");
    }
    std::vector<std::uint8_t> deviceBytes(const std::string& queue) const {
        std::ifstream in(deviceFile(queue), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool deviceFileExists(const std::string& queue) const {
        return std::filesystem::exists(deviceFile(queue));
    }

    // Stops the server: SIGTERM to its process id, SIGKILL if it has not ended after kStopLimit.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

    // The server process's state letter from /proc (R, S, T for stopped ...), '?' when unknown.
    char processState() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
    }

    // The IPP job-state of a job (3 pending ... 9 completed), 0 when the server does not know
    // it.
    int jobState(int jobId) const {
        return static_cast<int>(jobInteger(jobId, "job-state").value_or(0));
    }

    // Waits until the job has ended (completed, aborted or cancelled) and returns its state,
    // or the last state seen when `limit` passes first.
    int waitForJobEnd(int jobId, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int state = 0;
        for (;;) {
            state = jobState(jobId);
            if (state >= IPP_JSTATE_CANCELED) return state;
            if (std::chrono::steady_clock::now() > deadline) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // An integer attribute of a job, asked with Get-Job-Attributes.
    std::optional<long> jobInteger(int jobId, const char* name) const {
        std::optional<long> value;
        withJobAttributes(jobId, name, [&](ipp_t* response) {
            if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO))
                value = ippGetInteger(a, 0);
        });
        return value;
    }
    // A text attribute of a job (name, keyword, text), asked with Get-Job-Attributes.
    std::optional<std::string> jobString(int jobId, const char* name) const {
        std::optional<std::string> value;
        withJobAttributes(jobId, name, [&](ipp_t* response) {
            if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO))
                if (const char* s = ippGetString(a, 0, nullptr)) value = s;
        });
        return value;
    }

    // The ids of every job the server has or had, in any state.
    std::vector<int> jobIds() const {
        std::vector<int> ids;
        http_t* http = connect();
        if (!http) return ids;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "job-id");
        ipp_t* response = cupsDoRequest(http, request, "/");
        for (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); a;
             a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER))
            ids.push_back(ippGetInteger(a, 0));
        ippDelete(response);
        httpClose(http);
        return ids;
    }

    // The end of cupsd's error log, for a failure message.
    std::string logTail(std::size_t bytes = 4000) const {
        std::ifstream in(dir_ / "log" / "error_log", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.size() > bytes ? text.substr(text.size() - bytes) : text;
    }

  private:
    static void writeFile(const std::filesystem::path& path, const std::string& text,
                          std::filesystem::perms perms = std::filesystem::perms(0644)) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        out.close();
        std::filesystem::permissions(path, perms);
    }

    void makeDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brenk-cupsd-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + pattern);
        dir_ = pattern;
        // Searchable by the filter user lp when the server runs as root.
        std::filesystem::permissions(dir_, std::filesystem::perms(0755));
        for (const char* sub : {"conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log",
                                "out", "bin", "bin/filter", "bin/backend", "bin/daemon", "data",
                                "data/mime", "data/banners", "home", "client"})
            std::filesystem::create_directories(dir_ / sub);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
            if (entry.is_directory())
                std::filesystem::permissions(entry.path(), std::filesystem::perms(0755));
    }

    void writeConfiguration() {
        const std::string d = dir_.string();
        std::string files =
            "ServerRoot " + d + "/conf\n" + "RequestRoot " + d + "/spool\n" + "TempDir " + d +
            "/spool/tmp\n" + "CacheDir " + d + "/cache\n" + "StateDir " + d + "/state\n" +
            "ServerBin " + d + "/bin\n" + "DataDir " + d + "/data\n" + "ErrorLog " + d +
            "/log/error_log\n" + "AccessLog " + d + "/log/access_log\n" + "PageLog " + d +
            "/log/page_log\n" + "Printcap " + d + "/printcap\n" + "FileDevice Yes\n";
        if (::geteuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
        writeFile(dir_ / "conf" / "cups-files.conf", files);

        writeFile(dir_ / "conf" / "cupsd.conf",
                  "Listen " + socket() +
                      "\n"
                      "Browsing Off\n"
                      "BrowseLocalProtocols none\n"
                      "DefaultShared No\n"
                      "WebInterface No\n"
                      "DefaultAuthType None\n"
                      "LogLevel info\n"
                      "MaxLogSize 0\n"
                      "LimitRequestBody " +
                      std::to_string(limitRequestBody_) +
                      "\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n"
                      "  JobPrivateAccess all\n  JobPrivateValues none\n"
                      "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                      "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n");

        // Only the types, no conversions: a queue's own filter is the whole path of a job.
        std::filesystem::create_symlink("/usr/share/cups/mime/mime.types",
                                        dir_ / "data" / "mime" / "mime.types");
        std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec",
                                        dir_ / "bin" / "daemon" / "cups-exec");
        // The job's file (argument 6) or standard input, copied unchanged.
        writeFile(dir_ / "bin" / "filter" / "brenk-pass", "#!/bin/sh\nexec cat \"${6:--}\"\n",
                  std::filesystem::perms(0755));

        std::string printers;
        for (const Queue& q : queues_) {
            writeFile(dir_ / "conf" / "ppd" / (q.name + ".ppd"), passThroughPpd(q.pdf));
            printers += (q.name == defaultQueue_ ? "<DefaultPrinter " : "<Printer ") + q.name +
                        ">\n" + "Info " + q.name + "\n" + "DeviceURI file://" +
                        deviceFile(q.name).string() + "\n" + "State Idle\n" +
                        (q.accepting ? "Accepting Yes\n" : "Accepting No\n") +
                        "Shared No\n</Printer>\n";
        }
        writeFile(dir_ / "conf" / "printers.conf", printers, std::filesystem::perms(0600));
    }

    static std::string passThroughPpd(bool pdf) {
        std::string ppd =
            "*PPD-Adobe: \"4.3\"\n"
            "*FormatVersion: \"4.3\"\n"
            "*FileVersion: \"1.0\"\n"
            "*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n"
            "*PCFileName: \"BRENKPAS.PPD\"\n"
            "*Manufacturer: \"Brenk\"\n"
            "*Product: \"(Pass-through)\"\n"
            "*ModelName: \"Brenk pass-through\"\n"
            "*ShortNickName: \"Brenk pass-through\"\n"
            "*NickName: \"Brenk pass-through\"\n"
            "*PSVersion: \"(3010.000) 0\"\n"
            "*LanguageLevel: \"3\"\n"
            "*ColorDevice: False\n"
            "*DefaultColorSpace: Gray\n"
            "*FileSystem: False\n"
            "*Throughput: \"1\"\n"
            "*LandscapeOrientation: Plus90\n"
            "*TTRasterizer: Type42\n";
        if (pdf) ppd += "*cupsFilter: \"application/pdf 0 brenk-pass\"\n";
        return ppd +
               "*cupsFilter: \"application/vnd.cups-raw 0 brenk-pass\"\n"
               "*OpenUI *PageSize: PickOne\n"
               "*OrderDependency: 10 AnySetup *PageSize\n"
               "*DefaultPageSize: A4\n"
               "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
               "*PageSize Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
               "*CloseUI: *PageSize\n"
               "*OpenUI *Duplex: PickOne\n"
               "*OrderDependency: 20 AnySetup *Duplex\n"
               "*DefaultDuplex: None\n"
               "*Duplex None: \"<</Duplex false>>setpagedevice\"\n"
               "*Duplex DuplexNoTumble: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
               "*Duplex DuplexTumble: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
               "*CloseUI: *Duplex\n"
               "*DefaultImageableArea: A4\n"
               "*ImageableArea A4: \"0 0 595 842\"\n"
               "*ImageableArea Letter: \"0 0 612 792\"\n"
               "*DefaultPaperDimension: A4\n"
               "*PaperDimension A4: \"595 842\"\n"
               "*PaperDimension Letter: \"612 792\"\n";
    }

    void pointEnvironmentHere() {
        for (const char* name : {"CUPS_SERVER", "HOME", "CUPS_SERVERROOT", "LPDEST", "PRINTER"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("CUPS_SERVER", socket().c_str(), 1);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("CUPS_SERVERROOT", (dir_ / "client").c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
    }

    void restoreEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void start() {
        const std::string conf = (dir_ / "conf" / "cupsd.conf").string();
        const std::string files = (dir_ / "conf" / "cups-files.conf").string();
        const std::string out = (dir_ / "log" / "cupsd.out").string();
        std::vector<std::string> args = {kCupsd, "-f", "-c", conf, "-s", files};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server's own libcups reads no client.conf of the machine or the user either.
        std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
        std::string lang = "LANG=C";
        std::string home = "HOME=" + (dir_ / "home").string();
        std::string root = "CUPS_SERVERROOT=" + (dir_ / "client").string();
        char* envp[] = {path.data(), lang.data(), home.data(), root.data(), nullptr};
        const pid_t parent = ::getpid();

        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // Only async-signal-safe calls until exec. The server ends with the test even when
            // the test dies. It has a process group of its own: no signal meant for the test's
            // group reaches it, and the kernel's SIGHUP and SIGCONT to a stopped process of an
            // orphaned group (the test's may be one, under a test runner) cannot wake it while a
            // test holds it stopped.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (null >= 0) ::dup2(null, 0);
            ::execve(kCupsd, argv.data(), envp);
            ::_exit(127);
        }
        ::setpgid(pid, pid);  // as the child does, so no signal races it
        pid_ = pid;

        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("cupsd ended at start-up:\n" + startupOutput());
            }
            if (http_t* http = connect()) {
                httpClose(http);
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                throw std::runtime_error("cupsd did not answer within " +
                                         std::to_string(kStartLimit.count()) + " s:\n" +
                                         startupOutput());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string startupOutput() const {
        std::ifstream in(dir_ / "log" / "cupsd.out", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text + logTail();
    }

    http_t* connect() const {
        return httpConnect2(socket().c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 2000,
                            nullptr);
    }

    template <class F>
    void withJobAttributes(int jobId, const char* name, F use) const {
        http_t* http = connect();
        if (!http) return;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     name);
        ipp_t* response = cupsDoRequest(http, request, "/");
        if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) use(response);
        ippDelete(response);
        httpClose(http);
    }

    std::vector<Queue> queues_;
    std::string defaultQueue_;
    std::size_t limitRequestBody_ = 0;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace brenk::test
