// brenk-report: the report generator on the Linux host. The command line configures the
// stand-in PC; the run's completion code becomes the exit status.
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/host_machine.hpp"
#include "platform/linux/host_signals.hpp"
#include "platform/linux/options.hpp"
#include "platform/linux/screen_dump.hpp"
#include "runtime/run.hpp"

namespace {

namespace host = brenk::platform::host;

// A bad command line and a machine that cannot be built both end with 2; 3 and 4 match the run's
// own codes for an error and an internal stop.
constexpr int kUsageStatus = 2;
constexpr int kInternalStopStatus = 4;
constexpr int kFailureStatus = 3;

void note(const std::string& text) {
    std::fprintf(stderr, "brenk-report: %s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // With argc 0 the range starts at argv itself, since argv + 1 would lie past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = host::parseOptions(args);
    if (const auto* error = std::get_if<host::OptionError>(&parsed)) {
        note(error->message + " (see brenk-report --help)");
        return kUsageStatus;
    }
    const host::Options& options = std::get<host::Options>(parsed);
    if (options.help) {
        std::fputs(host::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(host::versionText().c_str(), stdout);
        return 0;
    }

    int status = 0;
    int endSignal = 0;
    {
        host::HostSignals signals;
        // Declared after signals, so it is destroyed first, while the handlers are still
        // installed; optional, so that it can be built inside the try and still be used after it.
        std::optional<host::HostMachine> machine;
        try {
            machine.emplace(options, signals);
        } catch (const std::exception& e) {
            note(e.what());
            return kUsageStatus;
        }
        try {
            status = brenk::runReportGenerator(machine->machine());
        } catch (const host::HostSignalEnd& end) {
            // Only remembered here, so that the screen dump and finish still run before the signal
            // is raised again.
            endSignal = end.signal;
        } catch (const std::exception& e) {
            note(std::string("internal failure: ") + e.what());
            status = kInternalStopStatus;
        }
        if (options.screenDump) {
            if (const std::string failure =
                    host::writeScreenDump(machine->screen(), *options.screenDump);
                !failure.empty()) {
                note(failure);
                // A failed dump turns only a 0 into 3; a run that ended with 4 keeps its 4.
                if (status == 0) status = kFailureStatus;
            }
        }
        const host::HostMachine::Finish finish = machine->finish();
        for (const std::string& text : finish.notes) note(text);
        if (finish.failed && status == 0) status = kFailureStatus;
    }  // the signal handlers are given back here

    if (endSignal != 0) {
        // End of the signal's own kind, so the parent sees the real cause.
        std::signal(endSignal, SIG_DFL);
        std::raise(endSignal);
        // Reached only if raise returns, for instance with the signal blocked; SIGTERM, 15 on
        // Linux, then gives 143.
        return 128 + endSignal;
    }
    return status;
}
