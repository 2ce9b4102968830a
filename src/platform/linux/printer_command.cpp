#include "platform/linux/printer_command.hpp"

#include <signal.h>
#include <sys/wait.h>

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
    if (stop_ && stop_()) return status;
    status = sys_.wait(pid_, kFailedCommandGrace, stop_);
    if (status != PrinterSyscalls::kStillRunning) return status;
    sys_.killGroup(pid_, SIGKILL);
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
    if (status < 0) return "printer command could not be waited for";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "printer command exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "printer command ended by signal " + std::to_string(WTERMSIG(status));
    return "";
}

}  // namespace brenk::platform::host
