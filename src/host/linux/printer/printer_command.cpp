#include "host/linux/printer/printer_command.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace brenk::platform::host {

int PrinterCommand::start(const std::string& command) {
    return sys_.spawn(command, pid_);
}

int PrinterCommand::waitForEnd(bool portFailed, bool& stopped, const std::function<bool()>& stop) {
    stopped = false;
    if (!portFailed) return sys_.wait(pid_, std::nullopt, stop);
    int status = sys_.wait(pid_, kFailedCommandGrace, stop);
    if (status != PrinterSyscalls::kStillRunning) return status;
    stopped = true;
    sys_.killGroup(pid_, SIGTERM);
    if (stop && stop()) return status;
    status = sys_.wait(pid_, kFailedCommandGrace, stop);
    if (status != PrinterSyscalls::kStillRunning) return status;
    sys_.killGroup(pid_, SIGKILL);
    return sys_.wait(pid_, std::nullopt, {});
}

std::string PrinterCommand::finish(bool portFailed) {
    if (pid_ <= 0) return "";
    bool stopped = false;
    // The wait gives up when the run ends at once, or when the break key is pressed meanwhile.
    const unsigned long breaksBefore = breaks_ ? breaks_() : 0;
    bool broken = false;
    const auto stop = [&] {
        if (stop_ && stop_()) return true;
        broken = broken || (breaks_ && breaks_() != breaksBefore);
        return broken;
    };
    const int status = waitForEnd(portFailed, stopped, stop);
    if (status == PrinterSyscalls::kStillRunning) {
        // The command is not waited for.
        if (!stopped) sys_.killGroup(pid_, SIGTERM);
        pid_ = -1;
        if (broken && !(stop_ && stop_()))
            return "the break key ended the wait for the printer command, which was stopped";
        return "printer command stopped, as the run ended at once";
    }
    pid_ = -1;
    if (stopped) return "printer command did not end after its port failed and was stopped";
    if (status < 0) return "printer command could not be waited for";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "printer command exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "printer command ended by signal " + std::to_string(WTERMSIG(status));
    return "";
}

CommandSink::CommandSink(PrinterSyscalls& sys, const base::SinkWaits& waits)
    : PortSink(sys, waits), sys_(sys), command_(sys) {
    command_.setStop(waits.stopped);
    command_.setBreaks(waits.breaks);
}

CommandSink::~CommandSink() {
    if (fd_ >= 0) sys_.close(fd_);
}

bool CommandSink::open(const std::string& command) {
    fd_ = command_.start(command);
    const std::string name = "the printer command '" + command + "'";
    if (fd_ < 0) {
        const int error = errno;
        out_.fail(error, name + ": " + std::strerror(error));
        return false;
    }
    out_.attach(fd_, name);
    return true;
}

std::string CommandSink::finish(bool, std::string&) {
    if (fd_ >= 0) sys_.close(fd_);
    fd_ = -1;
    return command_.finish(failure() != 0);
}

}  // namespace brenk::platform::host
