// The fuzz target page_document: a printer stream through the page renderer into a PDF, and
// the rules every such file keeps.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.hpp"
#include "oracles.hpp"
#include "pages/layout.hpp"
#include "pages/pdf_font.hpp"
#include "pages/pdf_writer.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

namespace {

// Collects the document in memory. Its write always reports success, so an error from the layout
// or the writer cannot have come from the sink.
class Memory final : public pages::ByteSink {
  public:
    int write(std::span<const std::uint8_t> bytes) override {
        data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return 0;
    }
    std::string data;
};

// The font, found once for the process.
const pages::PdfFont& font() {
    // A static local is set up on the first call only. If the search throws, it stays unset and
    // the next call searches again.
    static const std::unique_ptr<pages::PdfFont> found = [] {
        std::string problem;
        auto f = pages::PdfFont::find(problem);
        if (!f) throw std::runtime_error(problem);
        return f;
    }();
    return *found;
}

// Reads decimal digits up to the first other byte, so the entry "0000000015 00000 n" gives 15. A
// blank or a sign in front counts as no number.
std::size_t numberAt(const std::string& text, std::size_t at) {
    require(at < text.size(), "a number past the end of the file");
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    require(error == std::errc() && end != text.data() + at,
            "no number at byte " + std::to_string(at));
    return value;
}

// The cross-reference table is where startxref says, and every object where the table says.
void checkCrossReferences(const std::string& pdf, int pages) {
    require(pdf.rfind("%PDF-1.4\n", 0) == 0, "the file does not begin with its header");
    require(pdf.size() > 6 && pdf.compare(pdf.size() - 6, 6, "%%EOF\n") == 0,
            "the file does not end with %%EOF");
    // The search runs from the end, since a stream's data could hold the same word earlier. The
    // number begins 10 bytes on, after the word and its line feed.
    const std::size_t start = pdf.rfind("startxref\n");
    require(start != std::string::npos, "no startxref");
    const std::size_t table = numberAt(pdf, start + 10);
    require(pdf.compare(table, 7, "xref\n0 ") == 0, "startxref does not point at the table");
    // The count includes the free entry 0, so a count of 4 means objects 1 to 3.
    const std::size_t count = numberAt(pdf, table + 7);
    std::size_t entry = pdf.find('\n', table + 7) + 1 + 20;  // after the free entry 0
    // The compared text has a slash after Page, which keeps the page tree's /Type/Pages object out
    // of this count.
    std::size_t found = 0;
    // Each entry is exactly 20 bytes, a ten-digit offset and ten fixed bytes, so the loop can step
    // by 20 without searching.
    for (std::size_t n = 1; n < count; ++n, entry += 20) {
        require(entry + 20 <= pdf.size() && pdf.compare(entry + 10, 10, " 00000 n \n") == 0,
                "a malformed cross-reference entry for object " + std::to_string(n));
        const std::size_t offset = numberAt(pdf, entry);
        require(offset < table, "object " + std::to_string(n) + " is not before the table");
        const std::string head = std::to_string(n) + " 0 obj\n";
        require(pdf.compare(offset, head.size(), head) == 0,
                "object " + std::to_string(n) + " is not where the table says");
        // A page object by its own start, not by bytes that a stream's data may hold.
        if (pdf.compare(offset + head.size(), 13, "<</Type/Page/") == 0) ++found;
    }
    // The loop leaves entry just past the last one, so this also proves that the table holds as
    // many entries as its count says.
    require(pdf.compare(entry, 8, "trailer\n") == 0, "the trailer does not follow the table");
    require(found == static_cast<std::size_t>(pages), "not one page object a sheet");
}

// qpdf's own check of the file: exit status 0, nothing it warns about.
void checkWithQpdf(const std::string& pdf) {
    // The pattern must be a writable array: mkstemp puts the real name in place of the X
    // characters and creates the file, which is then reopened by that name.
    char pattern[] = "/tmp/brenk-fuzz-pdf-XXXXXX";
    const int fd = ::mkstemp(pattern);
    require(fd >= 0, "no temporary file for qpdf");
    const std::string path = pattern;
    ::close(fd);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before qpdf opens it.
    std::ofstream(path, std::ios::binary)
        .write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>("qpdf"), const_cast<char*>("--check"),
                               const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // There is a child to wait for only if the spawn succeeded; otherwise pid names no process of
    // ours.
    if (spawned == 0) ::waitpid(pid, &status, 0);
    ::unlink(path.c_str());
    // These checks come after the file has been removed and the child waited for, so a failure
    // leaves neither behind.
    require(spawned == 0, "qpdf could not be started");
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "qpdf --check finds fault with the file (status " + std::to_string(status) + ")");
}

}  // namespace

int pageDocument(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const pages::Geometry geometry =
        pages::geometryFor(data[0] & 1 ? pages::Paper::A4 : pages::Paper::Letter);
    Memory sink;
    // Every other input with a page label of the input's own bytes: as UTF-8 (where the font
    // has its characters, some outside the code page), or each byte as its code page character.
    pages::PdfLabel label;
    if (data[0] & 2) {
        std::string text(reinterpret_cast<const char*>(data + 1),
                         std::min<std::size_t>(size - 1, 64));
        if (!(data[0] & 4)) text = base::cp437ToUtf8(text);
        std::string problem;
        if (std::optional<pages::PdfLabel> made = pages::PdfLabel::of(text, font(), problem))
            label = *std::move(made);
    }
    pages::PdfWriter writer(
        geometry, font(), {"BRENK STUDENT REPORT", "brenk-report fuzz", {2026, 3, 1, 9, 5, 7, 60}},
        sink, label);
    pages::Layout layout(geometry.lines, writer);
    require(layout.feed({data + 1, size - 1}) == 0, "the layout failed on a sink that never fails");
    require(layout.finish() == 0, "the last sheet failed");
    require(writer.finish() == 0, "the document could not be finished");
    if (writer.sheetsWritten() == 0) {
        require(sink.data.empty(), "a document without a sheet");
        return 0;
    }
    checkCrossReferences(sink.data, writer.sheetsWritten());
    if (data[0] & 0x80) checkWithQpdf(sink.data);
    return 0;
}

}  // namespace brenk::fuzz
