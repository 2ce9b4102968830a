#include "scores/report_names.hpp"

#include <span>

#include "base/ascii.hpp"
#include "base/cp437.hpp"
#include "host/linux/names/host_file_names.hpp"
#include "input/line_input.hpp"
#include "io/devices.hpp"
#include "platform/fcb.hpp"

namespace brenk::scores {

namespace {

// The slash stays with the directory: "a/b.dat" splits into "a/" and "b.dat", which join again as
// they are.
std::string directoryPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string namePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The ASCII letters and digits of a text, in capitals, at most `most` of them.
std::string lettersAndDigits(std::string_view text, std::size_t most) {
    std::string kept;
    for (const char c : text) {
        const auto up = static_cast<char>(base::asciiUpper(static_cast<std::uint8_t>(c)));
        if (((up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9')) && kept.size() < most)
            kept.push_back(up);
    }
    return kept;
}

}  // namespace

std::optional<std::string> reportNameProblem(const std::string& path) {
    const std::string name = namePart(path);
    const std::string typed = "typed at the report's prompt, " + name;
    // A character reaches the report as its code page code; one the code page lacks cannot be
    // typed at all.
    const std::optional<std::string> codes = base::cp437FromUtf8(name);
    if (!codes)
        return name +
               " holds a character that code page 437 lacks, which the report's "
               "prompt cannot take";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(codes->data()),
                                              codes->size());
    // The line the report's prompt takes: every character typed as itself, and the whole name
    // the one item the prompt cuts out of it.
    if (const std::optional<input::UntypableCharacter> untypable = input::untypableCharacter(bytes))
        return *untypable == input::UntypableCharacter::Control
                   ? "the name holds a control character, which the report's prompt cannot take"
                   : "the name holds the character 127, the Del key at the report's prompt, "
                     "which cannot be typed there";
    const input::CutItem cut = input::cutItem(bytes);
    if (!cut.accepted) return typed + " is cut at the comma: a comma ends the name there";
    if (cut.offset != 0 || cut.length != bytes.size())
        return "typed at the report's prompt, \"" + name + "\" is read as \"" +
               platform::host::utf8Spelling(codes->substr(cut.offset, cut.length)) +
               "\": the prompt drops the blanks and quotes around a name";
    if (name.empty() || io::nameFault(bytes)) return typed + " is refused as a file name";
    const io::FileSpec fileSpec = io::parseFileName(bytes);
    if (fileSpec.device) return typed + " names a device, not a file";
    if (fileSpec.drive != 0)
        return typed + " names a file on drive " +
               std::string(1, static_cast<char>('@' + fileSpec.drive)) +
               ":, not in the directory the report runs in";
    platform::Fcb fcb;
    for (std::size_t i = 0; i < fileSpec.nameSlots.size(); ++i)
        fcb.setNameByte(i, fileSpec.nameSlots[i]);
    const std::optional<std::string> found = platform::host::hostFileName(fcb);
    if (!found) return typed + " is refused as a file name";
    if (*found != *codes)
        return typed + " finds " + platform::host::utf8Spelling(*found) + ", not this file";
    return std::nullopt;
}

std::string suggestedReportName(const std::string& path) {
    const std::string name = namePart(path);
    const auto dot = name.find_last_of('.');
    // Without a dot the whole name goes into the stem. The extension needs its own test for that
    // case, since npos + 1 wraps to 0 and would take the whole name again.
    std::string stem = lettersAndDigits(name.substr(0, dot), 8);
    std::string extension =
        dot == std::string::npos ? "" : lettersAndDigits(name.substr(dot + 1), 3);
    // "---.csv" leaves nothing for the stem and becomes "SCORES.CSV".
    if (stem.empty()) stem = "SCORES";
    if (extension.empty()) extension = "DAT";
    return directoryPart(path) + stem + "." + extension;
}

}  // namespace brenk::scores
