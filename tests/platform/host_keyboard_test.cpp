// The host keyboard on a pipe and on a pseudo-terminal: keys decoded, raw mode while it lives
// and the modes given back, the end of the key source as the break, waits that wake for a
// signal. The lone-ESC wait runs on an injected clock.
#include "host/linux/terminal/host_keyboard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/linux/signals/host_signals.hpp"
#include "host/linux/terminal/terminal.hpp"

namespace brenk::platform::host {
namespace {

class CountingMonitor final : public Monitor {
  public:
    void refresh() override {
        ++refreshes;
        if (onRefresh) onRefresh();
    }
    void repaint() override { ++repaints; }
    const char* finish() override { return ""; }
    int refreshes = 0;
    int repaints = 0;
    std::function<void()> onRefresh;
};

void writeBytes(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios modesOf(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

class KeyboardTest : public ::testing::Test {
  public:
    // Keys as the line editor takes them: wait until one is there, then read it. A bounded
    // number of waits, so a fault shows as a failure and not as a hang.
    static std::vector<KeyCode> readKeys(HostKeyboard& keyboard, std::size_t count) {
        std::vector<KeyCode> keys;
        for (int waits = 0; keys.size() < count && waits < 100; ++waits) {
            if (keyboard.keyWaiting()) {
                keys.push_back(keyboard.readKey());
            } else {
                keyboard.waitForEvent();
            }
        }
        return keys;
    }

  protected:
    HostSignals signals;
    int breaks = 0;
    std::uint64_t now_ms = 1000;
    HostKeyboard::Clock clock = [this] { return now_ms; };
};

class PipeKeyboard : public KeyboardTest {
  protected:
    void SetUp() override { ASSERT_EQ(::pipe(fds), 0); }
    void TearDown() override {
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void closeWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

TEST_F(PipeKeyboard, KeysBeforeTheEndComeFirstThenTheEndRaisesTheBreak) {
    HostKeyboard keyboard(
        fds[0], false, signals, nullptr, [this] { ++breaks; }, clock);
    writeBytes(fds[1], "Ab\x1b[D\r\n");
    closeWriter();
    const std::vector<KeyCode> keys = readKeys(keyboard, 4);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].charCode, 'A');
    EXPECT_EQ(keys[1].charCode, 'b');
    EXPECT_EQ(keys[2], (KeyCode{0, 75}));  // Left arrow
    EXPECT_EQ(keys[3].charCode, 13);       // CR LF from a pipe is one Enter
    EXPECT_EQ(breaks, 0);

    // Nothing more will come: every wait raises the break and returns at once.
    EXPECT_FALSE(keyboard.keyWaiting());
    keyboard.waitForEvent();
    EXPECT_EQ(breaks, 1);
    keyboard.waitForEvent();
    EXPECT_EQ(breaks, 2);
    EXPECT_TRUE(keyboard.ended());
}

// Keys typed first (a name from the command line) come before any key of the key source, and
// the end of the key source ends nothing until they are taken.
TEST_F(PipeKeyboard, KeysTypedFirstComeBeforeTheKeySource) {
    HostKeyboard keyboard(
        fds[0], false, signals, nullptr, [this] { ++breaks; }, clock);
    writeBytes(fds[1], "Z\r");
    closeWriter();
    keyboard.typeFirst({keyOfCharacter('A'), keyOfCharacter('.'), keyOfCharacter('\r')});
    const std::vector<KeyCode> keys = readKeys(keyboard, 5);
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0], (KeyCode{'A', 30}));
    EXPECT_EQ(keys[1], (KeyCode{'.', 52}));
    EXPECT_EQ(keys[2], (KeyCode{13, 28}));
    EXPECT_EQ(keys[3].charCode, 'Z');
    EXPECT_EQ(keys[4].charCode, 13);
    EXPECT_EQ(breaks, 0);
}

// Keys typed far ahead stay in the key source until those before them are taken: the keyboard
// holds no more than one read's worth, however many keys wait behind them.
TEST_F(PipeKeyboard, TypeAheadIsReadOnlyAsFarAsItsBufferHolds) {
    HostKeyboard keyboard(
        fds[0], false, signals, nullptr, [this] { ++breaks; }, clock);
    const std::string ahead(60'000, '\0');  // no character: every key is refused
    writeBytes(fds[1], ahead);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(keyboard.keyWaiting());
        EXPECT_EQ(keyboard.readKey(), (KeyCode{0, 3}));
    }
    int unread = 0;
    ASSERT_EQ(::ioctl(fds[0], FIONREAD, &unread), 0);
    const std::size_t read = ahead.size() - static_cast<std::size_t>(unread);
    EXPECT_GE(read, 1000u);
    EXPECT_LE(read, 1000 + HostKeyboard::kTypeAheadBytes);
}

TEST_F(PipeKeyboard, TheMonitorIsBroughtUpToDateThenASignalWakesTheWait) {
    // The break comes just as the picture is drawn, i.e. right before the wait blocks.
    CountingMonitor monitor;
    monitor.onRefresh = [] { ::raise(SIGINT); };
    int interrupts = 0;
    signals.setBreakHandler([&] { ++interrupts; });
    HostKeyboard keyboard(
        fds[0], false, signals, &monitor, [this] { ++breaks; }, clock);
    keyboard.waitForEvent();
    EXPECT_EQ(monitor.refreshes, 1);
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(breaks, 0);
    EXPECT_FALSE(keyboard.keyWaiting());
}

TEST_F(PipeKeyboard, ASignalTakenWhileAskingForAKeyKeepsTheNextWaitFromBlocking) {
    int interrupts = 0;
    signals.setBreakHandler([&] { ++interrupts; });
    HostKeyboard keyboard(
        fds[0], false, signals, nullptr, [this] { ++breaks; }, clock);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_FALSE(keyboard.keyWaiting());  // delivers the break
    EXPECT_EQ(interrupts, 1);
    keyboard.waitForEvent();  // returns at once: the caller must look at the break first
    EXPECT_EQ(interrupts, 1);
}

class PtyKeyboard : public KeyboardTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        cooked = modesOf(slave);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    termios cooked{};
};

TEST_F(PtyKeyboard, RawModeWhileTheKeyboardLivesAndTheModesComeBackAfter) {
    {
        HostKeyboard keyboard(
            slave, true, signals, nullptr, [this] { ++breaks; }, clock);
        const termios raw = modesOf(slave);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_oflag, cooked.c_oflag);

        // Ctrl+C is a key (byte 3), not a signal; CR stays Enter; Ctrl+S is a key too.
        writeBytes(master, "\x03\r\x13");
        const std::vector<KeyCode> keys = readKeys(keyboard, 3);
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0].charCode, 3);
        EXPECT_EQ(keys[1].charCode, 13);
        EXPECT_EQ(keys[2].charCode, 19);
    }
    EXPECT_TRUE(sameModes(modesOf(slave), cooked));
}

TEST_F(PtyKeyboard, EmergencyRestoreGivesTheModesBackFromASignalHandlersPointOfView) {
    HostKeyboard keyboard(
        slave, true, signals, nullptr, [this] { ++breaks; }, clock);
    ASSERT_FALSE(sameModes(modesOf(slave), cooked));
    emergencyRestore();
    EXPECT_TRUE(sameModes(modesOf(slave), cooked));
}

TEST_F(PtyKeyboard, LoneEscIsTheEscKeyOnceItsWaitHasRunOut) {
    HostKeyboard keyboard(
        slave, true, signals, nullptr, [this] { ++breaks; }, clock);
    writeBytes(master, "\x1b");
    EXPECT_FALSE(keyboard.keyWaiting());  // held: it may begin a sequence
    now_ms += 10;
    EXPECT_FALSE(keyboard.keyWaiting());
    now_ms += 20;
    ASSERT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), (KeyCode{27, 1}));
}

TEST_F(PtyKeyboard, AHungUpTerminalEndsTheKeySourceAsTheBreakDoes) {
    HostKeyboard keyboard(
        slave, true, signals, nullptr, [this] { ++breaks; }, clock);
    ::close(master);
    master = -1;
    for (int i = 0; i < 10 && breaks == 0; ++i) keyboard.waitForEvent();
    EXPECT_EQ(breaks, 1);
}

// Each sequence the decoder knows, split at every byte, the second part written a second after
// the first has been read (the program was busy, playing a warning say): it is still one key,
// from a pipe and from a terminal.
// clang-format off
const struct SplitCase {
    const char* sequence;
    KeyCode key;
} kSplitCases[] = {
    {"\x1b[A", {0, 72}},
    {"\x1b[D", {0, 75}},
    {"\x1b[3~", {0, 83}},
    {"\x1b[1;5C", {0, 116}},
    {"\x1bOP", {0, 59}},
    {"\x1b[[A", {0, 59}},
    {"\x1b[15~", {0, 63}},
};
// clang-format on

void expectSplitsAreOneKey(HostSignals& signals, int reader, int writer, bool terminal,
                           std::uint64_t& now_ms, const HostKeyboard::Clock& clock) {
    for (const SplitCase& c : kSplitCases) {
        const std::string bytes = c.sequence;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(terminal ? "terminal " : "pipe ") + "cut at " +
                         std::to_string(cut) + " of " + bytes.substr(1));
            int breaks = 0;
            HostKeyboard keyboard(
                reader, terminal, signals, nullptr, [&] { ++breaks; }, clock);
            writeBytes(writer, bytes.substr(0, cut));
            EXPECT_FALSE(keyboard.keyWaiting());  // the first part is read and held
            now_ms += 1000;
            writeBytes(writer, bytes.substr(cut) + "x");
            const std::vector<KeyCode> keys = KeyboardTest::readKeys(keyboard, 2);
            ASSERT_EQ(keys.size(), 2u);
            EXPECT_EQ(keys[0], c.key);
            EXPECT_EQ(keys[1].charCode, 'x');
            EXPECT_EQ(breaks, 0);
        }
    }
}

TEST_F(PipeKeyboard, ASequenceSplitAcrossReadsIsOneKeyHoweverLateItsRestIsRead) {
    expectSplitsAreOneKey(signals, fds[0], fds[1], false, now_ms, clock);
}

TEST_F(PtyKeyboard, ASequenceSplitAcrossReadsIsOneKeyHoweverLateItsRestIsRead) {
    expectSplitsAreOneKey(signals, slave, master, true, now_ms, clock);
}

TEST(RawModeGuard, RefusesWhatIsNoTerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_THROW(RawMode{fds[0]}, std::system_error);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace brenk::platform::host
