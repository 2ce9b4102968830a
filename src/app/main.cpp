// brenk-report: the report generator on the Linux host. The command line configures the
// stand-in PC; the run's completion code becomes the exit status.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/closing_line.hpp"
#include "app/explain.hpp"
#include "app/options.hpp"
#include "app/output_checks.hpp"
#include "app/printer_destinations.hpp"
#include "app/score_file_argument.hpp"
#include "base/shown_text.hpp"
#include "base/standard_descriptors.hpp"
#include "host/linux/host_machine.hpp"
#include "host/linux/signals/host_signals.hpp"
#include "host/linux/terminal/screen_dump.hpp"
#include "runtime/run.hpp"

namespace {

namespace app = brenk::app;
namespace host = brenk::platform::host;

constexpr int kUsageStatus = 2;  // a bad command line, or the host cannot be set up
constexpr int kFailureStatus = 3;
constexpr int kInternalStopStatus = 4;

// One line on standard error: a path or a name from outside that holds a newline or another
// control character, or bytes that are not UTF-8, is shown with escapes.
void note(const std::string& text) {
    std::fprintf(stderr, "brenk-report: %s\n", brenk::base::escapedText(text).c_str());
}

// Writes the help or version text; a text that cannot be written in full is a failure.
int writeOut(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : kUsageStatus;
}

// The run on the Linux host, made of the command line's configuration: the ports and the score
// file checked (a refusal makes nothing), the report run, the screen dumped, the host finished,
// the run explained and where the report went said.
int runOnHost(const app::Options& options, int& endSignal) {
    host::HostConfig config = options.host;
    if (const std::string why = app::checkPrinterPorts(config); !why.empty()) {
        note(why);
        return kUsageStatus;
    }
    if (options.scoreFile) {
        app::ScoreFileArgument argument = app::checkScoreFileArgument(*options.scoreFile, config);
        if (!argument.refusal.empty()) {
            note(argument.refusal);
            return kUsageStatus;
        }
        config.typedFirst = std::move(argument.keys);
        config.checkedScoreFile = std::move(argument.checked);
    }
    // What the outputs would write over (a score file named above is refused as such first).
    const std::shared_ptr<const int> scoreFile =
        config.checkedScoreFile ? config.checkedScoreFile->descriptor : nullptr;
    if (const std::string why = app::checkOutputs(options, scoreFile); !why.empty()) {
        note(why);
        return kUsageStatus;
    }
    int status = 0;
    host::HostSignals signals;
    std::optional<host::HostMachine> machine;
    try {
        machine.emplace(config, signals);
    } catch (const std::exception& e) {
        // An ending signal or the break key (SIGINT) that cut the set-up short (a wait for the
        // print server) ends the process by that signal, with no word about the set-up.
        endSignal = signals.endSignal();
        if (endSignal == 0 && signals.breaks() != 0) endSignal = SIGINT;
        if (endSignal != 0) return 0;
        note(e.what());
        return kUsageStatus;
    }
    brenk::RunOutcome outcome;
    try {
        outcome = brenk::runReport(machine->machine());
        status = outcome.completionCode;
    } catch (const brenk::platform::EndAtOnce& end) {
        endSignal = end.signal;
    } catch (const std::exception& e) {
        note(std::string("internal failure: ") + e.what());
        status = kInternalStopStatus;
    }
    if (options.screenDump) {
        if (const std::string failure =
                host::writeScreenDump(machine->screen(), *options.screenDump, &machine->inputs());
            !failure.empty()) {
            note(failure);
            if (status == 0) status = kFailureStatus;
        }
    }
    const host::HostMachine::Finish finish = machine->finish();
    for (const std::string& text : finish.notes) note(text);
    if (finish.failed && status == 0) status = kFailureStatus;
    // After the terminal is given back: what the run did, in the host's terms, and where the
    // report went (which names a queued print job too).
    const bool closing = endSignal == 0 && (options.verbose || ::isatty(STDERR_FILENO) == 1);
    if (!closing)
        for (const std::string& text : finish.reports) note(text);
    if (endSignal == 0) {
        const host::HostMachine::Facts facts = machine->facts();
        for (const std::string& text : app::explainRun(outcome, facts)) note(text);
        if (closing)
            for (const std::string& text : app::closingLines(outcome, config, facts)) note(text);
    }
    // An ending signal that came while the end was under way ends the process all the same.
    if (endSignal == 0) endSignal = signals.endSignal();
    return status;
}  // the signal handlers are given back here

}  // namespace

int main(int argc, char** argv) {
    if (!brenk::base::openStandardDescriptors()) return kUsageStatus;
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const auto parsed = app::parseOptions(args);
        if (const auto* error = std::get_if<app::OptionError>(&parsed)) {
            note(error->message + " (see brenk-report --help)");
            return kUsageStatus;
        }
        const app::Options& options = std::get<app::Options>(parsed);
        if (options.help) return writeOut(app::usageText());
        if (options.version) return writeOut(app::versionText());

        int endSignal = 0;
        const int status = runOnHost(options, endSignal);
        if (endSignal != 0) {
            // End of the signal's own kind, so the parent sees the real cause.
            std::signal(endSignal, SIG_DFL);
            std::raise(endSignal);
            return 128 + endSignal;
        }
        return status;
    } catch (const std::exception& e) {
        // The host could not be set up (no descriptor left for the signals' pipe, say).
        note(std::string("cannot start: ") + e.what());
        return kUsageStatus;
    } catch (...) {
        note("cannot start");
        return kUsageStatus;
    }
}
