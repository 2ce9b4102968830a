#include "base/file_kinds.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"
#include "base/file_contents.hpp"
#include "base/shown_text.hpp"

namespace brenk::base {

namespace {

using Bytes = std::span<const std::uint8_t>;

// How soon a printer stream's first line ends: the report's first line is 80 columns and CR LF.
constexpr std::size_t kFirstLineBytes = 256;

bool startsWith(Bytes bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The page start or a printer's escape code first, and a line end within the first line.
bool beginsAsPrinterStream(Bytes head) {
    if (head.empty() || (head.front() != kPageStart && head.front() != kEscape)) return false;
    const Bytes first = head.first(std::min(head.size(), kFirstLineBytes));
    return std::find(first.begin(), first.end(), kLineFeed) != first.end();
}

// PATH without its extension (a dot that begins a name is no extension's).
std::string stemOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return hasExtension ? path.substr(0, dot) : path;
}

bool isUtf8(Bytes head, bool cutShort) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    const auto bad = firstNonUtf8(text);
    // A head cut short may end inside a character.
    return !bad || (cutShort && *bad + 4 > text.size());
}

}  // namespace

FileKind judgeFileKind(Bytes head, std::uint64_t fileBytes) {
    if (fileBytes == 0 || head.empty()) return FileKind::Empty;
    if (startsWith(head, "%PDF-")) return FileKind::Pdf;
    if (startsWith(head, "PK\x03\x04") || startsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return FileKind::OfficeDocument;
    if (startsWith(head, "RIFF") && head.size() >= 12 && startsWith(head.subspan(8), "WAVE"))
        return FileKind::Sound;
    if (startsWith(head, "\x89PNG\r\n\x1A\n")) return FileKind::PngImage;
    if (startsWith(head, "\xFF\xFE") || startsWith(head, "\xFE\xFF")) return FileKind::UnicodeText;
    // Programs, images and compressed files, which could pass for records.
    for (const std::string_view magic :
         {std::string_view("\x7F"
                           "ELF"),
          std::string_view("\x89PNG"), std::string_view("\xFF\xD8\xFF"), std::string_view("GIF8"),
          std::string_view("\x1F\x8B"), std::string_view("BZh"),
          std::string_view("\xFD"
                           "7zXZ"),
          std::string_view("7z\xBC\xAF")})
        if (startsWith(head, magic)) return FileKind::Binary;
    if (beginsAsPrinterStream(head)) return FileKind::PrinterOutput;
    Contents contents = guessContents(head, fileBytes);
    if (contents == Contents::Other && head.size() == fileBytes) {
        // A short text that ends without a line end ("OLD") is text all the same.
        std::vector<std::uint8_t> ended(head.begin(), head.end());
        ended.push_back(kLineFeed);
        if (guessContents(ended, ended.size()) == Contents::Text) contents = Contents::Text;
    }
    switch (contents) {
        case Contents::Empty:
            return FileKind::Empty;
        case Contents::ScoreRecords:
            return FileKind::ScoreRecords;
        case Contents::Csv:
            return FileKind::Spreadsheet;
        case Contents::UnicodeText:
            return FileKind::UnicodeText;
        case Contents::Text:
            return isUtf8(head, head.size() < fileBytes) ? FileKind::Text : FileKind::PrinterOutput;
        case Contents::Other:
            break;
    }
    return FileKind::Binary;
}

std::string fileKindWords(FileKind kind) {
    switch (kind) {
        case FileKind::Empty:
            return "is empty";
        case FileKind::Pdf:
            return "is a PDF document";
        case FileKind::OfficeDocument:
            return "looks like a spreadsheet or another office document (an archive)";
        case FileKind::Sound:
            return "is a WAV sound";
        case FileKind::PngImage:
            return "is a PNG image";
        case FileKind::UnicodeText:
            return "looks like a spreadsheet saved as Unicode text (UTF-16)";
        case FileKind::ScoreRecords:
            return "holds score records (a class's marks)";
        case FileKind::PrinterOutput:
            return "holds printer output";
        case FileKind::Spreadsheet:
            return "looks like a spreadsheet saved as CSV";
        case FileKind::Text:
            return "holds text";
        case FileKind::Binary:
            return "holds data that is no text and no printer output";
    }
    return "";
}

std::optional<FileKind> fileKindAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size == 0) return FileKind::Empty;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> head = headOf(fd);
    ::close(fd);
    if (!head) return std::nullopt;
    return judgeFileKind(*head, static_cast<std::uint64_t>(st.st_size));
}

bool outputTakes(OutputKind output, FileKind found) {
    if (found == FileKind::Empty) return true;
    switch (output) {
        case OutputKind::PrinterText:
            return found == FileKind::Text || found == FileKind::PrinterOutput;
        case OutputKind::Utf8Text:
            return found == FileKind::Text;
        case OutputKind::Pdf:
            return found == FileKind::Pdf;
        case OutputKind::Sound:
            return found == FileKind::Sound;
        case OutputKind::PngImage:
            return found == FileKind::PngImage;
        case OutputKind::Spreadsheet:
            return found == FileKind::Spreadsheet || found == FileKind::UnicodeText;
        case OutputKind::ScoreRecords:
            return found == FileKind::ScoreRecords;
    }
    return false;
}

std::optional<FileKind> refusedKindAt(const std::string& path, OutputKind output) {
    const std::optional<FileKind> found = fileKindAt(path);
    if (!found || outputTakes(output, *found)) return std::nullopt;
    return found;
}

std::string nameWithExtension(const std::string& path, const std::string& extension) {
    const std::string stem = stemOf(path);
    std::string renamed = stem + extension;
    if (renamed == path) renamed = stem + "-2" + extension;
    return renamed;
}

SuggestedName suggestedName(const std::string& path, const std::string& extension) {
    const auto there = [](const std::string& name) {
        struct stat st {};
        return ::lstat(name.c_str(), &st) == 0;
    };
    SuggestedName suggested{nameWithExtension(path, extension), ""};
    if (!there(suggested.name)) return suggested;
    if (suggested.name != path) suggested.taken = suggested.name;
    const std::string stem = stemOf(path);
    // A name is free long before this; past it the last name tried is said all the same.
    for (int n = 2; n <= 99; ++n) {
        suggested.name = stem + "-" + std::to_string(n) + extension;
        if (suggested.name != path && !there(suggested.name)) break;
    }
    return suggested;
}

std::string anotherFileWords(const std::string& path, const std::string& extension,
                             const std::string& prefix, const std::string& option) {
    const SuggestedName suggested = suggestedName(path, extension);
    return "name another file" +
           (suggested.taken.empty() ? std::string()
                                    : " (" + shownPath(suggested.taken) + " exists too)") +
           ", such as " + option + shownPath(prefix + suggested.name);
}

std::string wrongKindRefusal(const std::string& path, FileKind found, std::string_view writer,
                             const std::string& extension, const std::string& prefix,
                             const std::string& option) {
    return shownPath(path) + " " + fileKindWords(found) + ", which " + std::string(writer) +
           " would replace: " + anotherFileWords(path, extension, prefix, option) +
           " (--force replaces it all the same)";
}

}  // namespace brenk::base
