// The screen dump: 25 lines of exactly the display's width, code 0 as a blank, CP437 as
// UTF-8, then the cursor line.
#include "host/linux/terminal/screen_dump.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

// A newline at the very end of the text adds no empty element, because getline stops there. So 25
// rows and a cursor line come back as 26 entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ScreenDump, EightyColumnsWithBoxCharactersAndTheCursor) {
    VideoMemory video(3);
    video.setCursorPosition(0, 19);
    // A write leaves the cursor where it was, so each stretch of the row needs its own
    // setCursorPosition first.
    video.writeCharAttr(0xC9, 7, 1);
    video.setCursorPosition(0, 20);
    video.writeCharAttr(0xCD, 7, 39);
    video.setCursorPosition(24, 0);
    video.writeCharAttr(0, 7, 80);  // the function-key row: code 0 shows as blanks
    video.setCursorPosition(15, 0);
    video.setCursorShape(6, 7);

    const auto l = lines(screenDumpText(video));
    ASSERT_EQ(l.size(), 26u);
    // The expected row is 19 blanks, 1 corner, 39 bars and 21 blanks, which makes 80 columns.
    std::string row1(19, ' ');
    row1 += "╔";
    for (int i = 0; i < 39; ++i) row1 += "═";
    row1 += std::string(21, ' ');
    EXPECT_EQ(l[0], row1);
    EXPECT_EQ(l[24], std::string(80, ' '));
    // Row 0 is left out because size() counts bytes. Its 40 box characters take three bytes each
    // in UTF-8, so that row has 160 bytes for 80 columns.
    for (int r = 1; r < 25; ++r) EXPECT_EQ(l[r].size(), 80u) << r;
    // Positions are set from 0 but dumped from 1: row 15, column 0 becomes "16 1".
    EXPECT_EQ(l[25], "cursor 16 1 shown");
}

TEST(ScreenDump, FortyColumnsAndAHiddenCursor) {
    VideoMemory video(1);
    video.setCursorPosition(23, 39);
    video.writeCharAttr('Z', 7, 1);
    // Bit 0x20 in the shape's first value hides the cursor; the dump still gives its position.
    video.setCursorShape(0x26, 7);
    const auto l = lines(screenDumpText(video));
    ASSERT_EQ(l.size(), 26u);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(l[r].size(), 40u) << r;
    EXPECT_EQ(l[23], std::string(39, ' ') + "Z");
    EXPECT_EQ(l[25], "cursor 24 40 hidden");
}

TEST(ScreenDump, WritesTheFileAndReportsAFailure) {
    const auto path = std::filesystem::temp_directory_path() / "brenk-screen-dump-test.txt";
    VideoMemory video(3);
    // An empty string means success; otherwise the result is the message, which has to name the
    // path.
    EXPECT_EQ(writeScreenDump(video, path), "");
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), screenDumpText(video));
    std::filesystem::remove(path);
    const std::string failure = writeScreenDump(video, "/no/such/dir/dump.txt");
    EXPECT_NE(failure.find("/no/such/dir/dump.txt"), std::string::npos);
}

// The dump replaces its file whole, keeping its mode, and never one the run reads.
TEST(ScreenDump, ReplacesItsFileWholeButNeverAnInput) {
    brenk::test::TempDir dir("screen-dump");
    const auto path = dir / "dump.txt";
    // The temporary stream closes at the end of this statement, so "OLD" is on disk before the
    // dump replaces it.
    std::ofstream(path) << "OLD";
    ::chmod(path.c_str(), 0600);
    VideoMemory video(3);
    EXPECT_EQ(writeScreenDump(video, path), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), screenDumpText(video).size());

    const auto scores = dir / "SCORES.DAT";
    std::ofstream(scores) << "SCORES";
    RunInputs inputs;
    ASSERT_EQ(::stat(scores.c_str(), &st), 0);
    // The description given here comes back word for word in the refusal below.
    inputs.add(st, "the score file " + scores.string());
    EXPECT_EQ(writeScreenDump(video, scores, &inputs),
              "the screen dump " + scores.string() + " is not written: it is the score file " +
                  scores.string());
    std::ifstream in(scores);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "SCORES");
    // Two entries are dump.txt and SCORES.DAT; a working file left behind by either call would
    // make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

}  // namespace
}  // namespace brenk::platform::host
