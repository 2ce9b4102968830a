/*
 * Runs a shell command as a port's output and turns the way it ended into one line of text.
 * CommandSink::open starts the command and attaches the sink to the pipe's write end.
 * CommandSink::finish closes that end first, because a command that reads its input to the end
 * would otherwise never see the end, and only then waits. Whether the sink failed decides between
 * an unlimited wait and a stepwise stop of the process group.
 */
#include "platform/linux/printer_command.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace brenk::platform::host {

int PrinterCommand::start(const std::string& command) {
    return sys_.spawn(command, pid_);
}

int PrinterCommand::waitForEnd(bool portFailed, bool& stopped) {
    stopped = false;
    if (!portFailed) return sys_.wait(pid_, std::nullopt, stop_);
    int status = sys_.wait(pid_, kFailedCommandGrace, stop_);
    if (status != PrinterSyscalls::kStillRunning) return status;
    stopped = true;
    sys_.killGroup(pid_, SIGTERM);
    // SIGTERM is already sent and stopped is true, so finish does not send it a second time.
    if (stop_ && stop_()) return status;
    status = sys_.wait(pid_, kFailedCommandGrace, stop_);
    if (status != PrinterSyscalls::kStillRunning) return status;
    sys_.killGroup(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait has no limit and no stop function; it
    // reaps the shell.
    return sys_.wait(pid_, std::nullopt, {});
}

std::string PrinterCommand::finish(bool portFailed) {
    if (pid_ <= 0) return "";
    bool stopped = false;
    const int status = waitForEnd(portFailed, stopped);
    if (status == PrinterSyscalls::kStillRunning) {
        // The run ends at once: the command is not waited for.
        if (!stopped) sys_.killGroup(pid_, SIGTERM);
        pid_ = -1;
        return "printer command stopped, as the run ended at once";
    }
    pid_ = -1;
    if (stopped) return "printer command did not end after its port failed and was stopped";
    // Only -1 can get here, since kStillRunning (-2) is negative too and was handled above.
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
