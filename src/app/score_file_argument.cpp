#include "app/score_file_argument.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "app/name_rules.hpp"
#include "base/ascii.hpp"
#include "base/control_bytes.hpp"
#include "host/linux/host_machine.hpp"
#include "host/linux/names/host_file_names.hpp"
#include "input/line_input.hpp"
#include "io/devices.hpp"
#include "io/files.hpp"
#include "platform/key_decoder.hpp"
#include "report/score_record.hpp"

namespace brenk::app {

namespace {

namespace fs = std::filesystem;
using platform::host::ExistingFile;
using platform::host::HostConfig;

// The most names of the directory's score files a refusal lists.
constexpr std::size_t kListedFiles = 10;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// With an error code given, equivalent returns false instead of throwing, so a directory that does
// not exist simply matches nothing.
bool sameDirectory(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// A name with a directory in it: how to name that file as the prompt takes names.
std::string withoutDirectory(const std::string& argument, const HostConfig& config) {
    // The caller has already found a '/', so slash is a real position. "data/SCORES.DAT" splits
    // into "data" and "SCORES.DAT"; "/SCORES.DAT" has its slash at 0 and needs "/" put in by hand,
    // as the part before it is empty; "data/" leaves no name.
    const std::size_t slash = argument.rfind('/');
    const std::string name = argument.substr(slash + 1);
    const fs::path directory = slash == 0 ? fs::path("/") : fs::path(argument.substr(0, slash));
    const std::string quoted = quotedName(platform::host::nameCodes(argument));
    if (name.empty()) return quoted + " names a directory, not a score file";
    std::string reason =
        quoted +
        ": a score file is named as at the prompt, without a directory (a file of the "
        "working directory, or L:NAME on a drive letter L mapped with --drive L=DIR)";
    // If the working directory cannot be found, current_path gives an empty path, which matches no
    // directory, and the search goes on to the drives.
    std::error_code ec;
    if (sameDirectory(directory, fs::current_path(ec)))
        return reason + ": did you mean " + name + "?";
    // A letter mapped to the directory already, else the first free one.
    std::size_t mapped = 0;
    // Index 1 is drive A, as '@' + 1 is 'A', so 0 can mean that no letter was found. The loop ends
    // at the first letter mapped to the directory, and until then remembers only the first
    // unmapped one.
    std::size_t free = 0;
    for (std::size_t letter = 1; letter < config.drives.size() && mapped == 0; ++letter) {
        const auto& dir = config.drives[letter];
        if (dir && sameDirectory(*dir, directory)) mapped = letter;
        if (!dir && free == 0) free = letter;
    }
    const auto driveOf = [](std::size_t letter) {
        return std::string(1, static_cast<char>('@' + letter));
    };
    // A mapped drive wins over a free letter because the name then works without another option.
    // With neither, the reason stands alone.
    if (mapped != 0)
        return reason + ": did you mean " + driveOf(mapped) + ":" + name + "? (drive " +
               driveOf(mapped) + ": is " + config.drives[mapped]->string() + ")";
    if (free == 0) return reason;
    return reason + ": did you mean --drive " + driveOf(free) + "=" + directory.string() + " " +
           driveOf(free) + ":" + name + "?";
}

// A line for a name that names no file: the path looked for, how the name was read when that
// is not how it was given, the directory's score files and the files of similar names.
std::string missing(const std::string& item, const ExistingFile& found) {
    std::string line = found.path.string() + ": no such score file";
    const std::string looked = found.path.filename().string();
    const std::size_t colon = item.find(':');
    const std::string filePart = colon == std::string::npos ? item : item.substr(colon + 1);
    // Case is ignored, so "scores.dat" looked up as "SCORES.DAT" gets no remark; the remark is for
    // names the prompt's rules changed in some other way. A drive letter and its colon are left
    // out of the comparison.
    if (!base::asciiEqualIgnoringCase(platform::host::utf8Spelling(filePart), looked))
        line += " (at the prompt " + quotedName(item) + " names the file " + looked + ")";
    std::vector<std::string> scoreFiles;
    // Files whose names have a fault by the prompt's rules are left out, as the user could not
    // type what the list offers.
    for (const std::string& name : found.recordFiles)
        if (!io::nameFault(bytesOf(platform::host::nameCodes(name)))) scoreFiles.push_back(name);
    const std::string directory = found.directory.string();
    if (scoreFiles.empty()) {
        line += "; " + directory + " holds no score file";
    } else {
        line += scoreFiles.size() == 1 ? "; the score file in " + directory + " is "
                                       : "; the score files in " + directory + " are ";
        const std::size_t listed = std::min(scoreFiles.size(), kListedFiles);
        // The word "and" goes before the last name only when the list is complete: three files
        // read "A, B and C". With twelve, ten names are joined by commas and " and 2 more"
        // follows.
        for (std::size_t i = 0; i < listed; ++i)
            line += (i == 0                                           ? ""
                     : i + 1 == listed && listed == scoreFiles.size() ? " and "
                                                                      : ", ") +
                    scoreFiles[i];
        if (scoreFiles.size() > listed)
            line += " and " + std::to_string(scoreFiles.size() - listed) + " more";
    }
    return line + didYouMean(found.similar);
}

}  // namespace

ScoreFileArgument checkScoreFileArgument(const std::string& argument, const HostConfig& config) {
    ScoreFileArgument result;
    auto refuse = [&result](std::string why) {
        result.refusal = std::move(why);
        return result;
    };
    if (argument.find('/') != std::string::npos) return refuse(withoutDirectory(argument, config));

    // The keys that type it: the code page's codes of its characters (or its bytes, for a name
    // that is no such UTF-8), none of them an editing key.
    const std::string line = platform::host::nameCodes(argument);
    if (const std::optional<input::UntypableCharacter> untypable =
            input::untypableCharacter(bytesOf(line)))
        return refuse(
            quotedName(line) +
            (*untypable == input::UntypableCharacter::Control
                 ? ": a file name cannot hold a control character"
                 : ": the character 127 is the Del key at the prompt and cannot be typed"));
    if (line.size() > input::kMaxLineLength)
        return refuse(quotedName(line.substr(0, 20) + "...") + ": longer than the " +
                      std::to_string(input::kMaxLineLength) + " characters the prompt takes");

    // The item the prompt cuts out of the typed line, which it must accept whole.
    const input::CutItem cut = input::cutItem(bytesOf(line));
    if (!cut.accepted)
        return refuse(quotedName(line) +
                      ": at the prompt a comma ends the name and the line is asked for again, so "
                      "a score file's name holds no comma");
    const std::string item = line.substr(cut.offset, cut.length);
    if (item.empty())
        return refuse("the score file's name is empty: name a score file, such as SCORES.DAT");
    if (std::string rule = brokenNameRule(item); !rule.empty()) return refuse(std::move(rule));
    const io::FileSpec fileSpec = io::parseFileName(bytesOf(item));
    if (fileSpec.device)
        return refuse(quotedName(item) + " names the device " +
                      std::string(io::kDeviceNames[static_cast<std::size_t>(*fileSpec.device)]) +
                      ", not a score file");

    const platform::Fcb fcb = io::fcbFor(fileSpec);
    const ExistingFile found = platform::host::findScoreFile(config, fcb, report::kRecordLength);
    switch (found.found) {
        case ExistingFile::Found::File:
            break;
        case ExistingFile::Found::Missing:
            return refuse(missing(item, found));
        case ExistingFile::Found::Refused:
            // A reason that names no path names the name.
            return refuse(found.reason.starts_with('/') ? found.reason
                                                        : quotedName(item) + ": " + found.reason);
    }
    // A spreadsheet would print its text as names and scores: what to type instead.
    if (found.contents) {
        if (std::string note = platform::host::spreadsheetNote(*found.contents, fcb.drive(),
                                                               found.directory, found.entry);
            !note.empty())
            return refuse(std::move(note));
    }
    if (const std::optional<std::string> hostName = platform::host::hostFileName(fcb))
        result.checked =
            platform::host::CheckedScoreFile{fcb.drive(), *hostName, found.entry, found.descriptor};
    for (const char c : line)
        result.keys.push_back(platform::keyOfCharacter(static_cast<std::uint8_t>(c)));
    result.keys.push_back(platform::keyOfCharacter(base::kCarriageReturn));
    return result;
}

}  // namespace brenk::app
