// brenk-scores: score files from and to spreadsheets (CSV), what the report will make of a
// score file, and how the class did. This file reads the command's name and runs the command;
// the command line is command_line.cpp, each command its own file.
#include <iostream>
#include <span>
#include <string>

#include "base/shown_text.hpp"
#include "base/standard_descriptors.hpp"
#include "base/temporary_files.hpp"
#include "base/version.hpp"
#include "scores/command_line.hpp"
#include "scores/commands.hpp"
#include "scores/output.hpp"

namespace brenk::scores {

void sayLine(const std::string& line) {
    std::cerr << base::escapedText(line) << "\n";
}

int fail(const std::string& message) {
    sayLine("brenk-scores: " + message);
    return kFailed;
}

namespace {

// Help and version texts: a text that cannot be written is a failure of its own.
int say(std::string_view text) {
    if (const std::string error = writeStandardOutput(text); !error.empty()) {
        fail(error);
        return kUsage;
    }
    return kDone;
}

int run(std::span<char* const> args) {
    if (args.empty()) {
        std::cerr << programHelp();
        return kUsage;
    }
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h" || first == "help") return say(programHelp());
    if (first == "--version") return say("brenk-scores " BRENK_VERSION "\n");
    const std::optional<Command> command = commandNamed(first);
    if (!command) {
        sayLine("brenk-scores: unknown command \"" + std::string(first) + "\"");
        std::cerr << "Try 'brenk-scores --help'.\n";
        return kUsage;
    }
    try {
        const CommandLine line = parseCommandLine(*command, args.subspan(1));
        if (line.help) return say(commandHelp(*command));
        switch (*command) {
            case Command::Import:
                return importCommand(line);
            case Command::Export:
                return exportCommand(line);
            case Command::Check:
                return checkCommand(line);
            case Command::Summary:
                return summaryCommand(line);
        }
        return kUsage;
    } catch (const UsageError& e) {
        sayLine("brenk-scores " + std::string(first) + ": " + e.message);
        std::cerr << "Try 'brenk-scores " << first << " --help'.\n";
        return kUsage;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

}  // namespace brenk::scores

int main(int argc, char** argv) {
    if (!brenk::base::openStandardDescriptors()) return brenk::scores::kUsage;
    // A temporary file is removed whatever signal ends the run, and a write past the file
    // size limit is an error with its reason.
    const brenk::base::TemporaryFileCleanup cleanup;
    return brenk::scores::run(
        std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
}
