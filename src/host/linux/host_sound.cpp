#include "host/linux/host_sound.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace brenk::platform::host {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::int16_t kAmplitude = 8000;
// The sizes in the header are 32-bit: the data may not grow past this.
constexpr std::uint64_t kMaxDataBytes = 0xFFFF'FFFFu - (kHeaderBytes - 8);

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

std::array<std::uint8_t, kHeaderBytes> wavHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, dataBytes + static_cast<std::uint32_t>(kHeaderBytes - 8));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);  // size of the format chunk
    put16(h.data() + 20, 1);   // PCM
    put16(h.data() + 22, 1);   // mono
    put32(h.data() + 24, HostSpeaker::kWavSampleRate);
    put32(h.data() + 28, HostSpeaker::kWavSampleRate * 2);  // bytes a second
    put16(h.data() + 32, 2);                                // bytes a sample frame
    put16(h.data() + 34, 16);                               // bits a sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, dataBytes);
    return h;
}

std::uint64_t ticksToMicroseconds(std::uint64_t ticks) {
    return ticks * kSoundClockDivider * 1'000'000u / kTimerInputHz;
}

}  // namespace

HostTime HostTime::real() {
    return HostTime{
        [] {
            const auto t = std::chrono::steady_clock::now().time_since_epoch();
            return static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(t).count());
        },
        [](std::uint64_t duration_us) {
            // One sleep: a signal ends it early, so a break is seen at once.
            timespec ts{};
            ts.tv_sec = static_cast<time_t>(duration_us / 1'000'000u);
            ts.tv_nsec = static_cast<long>((duration_us % 1'000'000u) * 1000u);
            nanosleep(&ts, nullptr);
        },
    };
}

HostTime HostTime::skipping() {
    auto skipped = std::make_shared<std::uint64_t>(0);
    const HostTime real = HostTime::real();
    return HostTime{
        [skipped, now = real.now_us] { return now() + *skipped; },
        [skipped](std::uint64_t duration_us) { *skipped += duration_us; },
    };
}

HostSpeaker::HostSpeaker(SoundMode mode, int bellFd, std::function<void()> poll, HostTime time)
    : mode_(std::move(mode)), bellFd_(bellFd), poll_(std::move(poll)), time_(std::move(time)) {
    if (mode_.kind != SoundMode::Kind::Wav) return;
    wav_ = std::make_unique<base::FileReplacement>(mode_.wavPath, base::kNamedOutputRules);
    if (!wav_->open()) {
        const std::string cannot = "cannot create the sound file " + mode_.wavPath;
        if (wav_->error() != EINVAL)
            throw std::system_error(wav_->error(), std::generic_category(), cannot);
        throw std::runtime_error(cannot + ": " + wav_->failure());
    }
    wav_->attach(wavSink_);
    if (wav_->inPlace() && ::lseek(wavSink_.fd(), 0, SEEK_CUR) < 0 && errno == ESPIPE)
        held_.emplace();
    const auto header = wavHeader(0);
    writeBytes(header.data(), header.size());
}

HostSpeaker::~HostSpeaker() {
    finish();
}

void HostSpeaker::startTone(std::uint16_t divider, std::uint16_t duration_ticks) {
    const std::uint64_t now = time_.now_us();
    closeTone(now);
    if (duration_ticks == 0) return;
    if (mode_.kind == SoundMode::Kind::Bell && bellFd_ >= 0 &&
        (!lastEnd_us_ || now >= *lastEnd_us_ + kNewSoundGap_us)) {
        // Best effort: a bell that cannot be written is not worth stopping the run for.
        while (::write(bellFd_, "\a", 1) < 0 && errno == EINTR) {
        }
    }
    tone_ = Tone{now, now + ticksToMicroseconds(duration_ticks), divider};
    if (!origin_us_) origin_us_ = now;
}

bool HostSpeaker::sounding() {
    if (!tone_) return false;
    const std::uint64_t now = time_.now_us();
    if (now < tone_->end_us) return true;
    closeTone(now);
    return false;
}

void HostSpeaker::silence() {
    if (tone_) closeTone(time_.now_us());
}

void HostSpeaker::waitTick() {
    std::uint64_t wait_us = (kTick_ns + 999) / 1000;
    if (tone_) {
        const std::uint64_t now = time_.now_us();
        if (tone_->end_us > now) wait_us = std::min(wait_us, tone_->end_us - now);
    }
    time_.sleep_us(wait_us);
    if (poll_) poll_();
}

void HostSpeaker::closeTone(std::uint64_t at_us) {
    if (!tone_) return;
    const std::uint64_t end = std::clamp(at_us, tone_->start_us, tone_->end_us);
    if (wav_) writeTone(*tone_, end);
    lastEnd_us_ = end;
    tone_.reset();
}

void HostSpeaker::writeTone(const Tone& tone, std::uint64_t end_us) {
    const auto sampleAt = [this](std::uint64_t t_us) {
        return (t_us - *origin_us_) * kWavSampleRate / 1'000'000u;
    };
    const std::uint64_t first = sampleAt(tone.start_us);
    writeSamples(first, 0, 0);  // silence up to the tone
    writeSamples(sampleAt(end_us), tone.divider, first);
}

// Writes samples up to (not including) sample `until`: silence for divider 0, else the square
// wave of the timer's output for that divider, its phase counted from sample `toneStart`.
void HostSpeaker::writeSamples(std::uint64_t until, std::uint16_t divider,
                               std::uint64_t toneStart) {
    std::array<std::uint8_t, 4096> buffer{};
    std::size_t used = 0;
    // Half periods of the wave, in samples: rate * divider / (2 * input clock).
    const double halfPeriod =
        divider == 0 ? 0.0 : double(kWavSampleRate) * divider / (2.0 * kTimerInputHz);
    while (samples_ < until && !full_ && wav_) {
        if ((samples_ + 1) * 2 > kMaxDataBytes) {
            full_ = true;
            break;
        }
        std::int16_t value = 0;
        if (divider != 0) {
            const auto half = static_cast<std::uint64_t>(double(samples_ - toneStart) / halfPeriod);
            value = half % 2 == 0 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
        }
        put16(buffer.data() + used, static_cast<std::uint16_t>(value));
        used += 2;
        ++samples_;
        if (used == buffer.size()) {
            writeBytes(buffer.data(), used);
            used = 0;
        }
    }
    if (used > 0) writeBytes(buffer.data(), used);
}

bool HostSpeaker::writeBytes(const void* data, std::size_t size) {
    if (!wav_) return false;
    if (held_) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        held_->insert(held_->end(), bytes, bytes + size);
        return true;
    }
    if (wavSink_.write({static_cast<const std::uint8_t*>(data), size}) != 0) {
        fail("cannot write the sound file " + wavSink_.detail());
        return false;
    }
    return true;
}

void HostSpeaker::fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    if (wav_) wav_->abandon();
    wav_.reset();
}

bool HostSpeaker::finish() {
    if (!wav_) return error_.empty();
    if (tone_) closeTone(time_.now_us());
    if (!wav_) return false;
    // The sizes are known now: the header at the front is written again.
    const auto header = wavHeader(static_cast<std::uint32_t>(samples_ * 2));
    const bool held = held_.has_value();
    if (held) {
        std::copy(header.begin(), header.end(), held_->begin());
        const std::vector<std::uint8_t> whole = std::move(*held_);
        held_.reset();
        if (!writeBytes(whole.data(), whole.size())) return false;
    }
    if (wavSink_.drain() != 0) {
        fail("cannot write the sound file " + wavSink_.detail());
        return false;
    }
    if (!held && ::pwrite(wavSink_.fd(), header.data(), header.size(), 0) !=
                     static_cast<ssize_t>(header.size())) {
        fail("cannot finish the sound file " + mode_.wavPath + ": " + std::strerror(errno));
        return false;
    }
    const auto refusal = [this](const struct stat& target) {
        return inputs_ != nullptr ? inputs_->refusal("the sound file " + mode_.wavPath, target)
                                  : std::string();
    };
    const bool written = wav_->commit(refusal);
    if (!written) {
        const bool refused = wav_->error() == EINVAL;
        fail(refused ? wav_->failure() : "cannot finish the sound file " + wav_->failure());
    }
    wav_.reset();
    return written && error_.empty();
}

}  // namespace brenk::platform::host
