// The command line of brenk-scores: the commands, their options, and the help texts.
//   brenk-scores import [OPTIONS] IN.csv OUT.DAT
//   brenk-scores export [OPTIONS] IN.DAT [OUT.csv]
//   brenk-scores check IN.DAT
//   brenk-scores summary [OPTIONS] IN.DAT|IN.csv
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scores/encodings.hpp"

namespace brenk::scores {

enum class Command { Import, Export, Check, Summary };

// The command a name stands for.
std::optional<Command> commandNamed(std::string_view name);
std::string_view commandName(Command command);

// The options of one command, and its other arguments.
struct CommandLine {
    Command command = Command::Import;
    std::vector<std::string> operands;
    std::optional<Encoding> encoding;
    std::optional<char> separator;
    bool truncate = false;
    bool transliterate = false;
    bool ignoreExtraColumns = false;
    bool strict = false;
    bool anyName = false;
    bool allowEmpty = false;
    bool force = false;
    bool byteOrderMark = false;
    std::optional<std::string> pdf;
    std::optional<std::string> png;
    std::optional<std::string> paper;  // a name libpaper knows (checked where it is used)
    std::optional<int> tests;          // the tests of a score file's class, 1 to 10
    std::optional<std::string> title;
    bool help = false;
};

// A command line that cannot be run, and why.
struct UsageError {
    std::string message;
};

// The arguments after the command's name. Throws UsageError.
CommandLine parseCommandLine(Command command, std::span<char* const> args);

// The help of the program, and of each command.
std::string_view programHelp();
std::string_view commandHelp(Command command);

}  // namespace brenk::scores
