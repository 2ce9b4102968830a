#include "app/output_checks.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "base/file_kinds.hpp"
#include "base/replace_file.hpp"
#include "base/shown_text.hpp"

namespace brenk::app {

namespace {

using base::FileKind;
using platform::host::PrinterSpec;
using Kind = PrinterSpec::Kind;

// One file the run writes, as the user named it.
struct Output {
    std::string what;  // "printer LPT1", "the screen dump", "the sound file"
    std::string path;
    enum class Use : std::uint8_t { Raw, Text, Pdf, ScreenDump, Sound } use;
    bool insisted;                // file:PATH: whatever the file holds
    bool standardOutput = false;  // a port on standard output ("-"), which nothing replaces
};

// The kind of file each use writes, for the one rule of what it may write over.
base::OutputKind outputKindOf(Output::Use use) {
    switch (use) {
        case Output::Use::Pdf:
            return base::OutputKind::Pdf;
        case Output::Use::Sound:
            return base::OutputKind::Sound;
        case Output::Use::Raw:
        case Output::Use::Text:
        case Output::Use::ScreenDump:
            break;
    }
    return base::OutputKind::PrinterText;
}

std::string ownKindRefusal(const Output& out, FileKind content) {
    const auto another = [&out](const std::string& prefix, const std::string& extension) {
        return base::anotherFileWords(out.path, extension, prefix);
    };
    const std::string path = base::shownPath(out.path);
    const std::string head = out.what + ": " + path + " " + base::fileKindWords(content);
    switch (out.use) {
        case Output::Use::Raw:
            return head + ", which the printer's bytes appended to it would spoil: " +
                   another("", ".PRN") + " (file:" + path +
                   " or --force appends them all the same)";
        case Output::Use::Text:
            return head + ", which the report's text appended to it would spoil: " +
                   another("text:", ".txt") + " (--force appends it all the same)";
        case Output::Use::Pdf:
            return out.what + ": " +
                   base::wrongKindRefusal(out.path, content, "the PDF", ".pdf", "pdf:");
        case Output::Use::ScreenDump:
            return out.what + ": " +
                   base::wrongKindRefusal(out.path, content, "the screen dump", ".txt", "");
        case Output::Use::Sound:
            return out.what + ": " +
                   base::wrongKindRefusal(out.path, content, "the sound", ".wav", "wav:");
    }
    return std::string(head);
}

// What names a file for the comparison of outputs: the file itself when it exists, else the
// real path of its directory and its name. None for a character device, which takes the bytes
// of any number of writers (/dev/null).
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const Output& out) {
    const std::string& path = out.path;
    Identity id;
    struct stat st {};
    if (out.standardOutput ? ::fstat(STDOUT_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode)) return std::nullopt;
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    if (out.standardOutput) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    char resolved[PATH_MAX];
    id.path = (::realpath(directory.c_str(), resolved) ? std::string(resolved) : directory) + "/" +
              path.substr(slash == std::string::npos ? 0 : slash + 1);
    return id;
}

std::vector<Output> outputsOf(const Options& options) {
    std::vector<Output> outputs;
    const auto& printers = options.host.printers;
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const PrinterSpec& p = printers[i];
        const std::string what = "printer LPT" + std::to_string(i + 1);
        if (p.standardOutput) {
            if (p.kind == Kind::File || p.kind == Kind::Text || p.kind == Kind::Pdf)
                outputs.push_back({what, "standard output", Output::Use::Raw, true, true});
            continue;
        }
        if (p.kind == Kind::File)
            outputs.push_back({what, p.target, Output::Use::Raw, p.explicitRaw});
        else if (p.kind == Kind::Text)
            outputs.push_back({what, p.target, Output::Use::Text, false});
        else if (p.kind == Kind::Pdf)
            outputs.push_back({what, p.target, Output::Use::Pdf, false});
    }
    if (options.screenDump)
        outputs.push_back(
            {"the screen dump", options.screenDump->string(), Output::Use::ScreenDump, false});
    if (options.host.sound && options.host.sound->kind == platform::host::SoundMode::Kind::Wav)
        outputs.push_back(
            {"the sound file", options.host.sound->wavPath, Output::Use::Sound, false});
    return outputs;
}

}  // namespace

std::string checkOutputs(const Options& options, const std::shared_ptr<const int>& scoreFile) {
    const std::vector<Output> outputs = outputsOf(options);
    std::optional<Identity> input;
    if (struct stat st{}; scoreFile && ::fstat(*scoreFile, &st) == 0)
        input = Identity{true, st.st_dev, st.st_ino, ""};
    std::vector<std::optional<Identity>> identities;
    for (const Output& out : outputs) {
        if (!out.standardOutput) {
            if (std::string why = base::plantedLinkRefusal(out.path); !why.empty())
                return out.what + ": " + why;
            if (!out.insisted && !options.force) {
                if (const std::optional<FileKind> content =
                        base::refusedKindAt(out.path, outputKindOf(out.use)))
                    return ownKindRefusal(out, *content);
            }
            // What the end of the run does with a file it replaces, tried now (the page
            // printers check a PDF's directory when they start).
            struct stat st {};
            const bool replacedFile = out.use == Output::Use::Pdf &&
                                      ::stat(out.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            if (out.use == Output::Use::ScreenDump || out.use == Output::Use::Sound ||
                replacedFile) {
                if (std::string why = base::replaceRefusal(out.path, base::kNamedOutputRules);
                    !why.empty())
                    return out.what + ": " + why;
            }
        }
        identities.push_back(identityOf(out));
        if (input && identities.back() == input)
            return out.what + ": " + base::shownPath(out.path) +
                   " is the score file the run reads, which it never writes: name another file";
        for (std::size_t j = 0; j + 1 < identities.size(); ++j) {
            if (identities[j] && identities.back() && *identities[j] == *identities.back())
                return outputs[j].what + " and " + out.what + " name the same file, " +
                       base::shownPath(out.path) +
                       ": two outputs of one run cannot share a file; name another for one of "
                       "them";
        }
    }
    return "";
}

}  // namespace brenk::app
