#include "host/linux/host_sound.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;

// A virtual monotonic clock: sleeping moves it on.
struct VirtualTime {
    std::uint64_t now_us = 1'000'000;  // any origin
    std::vector<std::uint64_t> sleeps;
    HostTime time() {
        return HostTime{[this] { return now_us; },
                        [this](std::uint64_t d) {
                            sleeps.push_back(d);
                            now_us += d;
                        }};
    }
};

fs::path tempFile(const std::string& name) {
    const char* dir = std::getenv("BRENK_TEST_TMP");
    fs::path base = dir ? fs::path(dir) : fs::temp_directory_path();
    base /= "host_sound";
    fs::create_directories(base);
    return base / name;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Reads a mono 16-bit PCM file at 22,050 Hz written by the speaker, checking its header.
std::vector<std::int16_t> readWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44) return {};
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le16(b, 20), 1);  // PCM
    EXPECT_EQ(le16(b, 22), 1);  // mono
    EXPECT_EQ(le32(b, 24), 22050u);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < b.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(le16(b, i)));
    return samples;
}

// A stretch of sound: where it starts and ends (samples) and how often the wave changes sign.
struct Stretch {
    std::size_t begin = 0, end = 0;
    int signChanges = 0;
    std::size_t firstChange = 0, lastChange = 0;
    double ms() const { return double(end - begin) * 1000.0 / 22050.0; }
    // Two sign changes a period, measured from the first change to the last.
    double hz() const {
        return (signChanges - 1) / 2.0 / (double(lastChange - firstChange) / 22050.0);
    }
};

// Splits the samples into stretches of sound separated by silence or by a change of pitch (a
// gap between sign changes that differs by more than half from the one before).
std::vector<Stretch> stretches(const std::vector<std::int16_t>& s) {
    std::vector<Stretch> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == 0) ++i;
        if (i == s.size()) break;
        Stretch cur{i, i, 0, i, i};
        std::size_t lastChange = i;
        std::size_t lastGap = 0;
        std::size_t j = i + 1;
        for (; j < s.size() && s[j] != 0; ++j) {
            if ((s[j] > 0) != (s[j - 1] > 0)) {
                const std::size_t gap = j - lastChange;
                if (lastGap != 0 && (gap * 2 < lastGap || gap > lastGap * 2) &&
                    lastChange != cur.begin) {
                    // The pitch changed at the last sign change.
                    cur.end = lastChange;
                    out.push_back(cur);
                    cur = Stretch{lastChange, lastChange, 1, lastChange, lastChange};
                }
                if (cur.signChanges == 0) cur.firstChange = j;
                cur.lastChange = j;
                ++cur.signChanges;
                lastGap = gap;
                lastChange = j;
            }
        }
        cur.end = j;
        out.push_back(cur);
        i = j;
    }
    return out;
}

// 32 ticks of 2048 / 1,193,182 s.
const double kWarningToneMs = 32 * 2048 * 1000.0 / 1193182.0;

TEST(HostSound, WarningSoundIsWrittenAsTwoTonesOfTheRightPitchAndLength) {
    const fs::path path = tempFile("warning.wav");
    VirtualTime vt;
    {
        HostSpeaker speaker(SoundMode{SoundMode::Kind::Wav, path.string()}, -1, {}, vt.time());
        // The warning: 1000 Hz, then at once 500 Hz, 32 ticks each (the divider is 1,193,180
        // over the frequency).
        speaker.startTone(1193, 32);
        while (speaker.sounding()) speaker.waitTick();
        speaker.startTone(2386, 32);
        while (speaker.sounding()) speaker.waitTick();
        EXPECT_TRUE(speaker.finish());
    }
    const auto parts = stretches(readWav(path));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].begin, 0u);
    EXPECT_NEAR(parts[0].ms(), kWarningToneMs, 1.0);
    EXPECT_NEAR(parts[0].hz(), 1000.0, 20.0);
    EXPECT_NEAR(parts[1].ms(), kWarningToneMs, 1.0);
    EXPECT_NEAR(parts[1].hz(), 500.0, 10.0);
    // No pause between the two tones.
    EXPECT_LE(parts[1].begin - parts[0].end, 1u);
}

TEST(HostSound, TonesStandAtTheirStartTimesWithSilenceBetween) {
    const fs::path path = tempFile("gap.wav");
    VirtualTime vt;
    {
        HostSpeaker speaker(SoundMode{SoundMode::Kind::Wav, path.string()}, -1, {}, vt.time());
        speaker.startTone(1193, 32);  // 1000 Hz
        vt.now_us += 100'000;
        EXPECT_FALSE(speaker.sounding());
        speaker.startTone(1491, 64);  // 800 Hz, 109.9 ms
        vt.now_us += 20'000;
        speaker.silence();  // cut after 20 ms
        EXPECT_FALSE(speaker.sounding());
        vt.now_us += 500'000;
        // The destructor finishes the file.
    }
    const auto samples = readWav(path);
    const auto parts = stretches(samples);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NEAR(parts[0].ms(), kWarningToneMs, 1.0);
    EXPECT_NEAR(parts[1].hz(), 800.0, 20.0);
    // 100 ms from the first tone's start: sample 2205.
    EXPECT_NEAR(double(parts[1].begin), 2205.0, 1.0);
    EXPECT_NEAR(parts[1].ms(), 20.0, 1.0);
    // Nothing is written after the last tone.
    EXPECT_NEAR(double(samples.size()), 2205.0 + 441.0, 1.0);
}

TEST(HostSound, ToneIsTimedOnTheHostClockInEveryMode) {
    VirtualTime vt;
    int polls = 0;
    HostSpeaker speaker(
        SoundMode{}, -1, [&polls] { ++polls; }, vt.time());
    EXPECT_FALSE(speaker.sounding());
    speaker.startTone(1193, 32);
    int ticks = 0;
    while (speaker.sounding()) {
        speaker.waitTick();
        ++ticks;
    }
    // 32 ticks of about 1716.4 us each: 54,926 us. Every wait is at most one tick and the last
    // one ends with the tone.
    EXPECT_EQ(ticks, 32);
    EXPECT_EQ(polls, 32);
    for (std::uint64_t d : vt.sleeps) EXPECT_LE(d, 1717u);
    EXPECT_EQ(vt.now_us - 1'000'000, 32ull * 2048 * 1'000'000 / 1193182);
}

TEST(HostSound, BellRingsOncePerSound) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    VirtualTime vt;
    {
        HostSpeaker speaker(SoundMode{SoundMode::Kind::Bell, ""}, fds[1], {}, vt.time());
        // The two tones of a warning follow one another: one sound.
        speaker.startTone(1193, 32);
        while (speaker.sounding()) speaker.waitTick();
        speaker.startTone(2386, 32);
        while (speaker.sounding()) speaker.waitTick();
        // A pause, then the bell's tone: a second sound.
        vt.now_us += 50'000;
        speaker.startTone(1491, 128);
        speaker.silence();
    }
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "\a\a");
    close(fds[0]);
    close(fds[1]);
}

// The WAV file is written beside its path and renamed over it at the end: until then the file
// there is as it was (nothing is cut at the start), and one the run reads is never replaced.
TEST(HostSound, TheFileIsReplacedOnlyAtTheEndAndNeverAnInput) {
    const fs::path path = tempFile("old.wav");
    std::ofstream(path) << "OLD";
    VirtualTime vt;
    {
        HostSpeaker speaker(SoundMode{SoundMode::Kind::Wav, path.string()}, -1, {}, vt.time());
        speaker.startTone(1193, 32);
        vt.now_us += 100'000;
        speaker.silence();
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OLD");
        EXPECT_TRUE(speaker.finish());
    }
    // The tone's 32 ticks of 2048 / 1,193,182 s, at 22,050 samples a second.
    EXPECT_NEAR(double(readWav(path).size()), 32 * 2048 * 22050 / 1193182.0, 1.0);

    std::ofstream(path) << "INPUT";
    RunInputs inputs;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    inputs.add(st, "the score file " + path.string());
    HostSpeaker speaker(SoundMode{SoundMode::Kind::Wav, path.string()}, -1, {}, vt.time());
    speaker.setInputs(&inputs);
    speaker.startTone(1193, 32);
    EXPECT_FALSE(speaker.finish());
    EXPECT_EQ(speaker.error(), "the sound file " + path.string() +
                                   " is not written: it is the score file " + path.string());
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "INPUT");
    fs::remove(path);
}

TEST(HostSound, FileThatCannotBeCreatedIsReported) {
    const fs::path path = tempFile("no-such-dir") / "x" / "tones.wav";
    EXPECT_THROW(HostSpeaker(SoundMode{SoundMode::Kind::Wav, path.string()}, -1, {}),
                 std::system_error);
}

}  // namespace
}  // namespace brenk::platform::host
