// The real host calls of the printer ports.
#include "host/linux/printer/printer_syscalls.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace brenk::platform::host {

namespace {

class RealSyscalls final : public PrinterSyscalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        return ::open(path, flags, mode);
    }

    ssize_t write(int fd, const void* data, std::size_t size) override {
        return base::hostSinkCalls().write(fd, data, size);
    }
    ssize_t writeFile(int fd, const void* data, std::size_t size) override {
        return base::hostSinkCalls().writeFile(fd, data, size);
    }
    int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
        return base::hostSinkCalls().poll(fds, count, timeout_ms);
    }
    int unread(int fd) override { return base::hostSinkCalls().unread(fd); }
    int fstat(int fd, struct stat& st) override { return base::hostSinkCalls().fstat(fd, st); }
    int flock(int fd, int operation) override { return base::hostSinkCalls().flock(fd, operation); }

    int close(int fd) override { return ::close(fd); }

    int spawn(const std::string& command, pid_t& pid) override {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        // The command gets the usual signal dispositions, whatever this process ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t noMask;
        sigemptyset(&noMask);
        posix_spawnattr_setsigmask(&attributes, &noMask);
        // A group of its own, so that stopping it stops whatever it started too.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        const int result = posix_spawn(&pid, "/bin/sh", &actions, &attributes,
                                       const_cast<char* const*>(argv), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (result != 0) {
            ::close(ends[1]);
            errno = result;
            return -1;
        }
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        return ends[1];
    }

    int wait(pid_t pid, std::optional<std::chrono::milliseconds> limit,
             const std::function<bool()>& stop) override {
        int status = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{0});
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) return status;
            if (ended < 0 && errno != EINTR) return -1;
            if (ended == 0) {
                if ((limit && std::chrono::steady_clock::now() >= deadline) || (stop && stop()))
                    return kStillRunning;
                const timespec pause{0, 5'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }

    int killGroup(pid_t group, int signal) override { return ::kill(-group, signal); }
};

}  // namespace

PrinterSyscalls& hostPrinterSyscalls() {
    static RealSyscalls real;  // stateless
    return real;
}

}  // namespace brenk::platform::host
