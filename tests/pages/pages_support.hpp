// Helpers for the page renderer's tests: running a real program (the PDF tools, the report,
// brenk-printout) and reading what it made, and the pages a report stream is expected to give,
// worked out from the stream's own lines.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pages/byte_sink.hpp"
#include "pages/layout.hpp"
#include "pages/pdf_writer.hpp"
#include "support/temp_dir.hpp"

namespace brenk::pages::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct Ran {
    int status = -1;  // the exit status, or 128 + the signal
    std::string out;
    std::string err;
};

// Runs a program with its standard input from `input`, in `dir` (or here), with `env` added
// to the environment ("NAME=VALUE"; "NAME=" removes NAME). `inChild` runs in the child just
// before the program starts (to set a limit, put another file on a descriptor, ...).
inline Ran run(const std::vector<std::string>& argv, const std::string& input = "",
               const std::vector<std::string>& env = {}, const std::string& dir = "",
               const std::function<void()>& inChild = {}) {
    brenk::test::TempDir io("run");
    const auto inPath = io / "in", outPath = io / "out", errPath = io / "err";
    {
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const auto& e : env) {
            const auto eq = e.find('=');
            if (eq + 1 == e.size())
                ::unsetenv(e.substr(0, eq).c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
        if (inChild) inChild();
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Ran r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readText(outPath);
    r.err = readText(errPath);
    return r;
}

// pdfinfo's fields ("Pages", "Page size", "Title", ...).
inline std::map<std::string, std::string> pdfInfo(const std::filesystem::path& pdf) {
    const Ran r = run({"pdfinfo", pdf.string()});
    if (r.status != 0) throw std::runtime_error("pdfinfo failed: " + r.err);
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto value = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline void dropTrailingEmpty(std::vector<std::string>& lines) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// Page `page` of a PDF drawn by pdftoppm in grey at `dpi`: its size and a byte a dot (dark
// below 128).
struct GrayPage {
    int width = 0;
    int height = 0;
    std::string dots;
    bool dark(int x, int y) const {
        return static_cast<unsigned char>(dots[static_cast<std::size_t>(y) * width + x]) < 128;
    }
    // Where the dark dots of the rows from `top` up to `bottom` lie; left > right when none.
    struct Ink {
        int left, top, right, bottom;
    };
    Ink inkOfRows(int top, int bottom) const {
        Ink ink{width, height, -1, -1};
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x)
                if (dark(x, y)) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    }
};
inline GrayPage grayPage(const std::filesystem::path& pdf, int dpi, int page = 1) {
    const Ran r = run({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", std::to_string(page),
                       "-l", std::to_string(page), pdf.string()});
    if (r.status != 0) throw std::runtime_error("pdftoppm failed: " + r.err);
    // A binary PGM: "P5\nW H\n255\n" and a byte a dot.
    std::istringstream header(r.out);
    std::string magic;
    int maximum = 0;
    GrayPage g;
    header >> magic >> g.width >> g.height >> maximum;
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    if (magic != "P5" || r.out.size() != start + static_cast<std::size_t>(g.width) * g.height)
        throw std::runtime_error("pdftoppm made no grey page of the size it names");
    g.dots = r.out.substr(start);
    return g;
}

// The text of every page as pdftotext reads it in its physical layout mode, with the cell
// width as its fixed pitch: one string a line, the side margin's columns (three blanks) taken
// off, trailing blanks and trailing empty lines dropped.
inline std::vector<std::vector<std::string>> pdfPages(const std::filesystem::path& pdf,
                                                      double pitch, int marginColumns = 3) {
    const Ran r = run({"pdftotext", "-layout", "-fixed", std::to_string(pitch), "-enc", "UTF-8",
                       pdf.string(), "-"});
    if (r.status != 0) throw std::runtime_error("pdftotext failed: " + r.err);
    std::vector<std::vector<std::string>> pages;
    std::string page;
    std::istringstream in(r.out);
    while (std::getline(in, page, '\f')) {
        std::vector<std::string> lines;
        for (auto& line : splitLines(page)) {
            line = trimRight(line);
            const std::string margin(static_cast<std::size_t>(marginColumns), ' ');
            if (!line.empty()) {
                if (line.compare(0, margin.size(), margin) != 0)
                    throw std::runtime_error("text in the margin: " + line);
                line.erase(0, margin.size());
            }
            lines.push_back(line);
        }
        dropTrailingEmpty(lines);
        pages.push_back(lines);
    }
    // pdftotext ends the last page with a form feed too.
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
}

// The pages a saved report stream must give, from its own lines: a page begins at each byte
// 140 (which stands in its first column), a line ends at CR LF, a CR alone goes back to the
// line's start and what follows shows only where nothing is printed yet (the first glyph of a
// cell is the one text shows); byte 0 takes no column; trailing blanks and empty lines at a
// page's end do not show. Besides ASCII, only the bytes in `letters` are expected (with their
// UTF-8 text).
inline std::vector<std::vector<std::string>> reportPages(
    const Bytes& stream, const std::map<std::uint8_t, std::string>& letters = {}) {
    std::vector<std::vector<std::string>> pages;
    std::vector<std::string> cells;  // one a column, "" where nothing is printed
    std::size_t column = 0;
    auto endLine = [&] {
        if (pages.empty()) pages.emplace_back();
        std::string line;
        for (const auto& c : cells) line += c.empty() ? " " : c;
        pages.back().push_back(trimRight(line));
        cells.clear();
        column = 0;
    };
    auto put = [&](const std::string& text) {
        if (cells.size() <= column) cells.resize(column + 1);
        if (cells[column].empty() || cells[column] == " ") cells[column] = text;
        ++column;
    };
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::uint8_t b = stream[i];
        if (b == 140) {
            if (!cells.empty()) throw std::runtime_error("byte 140 inside a line");
            pages.emplace_back();
            put(" ");
        } else if (b == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n') {
            endLine();
            ++i;
        } else if (b == '\r') {
            column = 0;
        } else if (b == 0) {
        } else if (b >= 32 && b < 127) {
            put(std::string(1, static_cast<char>(b)));
        } else if (letters.count(b)) {
            put(letters.at(b));
        } else {
            throw std::runtime_error("unexpected byte " + std::to_string(b) + " in the report");
        }
    }
    if (!cells.empty()) endLine();
    for (auto& page : pages) dropTrailingEmpty(page);
    return pages;
}

// A report of a score file, as the real program prints it with a fixed clock: the bytes of
// LPT1.PRN.
inline Bytes printReport(const brenk::test::TempDir& dir, const Bytes& scoreFile) {
    writeBytes(dir / "SCORES.DAT", scoreFile);
    std::filesystem::remove(dir / "LPT1.PRN");
    const Ran r = run({BRENK_BINARY, "--printer", "LPT1.PRN", "--clock", "2026-03-01 09:05:07.49"},
                      "SCORES.DAT\r", {}, dir.path().string());
    if (r.status != 0)
        throw std::runtime_error("brenk-report ended with " + std::to_string(r.status));
    return readBytes(dir / "LPT1.PRN");
}

// One 80-byte score record: the name (30 bytes, may hold any byte), three fields of 10, 8 and
// 8 bytes, ten scores little-endian and 4 unused bytes.
inline Bytes scoreRecord(const std::string& name, const std::string& d1, const std::string& d2,
                         const std::string& d3, const std::vector<int>& scores) {
    Bytes r;
    auto field = [&](const std::string& text, std::size_t width) {
        std::string f = text.substr(0, width);
        f.resize(width, ' ');
        r.insert(r.end(), f.begin(), f.end());
    };
    field(name, 30);
    field(d1, 10);
    field(d2, 8);
    field(d3, 8);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto v = static_cast<std::uint16_t>(i < scores.size() ? scores[i] : 0);
        r.push_back(static_cast<std::uint8_t>(v & 0xFF));
        r.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    field("", 4);
    return r;
}

// A sink that keeps every byte, and can be told to fail once it holds `limit` bytes.
class MemorySink final : public ByteSink {
  public:
    explicit MemorySink(std::size_t limit = SIZE_MAX, int error = 0)
        : limit_(limit), error_(error) {}
    int write(std::span<const std::uint8_t> bytes) override {
        ++writes;
        if (bytes.size() > limit_ - std::min(limit_, data.size())) return error_;
        data.insert(data.end(), bytes.begin(), bytes.end());
        return 0;
    }
    Bytes data;
    int writes = 0;

  private:
    std::size_t limit_;
    int error_;
};

// The stream laid out on sheets of `paper` and written by the PDF writer, into memory; the
// layout and the writer must take it without a failure.
inline Bytes renderPdf(const std::string& stream, Paper paper, const PdfFont& font,
                       const DocumentInfo& info) {
    MemorySink sink;
    const Geometry geometry = geometryFor(paper);
    PdfWriter writer(geometry, font, info, sink);
    Layout layout(geometry.lines, writer);
    EXPECT_EQ(layout.feed(bytesOf(stream)), 0);
    EXPECT_EQ(layout.finish(), 0);
    EXPECT_EQ(writer.finish(), 0);
    return sink.data;
}

}  // namespace brenk::pages::test
