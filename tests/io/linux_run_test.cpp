// The real program on this host: typed names against the files of a drive directory, the
// printer on a host file, the exit status and the final screen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace brenk::io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One 80-byte score record: the name, three details, ten scores low byte first, 4 bytes more.
Bytes record(const std::string& name, std::int16_t firstScore) {
    Bytes r;
    auto field = [&](const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            r.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ');
    };
    field(name, 30);
    field("ALPHA", 10);
    field("BRAVO", 8);
    field("CHARLIE", 8);
    for (int i = 0; i < 10; ++i) {
        const auto v = static_cast<std::uint16_t>(firstScore + i);
        r.push_back(static_cast<std::uint8_t>(v & 0xFF));
        r.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    field("zzzz", 4);
    return r;
}

// A fresh root with the drive directory ("drive", the program's working directory) and a
// directory of its own for the program's input, printer file and screen dump ("io").
class LinuxRun : public ::testing::Test {
  protected:
    LinuxRun() : tmp_("brenk-run"), root(tmp_.path()) {
        fs::create_directories(root / "drive");
        fs::create_directories(root / "io");
    }

    void writeFile(const fs::path& p, const Bytes& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static std::string readText(const fs::path& p) {
        const Bytes b = readFile(p);
        return std::string(b.begin(), b.end());
    }

    // Every path under the root outside "io", with its bytes and modification time.
    struct Entry {
        Bytes bytes;
        std::int64_t mtimeNs = 0;
        bool operator==(const Entry&) const = default;
    };
    std::map<std::string, Entry> snapshot() const {
        std::map<std::string, Entry> m;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string rel = fs::relative(e.path(), root).string();
            if (rel == "io" || rel.rfind("io/", 0) == 0) continue;
            Entry entry;
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            entry.mtimeNs =
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
            if (e.is_regular_file()) entry.bytes = readFile(e.path());
            m[rel] = entry;
        }
        return m;
    }

    // Runs the program in the drive directory with the typed line on standard input; returns
    // its exit status.
    int run(const std::string& typed, const std::vector<std::string>& options = {}) {
        writeFile(root / "io" / "in", Bytes(typed.begin(), typed.end()));
        std::string command = "cd " + quoted((root / "drive").string()) + " && " +
                              quoted(BRENK_BINARY) + " --clock '2026-03-01 09:05:07.49'" +
                              " --screen-dump " + quoted((root / "io" / "screen").string());
        bool printerGiven = false;
        for (const std::string& o : options) {
            command += " " + quoted(o);
            printerGiven = printerGiven || o == "--printer";
        }
        if (!printerGiven) command += " --printer " + quoted(printerPath().string());
        command += " < " + quoted((root / "io" / "in").string()) + " > " +
                   quoted((root / "io" / "stdout").string()) + " 2> " +
                   quoted((root / "io" / "stderr").string());
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    fs::path printerPath() const { return root / "io" / "LPT1.PRN"; }
    std::string screen() const { return readText(root / "io" / "screen"); }
    std::string printed() const {
        return fs::exists(printerPath()) ? readText(printerPath()) : std::string();
    }

    test::TempDir tmp_;
    fs::path root;
};

TEST_F(LinuxRun, TypedNameFindsTheFileWhateverItsCase) {
    Bytes upper = record("BAKER, ANN", 85);
    writeFile(root / "drive" / "SCORES.DAT", upper);
    writeFile(root / "drive" / "lower.dat", record("LOWERCASE, LEE", 40));
    const auto before = snapshot();

    EXPECT_EQ(run("scores.dat\r"), 0);
    EXPECT_NE(printed().find("BAKER, ANN"), std::string::npos);
    EXPECT_NE(screen().find("REPORT FINISHED"), std::string::npos);

    fs::remove(printerPath());
    EXPECT_EQ(run("LOWER.DAT\r"), 0);
    EXPECT_NE(printed().find("LOWERCASE, LEE"), std::string::npos);
    EXPECT_EQ(printed().find("BAKER"), std::string::npos);

    EXPECT_EQ(snapshot(), before);  // no file made, no score file touched
}

TEST_F(LinuxRun, MissingFileIsCreatedEmptyAndTheRunEndsNormally) {
    EXPECT_EQ(run("NEWFILE.DAT\r"), 0);
    EXPECT_TRUE(fs::is_regular_file(root / "drive" / "NEWFILE.DAT"));
    EXPECT_EQ(fs::file_size(root / "drive" / "NEWFILE.DAT"), 0u);
    EXPECT_NE(screen().find("REPORT FINISHED"), std::string::npos);
    EXPECT_EQ(printed(), "");  // an empty report sends nothing
}

// A name typed with a code page letter (É, code 0x90, as a pipe delivers it) is the UTF-8
// spelling of that letter on the host: found by it, and made with it.
TEST_F(LinuxRun, NamesWithCodePageLettersAreSpelledInUtf8) {
    writeFile(root / "drive" / "NOT\xC3\x89.DAT", record("ACUTE, ANN", 85));
    EXPECT_EQ(run("NOT\x90.DAT\r"), 0);
    EXPECT_NE(printed().find("ACUTE, ANN"), std::string::npos);
    EXPECT_EQ(run("noT\x82.dat\r"), 0);  // é: the same name in another case

    EXPECT_EQ(run("NEW\x8E.DAT\r"), 0);  // Ä
    EXPECT_TRUE(fs::is_regular_file(root / "drive" / "NEW\xC3\x84.DAT"));
    EXPECT_FALSE(fs::exists(root / "drive" / "NEW\x8E.DAT"));
}

TEST_F(LinuxRun, NamesNeverReachOutsideTheDriveDirectory) {
    fs::create_directories(root / "drive" / "a");
    writeFile(root / "x", record("OUTSIDE", 1));
    writeFile(root / "drive" / "SCORES.DAT", record("INSIDE", 1));
    const auto before = snapshot();
    struct Case {
        std::string typed;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{{"a/b\r", "Too many files"},
                                           {"../x\r", "Bad file number"},
                                           {"a/..x\r", "Too many files"},
                                           {"/etc/passwd\r", "Too many files"}}) {
        EXPECT_EQ(run(c.typed), 3) << c.typed;
        EXPECT_NE(screen().find(c.message), std::string::npos) << c.typed << "\n" << screen();
        EXPECT_EQ(snapshot(), before) << c.typed;
        EXPECT_EQ(printed(), "");
    }
}

TEST_F(LinuxRun, PrinterOutOfPaperEndsTheRunWithItsMessage) {
    const Bytes scores = record("BAKER, ANN", 85);
    writeFile(root / "drive" / "SCORES.DAT", scores);
    const auto before = snapshot();
    EXPECT_EQ(run("SCORES.DAT\r", {"--printer", "/dev/full"}), 3);
    EXPECT_NE(screen().find("Out of Paper"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("REPORT FINISHED"), std::string::npos);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(LinuxRun, DriveLettersMapToDirectories) {
    fs::create_directories(root / "bee");
    writeFile(root / "bee" / "ON.B", record("ON DRIVE B", 9));
    const auto before = snapshot();
    EXPECT_EQ(run("b:on.b\r", {"--drive", "B=" + (root / "bee").string()}), 0);
    EXPECT_NE(printed().find("ON DRIVE B"), std::string::npos);
    EXPECT_EQ(run("c:on.b\r", {"--drive", "B=" + (root / "bee").string()}), 3);
    EXPECT_NE(screen().find("Disk not Ready"), std::string::npos) << screen();
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
// The bundled sample class, built from its CSV as the README's run command builds it: the first
// header line carries the clock reading in its columns, and the 27 students make two pages.
TEST_F(LinuxRun, TheBundledSamplePrintsTheClockReadingInItsFirstHeader) {
    const std::string make = quoted(BRENK_SCORES) + " import " +
                             quoted(std::string(BRENK_SOURCE_DIR) + "/samples/class.csv") + " " +
                             quoted((root / "drive" / "SCORES.DAT").string());
    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_EQ(run("SCORES.DAT\r"), 0);

    // Column 1 the page-start byte, 30 to 49 the title, 55 to 64 the date, 70 to 77 the time.
    const std::string firstLine = "\x8c" + std::string(28, ' ') + "BRENK STUDENT REPORT" +
                                  std::string(5, ' ') + "03-01-2026" + std::string(5, ' ') +
                                  "09:05:07\r\n";
    const std::string out = printed();
    ASSERT_GE(out.size(), firstLine.size());
    EXPECT_EQ(out.substr(0, firstLine.size()), firstLine);
    std::size_t headers = 0;
    for (char c : out) headers += c == '\x8c' ? 1 : 0;
    EXPECT_EQ(headers, 2u);
    EXPECT_NE(screen().find("REPORT FINISHED"), std::string::npos);
}

}  // namespace brenk::io
