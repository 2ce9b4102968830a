// The host printer's calls for tests: every write answers from a script (take up to n bytes,
// or fail with an errno; past the script every byte is taken) and every poll from a list (past
// it: ready). What each descriptor took, every byte taken in order, and the size of every write
// asked for are kept, to check that no byte is lost or doubled and where the buffer went out.
#pragma once

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/printer/host_printer.hpp"
#include "host/linux/printer/printer_command.hpp"

namespace brenk::test {

class ScriptedPrinterSyscalls final : public platform::host::PrinterSyscalls {
  public:
    using Bytes = std::vector<std::uint8_t>;
    struct Step {
        ssize_t take;  // bytes taken, when error is 0
        int error = 0;
    };
    ScriptedPrinterSyscalls() = default;
    explicit ScriptedPrinterSyscalls(std::deque<Step> steps) : script(std::move(steps)) {}

    std::deque<Step> script;
    std::deque<int> pollResults;  // past the list: ready
    int openError = 0;            // when set, every open fails with it
    std::vector<std::string> opened;
    std::map<int, Bytes> taken;  // by descriptor: the n-th open gives 20 + n
    Bytes sink;                  // every byte taken, whatever the descriptor
    std::vector<std::size_t> writeSizes;
    int closes = 0;
    // A command: spawn gives this pid (none: spawn fails), each wait answers from the list
    // (past it: ended with status 0); the limit of every wait and every signal sent are kept.
    pid_t commandPid = -1;
    std::deque<int> waitResults;
    std::vector<std::optional<std::chrono::milliseconds>> waitLimits;
    std::vector<int> signals;

    // What the one file opened took.
    Bytes only() { return opened.empty() ? Bytes{} : taken[21]; }

    int open(const char* path, int, mode_t) override {
        if (openError != 0) {
            errno = openError;
            return -1;
        }
        opened.emplace_back(path);
        return 20 + static_cast<int>(opened.size());
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        writeSizes.push_back(size);
        auto n = static_cast<ssize_t>(size);
        if (!script.empty()) {
            const Step step = script.front();
            script.pop_front();
            if (step.error != 0) {
                errno = step.error;
                return -1;
            }
            n = std::min(n, step.take);
        }
        const auto* p = static_cast<const std::uint8_t*>(data);
        taken[fd].insert(taken[fd].end(), p, p + n);
        sink.insert(sink.end(), p, p + n);
        return n;
    }
    int poll(pollfd* fds, nfds_t, int) override {
        int r = 1;
        if (!pollResults.empty()) {
            r = pollResults.front();
            pollResults.pop_front();
        }
        fds[0].revents = r > 0 ? POLLOUT : 0;
        return r;
    }
    // A pipe's reader has read everything at once.
    int unread(int) override { return 0; }
    // Every descriptor is a regular file of its own, and takes a lock at once.
    int fstat(int fd, struct stat& st) override {
        st = {};
        st.st_mode = S_IFREG | 0644;
        st.st_ino = static_cast<ino_t>(fd);
        return 0;
    }
    int flock(int, int) override { return 0; }
    int close(int) override {
        ++closes;
        return 0;
    }
    int spawn(const std::string& command, pid_t& pid) override {
        if (commandPid <= 0) {
            errno = ENOSYS;
            return -1;
        }
        opened.push_back("|" + command);
        pid = commandPid;
        return 20 + static_cast<int>(opened.size());
    }
    int wait(pid_t, std::optional<std::chrono::milliseconds> limit,
             const std::function<bool()>&) override {
        waitLimits.push_back(limit);
        if (waitResults.empty()) return 0;
        const int result = waitResults.front();
        waitResults.pop_front();
        return result;
    }
    int killGroup(pid_t, int signal) override {
        signals.push_back(signal);
        return 0;
    }
};

}  // namespace brenk::test
