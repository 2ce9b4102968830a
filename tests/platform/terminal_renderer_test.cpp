// The terminal renderer's bytes fed into a real terminal emulator (libvterm): what the user's
// terminal would show, cell by cell, with its cursor.
#include "host/linux/terminal/terminal_renderer.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "host/linux/terminal/terminal.hpp"
#include "platform/video_memory.hpp"

namespace brenk::platform::host {
namespace {

using base::appendUtf8;
using base::cp437ToUnicode;

std::string utf8(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A terminal emulator of a given size, with the properties the renderer sets.
class Screen {
  public:
    // The callbacks get `this` as their user pointer, and libvterm keeps a pointer to callbacks_.
    // The object must therefore stay at one address, which is why copying is deleted. The
    // callbacks are installed before the reset, so properties reported during it already reach the
    // fields.
    Screen(int rows, int columns) : columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            auto* self = static_cast<Screen*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean != 0;
            // This flag is set but not cleared again, so a switch to the alternate screen is still
            // seen after the renderer has switched back.
            if (prop == VTERM_PROP_ALTSCREEN && val->boolean != 0) self->usedAltScreen = true;
            return 1;
        };
        callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<Screen*>(user)->scrolledOff;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // Gives the emulator an alternate buffer, so that a switch to it can really happen and be
        // reported to the callback above.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    // The screen layer belongs to the terminal and is freed with it, so screen_ needs no release
    // of its own.
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Pen, cursor and any half-read sequence carry over from one call to the next. Incremental
    // frames depend on that: they are valid only on the state left by the frame before.
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // Row text as UTF-8, one character a cell, an empty cell as a blank.
    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < columns_; ++c) out += cellText(r, c);
        return out;
    }
    std::string cellText(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // A first character of 0 marks an erased cell. Showing it as a blank makes a cell the
        // renderer erased equal to one where it wrote a space.
        return cell.chars[0] == 0 ? std::string(" ") : utf8(cell.chars[0]);
    }
    VTermScreenCell cell(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    bool cursorVisible = true;
    bool usedAltScreen = false;
    // Lines pushed off the top of the terminal. Anything above 0 means that the output scrolled
    // the user's earlier text away.
    int scrolledOff = 0;

  private:
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
};

// What the display should look like on a terminal of `view` (independent of the renderer):
// each cell's code through the code page 437 table, code 0 as a blank, blank past the width.
std::string expectedRow(const VideoMemory& video, int r, int viewColumns) {
    std::string out;
    for (int c = 0; c < viewColumns; ++c) {
        // In a 40-column mode on an 80-column terminal, columns 40 to 79 have no cell in video
        // memory, so they must not be read and are expected blank.
        if (c >= video.width()) {
            out += ' ';
            continue;
        }
        const std::uint8_t code = video.cell(r, c).ch;
        out += code == 0 ? std::string(" ") : utf8(cp437ToUnicode(code));
    }
    return out;
}

// A failed ASSERT_EQ leaves only this helper, skipping the remaining rows and the cursor checks;
// the caller goes on. The cursor's position is compared even while it is hidden, so the view
// passed in must be large enough to contain it.
void expectScreenShows(const Screen& screen, const VideoMemory& video, ViewSize view,
                       const std::string& when) {
    for (int r = 0; r < std::min(view.rows, kRows); ++r) {
        ASSERT_EQ(screen.row(r), expectedRow(video, r, view.columns)) << when << ", row " << r;
    }
    const VTermPos pos = screen.cursor();
    EXPECT_EQ(pos.row, video.cursorRow()) << when;
    EXPECT_EQ(pos.col, video.cursorColumn()) << when;
    EXPECT_EQ(screen.cursorVisible, video.cursorVisible()) << when;
}

// Places the cursor before each character, since writeCharAttr does not advance it. Afterwards the
// cursor stands on the last character and not behind it: 35 characters from column 0 leave it at
// column 34. Callers that care about the cursor set it again. There is no wrapping, so the text
// has to fit on the row.
void writeText(VideoMemory& video, int row, int column, const std::string& text,
               std::uint8_t attr = 7) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        video.setCursorPosition(static_cast<std::uint8_t>(row),
                                static_cast<std::uint8_t>(column + static_cast<int>(i)));
        video.writeCharAttr(static_cast<std::uint8_t>(text[i]), attr, 1);
    }
}

// The title box's top row, drawn as the report program draws it from column 20.
void drawTopBorder(VideoMemory& video) {
    // The corner is at column 19, 39 bars fill columns 20 to 58, and the other corner is at 59.
    // The remaining 20 columns stay blank.
    video.setCursorPosition(0, 19);
    video.writeCharAttr(201, 7, 1);
    video.setCursorPosition(0, 20);
    video.writeCharAttr(205, 7, 39);
    video.setCursorPosition(0, 59);
    video.writeCharAttr(187, 7, 1);
}

TEST(TerminalRenderer, FullPaintErasesAndDrawsTheDisplayAtTopLeftOnTheNormalScreen) {
    VideoMemory video(3);
    drawTopBorder(video);
    writeText(video, 12, 0, "Enter name of Score file to print? ");
    video.setCursorPosition(24, 0);
    video.writeCharAttr(0, 7, 80);  // the function-key line: code 0 shows as blanks
    video.setCursorPosition(1, 0);
    video.writeCharAttr(1, 7, 2);  // pictures for the low codes
    video.setCursorPosition(12, 35);
    video.setCursorShape(6, 7);

    Screen screen(25, 80);
    // Twenty-four line feeds from the top row bring the cursor to row 24 without scrolling. The
    // terminal starts out dirty, yet scrolledOff is still 0 when the renderer's bytes arrive.
    screen.feed(repeat("junk from the shell\r\n", 24));
    const ViewSize view{25, 80};
    // The empty Frame stands for an unknown earlier picture, and `true` asks for a full paint that
    // does not rely on it.
    const std::string bytes = frameDiff(Frame{}, Frame::capture(video, view), true);
    screen.feed(bytes);

    EXPECT_EQ(screen.row(0),
              std::string(19, ' ') + "╔" + repeat("═", 39) + "╗" + std::string(20, ' '));
    EXPECT_EQ(screen.row(1), "☺☺" + std::string(78, ' '));
    EXPECT_EQ(screen.row(12), "Enter name of Score file to print? " + std::string(45, ' '));
    EXPECT_EQ(screen.row(24), std::string(80, ' '));
    EXPECT_EQ(screen.row(5), std::string(80, ' '));  // the shell's text is gone
    EXPECT_EQ(screen.cursor().row, 12);
    EXPECT_EQ(screen.cursor().col, 35);
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_FALSE(screen.usedAltScreen);
    EXPECT_EQ(screen.scrolledOff, 0);
    // Looks in the bytes as well as at the emulator's flag: private modes 1049 and 47 both select
    // the alternate screen, which would take the report away from the user's scrollback.
    EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[?47"), std::string::npos);
}

// The low four bits of an attribute are the foreground and the next three the background.
// Attribute 7 must give the terminal's own default colours and not index 7 on index 0, so that
// plain text follows the user's colour scheme.
TEST(TerminalRenderer, AttributeSevenIsThePlainPenAndOthersMapToColours) {
    VideoMemory video(3);
    writeText(video, 0, 0, "A", 7);
    writeText(video, 0, 1, "B", 0x70);  // black on light grey
    writeText(video, 0, 2, "C", 0x1E);  // bright yellow on blue
    Screen screen(25, 80);
    screen.feed(frameDiff(Frame{}, Frame::capture(video, {}), true));

    const VTermScreenCell plain = screen.cell(0, 0);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&plain.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&plain.bg));
    EXPECT_FALSE(plain.attrs.bold);

    const VTermScreenCell grey = screen.cell(0, 1);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&grey.fg));
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&grey.bg));
    EXPECT_EQ(grey.fg.indexed.idx, 0);
    EXPECT_EQ(grey.bg.indexed.idx, 7);

    const VTermScreenCell yellow = screen.cell(0, 2);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&yellow.bg));
    // The PC palette and the terminal's have the red and blue bits exchanged. Background 1 of
    // attribute 0x1E is blue on the PC, and blue is index 4 here.
    EXPECT_EQ(yellow.bg.indexed.idx, 4);  // blue
    // Foreground 14 is 6 plus the intensity bit 8; the bit is expected to arrive as bold.
    EXPECT_TRUE(yellow.attrs.bold);
    // Past the coloured cells the pen is plain again.
    const VTermScreenCell after = screen.cell(0, 3);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&after.bg));
}

// A sequence of changes to video memory; after each one the incremental picture must equal
// the display exactly.
struct Edit {
    // Label shown in the failure message, to tell which step of a long sequence broke the picture.
    const char* what;
    std::function<void(VideoMemory&)> apply;
};

// Paints the first frame in full, then sends just the differences into the same emulator. Since
// nothing is repainted in between, a wrong pen, a misplaced cursor or a stale cell left by one
// step remains there for the later comparisons to find.
void runEdits(std::uint8_t mode, ViewSize view, const std::vector<Edit>& edits) {
    VideoMemory video(mode);
    Screen screen(view.rows, view.columns);
    Frame last = Frame::capture(video, view);
    screen.feed(frameDiff(Frame{}, last, true));
    expectScreenShows(screen, video, view, "first paint");
    for (const Edit& edit : edits) {
        edit.apply(video);
        const Frame next = Frame::capture(video, view);
        screen.feed(frameDiff(last, next, false));
        // The next difference must start from what the terminal has now been sent; keeping an
        // older frame here would make the bytes wrong for it.
        last = next;
        expectScreenShows(screen, video, view, edit.what);
        // Writing the bottom-right cell can make a terminal wrap and scroll. The visible rows
        // might be redrawn correctly afterwards, but the line would already be lost, so the count
        // is checked after each edit.
        ASSERT_EQ(screen.scrolledOff, 0) << edit.what;
    }
}

// The steps build on each other, so their order matters. The name fills columns 35 to 45 with the
// cursor behind it at 46; three to the left is 43, on the X. Inserting A there moves "XTQ" to
// columns 44 to 46, and deleting the X writes "TQ" and a blank over them, which leaves
// "SCORES.DATQ".
std::vector<Edit> editingSession() {
    return {
        {"prompt and cursor shown",
         [](VideoMemory& v) {
             writeText(v, 12, 0, "Enter name of Score file to print? ");
             v.setCursorPosition(12, 35);
             v.setCursorShape(6, 7);
         }},
        {"typed a name",
         [](VideoMemory& v) {
             writeText(v, 12, 35, "SCORES.DXTQ");
             v.setCursorPosition(12, 46);
         }},
        {"cursor left three", [](VideoMemory& v) { v.setCursorPosition(12, 43); }},
        {"insert mode: block cursor", [](VideoMemory& v) { v.setCursorShape(4, 7); }},
        {"inserted A, rest shifted",
         [](VideoMemory& v) {
             writeText(v, 12, 43, "AXTQ");
             v.setCursorPosition(12, 44);
         }},
        {"deleted under the cursor", [](VideoMemory& v) { writeText(v, 12, 44, "TQ "); }},
        {"cursor hidden", [](VideoMemory& v) { v.setCursorShape(0x26, 7); }},
        {"far apart changes on one row",
         [](VideoMemory& v) {
             writeText(v, 3, 2, "x");
             writeText(v, 3, 40, "y");
             writeText(v, 3, 44, "z");
         }},
        {"last column of a row, then the next row",
         [](VideoMemory& v) {
             // After a character in the last column a terminal holds its wrap back until the next
             // one arrives. The renderer's idea of the cursor must allow for that, or the F on the
             // next row lands in the wrong place.
             writeText(v, 5, 79, "E");
             writeText(v, 6, 0, "F");
             v.setCursorPosition(6, 1);
             v.setCursorShape(6, 7);
         }},
        {"bottom-right corner", [](VideoMemory& v) { writeText(v, 24, 79, "Z"); }},
        {"text area scrolled up",
         [](VideoMemory& v) {
             // Rows 0 to 23 move up by one while row 24 stays, so the Z written in its last column
             // must still be there.
             v.scrollUp(1, 7, 0, 0, 23, 79);
             v.setCursorPosition(23, 0);
         }},
        {"screen cleared", [](VideoMemory& v) { v.scrollUp(0, 7, 0, 0, 24, 79); }},
    };
}

TEST(TerminalRenderer, EveryIncrementalFrameShowsTheDisplayExactly) {
    runEdits(3, ViewSize{25, 80}, editingSession());
}

TEST(TerminalRenderer, FortyColumnModeDrawsFortyColumnsAndLeavesTheRestBlank) {
    runEdits(1, ViewSize{25, 80},
             {{"row filled to column 40 and wrapped",
               [](VideoMemory& v) {
                   v.setCursorPosition(2, 0);
                   // Forty copies fill the row exactly. The 80-column terminal does not wrap
                   // there, so the move to the next row has to be sent.
                   v.writeCharAttr(205, 7, 40);
                   v.setCursorPosition(3, 0);
               }},
              {"scrolled", [](VideoMemory& v) { v.scrollUp(1, 7, 0, 0, 23, 39); }}});
}

TEST(TerminalRenderer, RandomEditsKeepTheTerminalEqualToVideoMemory) {
    // The fixed seed gives the same 300 edits on each run, so a failure can be repeated. The
    // values are taken with % because the library's distributions may give different numbers on
    // different platforms.
    std::mt19937 rng(20240501);
    std::vector<Edit> edits;
    for (int i = 0; i < 300; ++i) {
        // Kinds 0 to 2 all write characters, so about half of the edits change text; the rest
        // scroll or change the cursor's shape.
        const int kind = static_cast<int>(rng() % 6);
        const auto row = static_cast<std::uint8_t>(rng() % 25);
        const auto col = static_cast<std::uint8_t>(rng() % 80);
        const auto ch = static_cast<std::uint8_t>(rng() % 256);
        // Up to 100 copies from a random column often run past the end of the row: 100 from column
        // 79 reach into the rows below.
        const auto count = static_cast<std::uint16_t>(1 + rng() % 100);
        const auto attr = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 256 : 7);
        // Captures by value, since the edits run after the loop, when these variables no longer
        // exist.
        edits.push_back({"random edit", [=](VideoMemory& v) {
                             v.setCursorPosition(row, col);
                             if (kind <= 2) v.writeCharAttr(ch, attr, count);
                             if (kind == 3) v.scrollUp(1, 7, 0, 0, 23, 79);
                             if (kind == 4) v.setCursorShape(ch % 2 ? 4 : 0x26, 7);
                             if (kind == 5) v.setCursorShape(6, 7);
                         }});
    }
    runEdits(3, ViewSize{25, 80}, edits);
}

TEST(TerminalRenderer, TypingAtTheCursorCostsOnlyTheGlyph) {
    VideoMemory video(3);
    video.setCursorPosition(12, 35);
    const Frame before = Frame::capture(video, {});
    writeText(video, 12, 35, "S");
    // writeText leaves the cursor on the S, so the step to its right is made here, as typing
    // would.
    video.setCursorPosition(12, 36);
    const Frame after = Frame::capture(video, {});
    // Printing the S already moves the terminal's cursor from column 35 to 36, where the display
    // has it, so no positioning sequence is needed.
    EXPECT_EQ(frameDiff(before, after, false), "S");
    EXPECT_EQ(frameDiff(after, after, false), "");

    video.setCursorPosition(12, 35);  // cursor left: one backspace
    EXPECT_EQ(frameDiff(after, Frame::capture(video, {}), false), "\b");
}

TEST(TerminalRenderer, CursorShapeFollowsInsertModeThroughTheCursorStyle) {
    struct Case {
        std::uint8_t top, bottom;
        const char* expected;  // the cursor style sequence
    };
    // clang-format off
    const Case cases[] = {
        {4, 7, "\x1b[2 q"},  // insert mode: steady block
        {4, 12, "\x1b[2 q"},  // insert mode on the monochrome display
        {6, 7, "\x1b[0 q"},  // overwrite: the terminal's usual cursor
        {11, 12, "\x1b[0 q"},  // overwrite on the monochrome display
    };
    // clang-format on
    for (const Case& c : cases) {
        VideoMemory video(3);
        video.setCursorShape(c.top == 4 ? 6 : 4, 7);  // start from the other shape
        const Frame before = Frame::capture(video, {});
        video.setCursorShape(c.top, c.bottom);
        const std::string bytes = frameDiff(before, Frame::capture(video, {}), false);
        // The casts make the failure message show numbers; a std::uint8_t would be printed as a
        // character.
        EXPECT_NE(bytes.find(c.expected), std::string::npos) << int(c.top) << "-" << int(c.bottom);
    }
    // Without the capability no style is sent.
    TerminalCaps plain;
    VideoMemory video(3);
    const Frame before = Frame::capture(video, {});
    video.setCursorShape(4, 7);
    // Searches for the end that all the style sequences share, so any style would be found,
    // whatever its number.
    EXPECT_EQ(frameDiff(before, Frame::capture(video, {}), false, plain).find(" q"),
              std::string::npos);
}

// The view has 20 rows and 60 columns, so the text at column 70 and the row at 22 both lie
// outside. They must be dropped and not sent, since a terminal would wrap or scroll on them.
TEST(TerminalRenderer, SmallTerminalIsClippedWithoutScrolling) {
    VideoMemory video(3);
    writeText(video, 0, 0, "TOP LEFT");
    writeText(video, 0, 70, "RIGHT");
    writeText(video, 22, 0, "BELOW");
    video.setCursorPosition(22, 5);
    video.setCursorShape(6, 7);
    const ViewSize view{20, 60};
    Screen screen(view.rows, view.columns);
    screen.feed(frameDiff(Frame{}, Frame::capture(video, view), true));
    // Eight characters and 52 blanks make the 60 columns; nothing of "RIGHT" has wrapped into the
    // row.
    EXPECT_EQ(screen.row(0), "TOP LEFT" + std::string(52, ' '));
    EXPECT_EQ(screen.row(19), std::string(60, ' '));
    EXPECT_EQ(screen.scrolledOff, 0);
    EXPECT_FALSE(screen.cursorVisible);  // the cursor's cell is not on the terminal
}

// The renderer writing into a pipe, as it writes into the terminal.
class RendererOnPipe : public ::testing::Test {
  protected:
    // fds_[0] is the end the test reads from and fds_[1] the end the renderer writes to.
    void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // Takes whatever is waiting and returns at once when there is nothing. The zero timeout
    // matters: the write end stays open, so a plain read on an empty pipe would wait for ever.
    // Renderer and test share one thread, so output not yet drained has to fit in the pipe's
    // buffer.
    std::string drain() {
        std::string out;
        pollfd p{fds_[0], POLLIN, 0};
        char buf[65536];
        while (::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::read(fds_[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    TerminalRenderer make(ViewSize view) {
        // The size is asked for through a callback; here it gives the same fixed view each time.
        return TerminalRenderer(video_, fds_[1], TerminalCaps::ecma48(), [view] { return view; });
    }
    VideoMemory video_{3};
    int fds_[2] = {-1, -1};
};

TEST_F(RendererOnPipe, RefreshDrawsOnlyWhenSomethingChangedAndRepaintDrawsAll) {
    TerminalRenderer renderer = make({25, 80});
    renderer.refresh();
    const std::string first = drain();
    // The erase-display sequence marks a full paint: it is expected in the first picture and after
    // repaint(), but not in a refresh that sends a change.
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    renderer.refresh();
    EXPECT_EQ(drain(), "");
    writeText(video_, 3, 3, "Q");
    renderer.refresh();
    const std::string change = drain();
    EXPECT_NE(change.find('Q'), std::string::npos);
    EXPECT_EQ(change.find("\x1b[2J"), std::string::npos);
    renderer.repaint();
    const std::string again = drain();
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
    // The counter covers all output so far, including both full paints; the refresh without a
    // change adds nothing.
    EXPECT_EQ(renderer.bytesWritten(), first.size() + change.size() + again.size());
}

// Where the shell's prompt goes after the run: column 1 of the display's cursor row when the
// cursor stands in column 1, else of the row below; on a short terminal the terminal scrolls.
TEST_F(RendererOnPipe, FinishLeavesTheCursorWhereTheNextOutputBelongs) {
    struct Case {
        int cursorRow, cursorColumn;
        ViewSize view;
        int expectedRow;
        int scrolled;
    };
    // clang-format off
    const Case cases[] = {
        {15, 0, {25, 80}, 15, 0},  // below "REPORT FINISHED" and its empty row
        {13, 7, {25, 80}, 14, 0},  // mid-row: the row below
        {23, 5, {24, 80}, 23, 1},  // no row below on the terminal: it scrolls once
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cases share video_, so each one sets the mode, text, cursor and shape again before
        // it draws.
        video_.setMode(3);
        writeText(video_, 0, 0, "FIRST ROW");
        video_.setCursorPosition(static_cast<std::uint8_t>(c.cursorRow),
                                 static_cast<std::uint8_t>(c.cursorColumn));
        video_.setCursorShape(0x24, 7);  // hidden, insert shape
        Screen screen(c.view.rows, c.view.columns);
        {
            // The inner scope ends the renderer before the pipe is drained, so anything written by
            // its destructor would be part of the bytes checked below.
            TerminalRenderer renderer = make(c.view);
            renderer.refresh();
            EXPECT_STREQ(renderer.finish(), "");
            EXPECT_STREQ(renderer.finish(), "");  // once only
        }
        const std::string bytes = drain();
        screen.feed(bytes);
        // From row 13, column 7 the prompt belongs on row 14. From row 23 of a 24-row terminal
        // there is no row 24, so the text moves up by one and the cursor stays on row 23.
        EXPECT_EQ(screen.cursor().row, c.expectedRow) << c.cursorRow << "," << c.cursorColumn;
        EXPECT_EQ(screen.cursor().col, 0);
        EXPECT_TRUE(screen.cursorVisible);
        EXPECT_EQ(screen.scrolledOff, c.scrolled);
        // Style and visibility must come last, so that no later output can change them again.
        EXPECT_TRUE(bytes.ends_with("\x1b[0 q\x1b[?25h"));
    }
}

// A line shown while the run waits: on the row below the display, or on the terminal's last
// row where there is none below; one line, cut to the terminal's width, the display and its
// cursor as they were, nothing scrolled. A window change draws it again with the display;
// taken away, the display is all there is.
TEST_F(RendererOnPipe, ALineBelowTheDisplayStaysUntilItIsTakenAway) {
    struct Case {
        ViewSize view;
        int lineRow;
    };
    const Case cases[] = {{{25, 80}, 24}, {{30, 100}, 25}, {{20, 60}, 19}};
    const std::string line = "brenk-report: waiting for A\nB.PRN, " + std::string(100, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.rows) + "x" + std::to_string(c.view.columns));
        video_.setMode(3);
        writeText(video_, 0, 0, "FIRST ROW");
        writeText(video_, 12, 0, "Enter name of Score file to print? SCORES.DAT");
        video_.setCursorPosition(13, 0);
        video_.setCursorShape(6, 7);
        Screen screen(c.view.rows, c.view.columns);
        TerminalRenderer renderer = make(c.view);
        renderer.refresh();
        renderer.showLineBelow(line);
        screen.feed(drain());
        // The newline shown as an escape, the rest cut one column short of the last.
        std::string shown = "brenk-report: waiting for A\\nB.PRN, " + std::string(100, 'x');
        shown.resize(static_cast<std::size_t>(c.view.columns - 1));
        EXPECT_EQ(screen.row(c.lineRow), shown + " ");
        EXPECT_EQ(screen.row(0).substr(0, 9), "FIRST ROW");
        EXPECT_EQ(screen.cursor().row, 13);
        EXPECT_EQ(screen.cursor().col, 0);
        EXPECT_EQ(screen.scrolledOff, 0);
        renderer.refresh();  // nothing changed: nothing drawn
        EXPECT_EQ(drain(), "");
        renderer.repaint();
        screen.feed(drain());
        EXPECT_EQ(screen.row(c.lineRow), shown + " ");
        renderer.clearLineBelow();
        screen.feed(drain());
        EXPECT_EQ(screen.row(c.lineRow),
                  std::string(static_cast<std::size_t>(c.view.columns), ' '));
        EXPECT_EQ(screen.row(12).substr(0, 45), "Enter name of Score file to print? SCORES.DAT");
        EXPECT_EQ(screen.cursor().row, 13);
        EXPECT_EQ(screen.scrolledOff, 0);
        renderer.finish();
        drain();
    }
}

TEST_F(RendererOnPipe, ATerminalSmallerThanTheDisplayIsNotedAtTheFirstPictureAndAtTheEnd) {
    {
        // 24 rows lose only the always-empty function-key line: nothing to say.
        TerminalRenderer renderer = make({24, 80});
        std::vector<std::string> told;
        renderer.setSmallTerminalNote([&](const std::string& note) { told.push_back(note); });
        writeText(video_, 23, 0, "LAST TEXT ROW");
        renderer.refresh();
        EXPECT_STREQ(renderer.finish(), "");
        EXPECT_TRUE(told.empty());
        drain();
    }
    // One view is too narrow and the other too short, so each dimension alone has to bring up the
    // note.
    for (const ViewSize view : {ViewSize{25, 60}, ViewSize{10, 80}}) {
        TerminalRenderer renderer = make(view);
        std::vector<std::string> told;
        renderer.setSmallTerminalNote([&](const std::string& note) { told.push_back(note); });
        renderer.refresh();
        // Column 65 lies beyond the 60-column view. This change causes a second refresh, which
        // must not tell the note again.
        writeText(video_, 0, 65, "CUT");
        renderer.refresh();
        const std::string note = renderer.finish();
        const std::string size =
            std::to_string(view.columns) + " columns, " + std::to_string(view.rows) + " rows";
        EXPECT_NE(note.find(size), std::string::npos) << note;
        EXPECT_EQ(note.find('\n'), std::string::npos);
        // Exactly one note was passed on, and finish() returns the same text.
        EXPECT_EQ(told, std::vector<std::string>{note});  // once, at the first picture
        drain();
    }
}

TEST_F(RendererOnPipe, EmergencyRestoreGivesTheCursorBackUntilTheRunIsFinished) {
    TerminalRenderer renderer = make({25, 80});
    video_.setCursorPosition(14, 0);
    renderer.refresh();
    drain();
    // Takes no arguments, so it depends on process-wide state that the live renderer has set up
    // and that finish() must clear.
    emergencyRestore();
    Screen screen(25, 80);
    // A new Screen starts with a visible cursor at the top left. Hiding it first means that both
    // the visibility and row 14 can come only from the restored bytes.
    screen.feed("\x1b[?25l");
    screen.feed(drain());
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursor().row, 14);
    EXPECT_EQ(screen.cursor().col, 0);

    renderer.finish();
    drain();
    emergencyRestore();
    EXPECT_EQ(drain(), "");
}

}  // namespace
}  // namespace brenk::platform::host
