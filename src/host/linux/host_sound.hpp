// The speaker on the Linux host: tones are timed on the host's monotonic clock whatever the
// mode, so the order of waiting between tones is the same as on the PC; what the operator hears
// depends on the mode:
//   none      nothing;
//   bell      the terminal bell: one BEL byte written to the given descriptor for each sound,
//             a sound being tones that follow one another without a pause (the two tones of the
//             warning give one BEL; a tone that starts 10 ms or more after the last one ended
//             gives the next);
//   wav:PATH  every tone as a square wave in a 16-bit PCM mono WAV file at 22,050 samples a
//             second, placed at its start time counted from the first tone, silence between;
//             the file is written beside PATH and renamed over it by finish() (or the
//             destructor), once the header's sizes are fixed up (base/replace_file.hpp), so
//             PATH is whole or as it was, and never replaced when it is one of the run's inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_sink.hpp"
#include "base/replace_file.hpp"
#include "host/linux/disk/run_inputs.hpp"
#include "host/linux/host_config.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

// The host's monotonic time in microseconds and a sleep that may end early when a signal comes.
// Tests put a virtual clock in its place.
struct HostTime {
    std::function<std::uint64_t()> now_us;
    std::function<void(std::uint64_t duration_us)> sleep_us;
    static HostTime real();
    // The host's clock with every sleep skipped: the time still moves on by the sleep, so tones
    // keep their lengths and their order, but no wall time passes. For tones nobody can hear.
    static HostTime skipping();
};

class HostSpeaker final : public SpeakerService {
  public:
    static constexpr std::uint32_t kWavSampleRate = 22'050;
    // One tick of the sound clock: 2048 / 1,193,182 s, about 1716 us.
    static constexpr std::uint64_t kTick_ns =
        std::uint64_t{kSoundClockDivider} * 1'000'000'000u / kTimerInputHz;
    // The pause after which a tone counts as a new sound for the bell.
    static constexpr std::uint64_t kNewSoundGap_us = 10'000;

    // bellFd: where the bell mode writes its BEL bytes. poll: called after every waitTick, so
    // the host can deliver a break while a tone is awaited. Throws std::system_error (or, for
    // a PATH that is no file it may replace, std::runtime_error) when the WAV file cannot be
    // created.
    HostSpeaker(SoundMode mode, int bellFd, std::function<void()> poll,
                HostTime time = HostTime::real());
    ~HostSpeaker() override;
    HostSpeaker(const HostSpeaker&) = delete;
    HostSpeaker& operator=(const HostSpeaker&) = delete;

    void startTone(std::uint16_t divider, std::uint16_t duration_ticks) override;
    bool sounding() override;
    void silence() override;
    void waitTick() override;

    // The files the run reads: the WAV file replaces none of them.
    void setInputs(const RunInputs* inputs) { inputs_ = inputs; }

    // Ends the WAV file: the tone still sounding is cut here, the header's sizes are written and
    // the file renamed into place. Later tones are timed but no longer recorded. False when the
    // file could not be written in full (the reason is in error()). Nothing to do in the other
    // modes.
    bool finish();
    const std::string& error() const { return error_; }

  private:
    struct Tone {
        std::uint64_t start_us = 0;
        std::uint64_t end_us = 0;  // when its ticks run out
        std::uint16_t divider = 0;
    };

    void closeTone(std::uint64_t at_us);
    void writeTone(const Tone& tone, std::uint64_t end_us);
    void writeSamples(std::uint64_t until, std::uint16_t divider, std::uint64_t toneStart);
    bool writeBytes(const void* data, std::size_t size);
    void fail(const std::string& what);

    SoundMode mode_;
    int bellFd_;
    std::function<void()> poll_;
    HostTime time_;

    std::optional<Tone> tone_;  // the last tone started, until it is written out
    std::optional<std::uint64_t> lastEnd_us_;

    base::FileSink wavSink_;
    std::unique_ptr<base::FileReplacement> wav_;  // null once finished or failed
    // A WAV written in place into a sink that cannot go back to its header (a pipe, a FIFO, a
    // socket) is held here and written whole, its sizes known, at the end.
    std::optional<std::vector<std::uint8_t>> held_;
    const RunInputs* inputs_ = nullptr;
    std::optional<std::uint64_t> origin_us_;  // start of the first tone
    std::uint64_t samples_ = 0;               // written so far
    bool full_ = false;                       // the format's size limit was reached
    std::string error_;
};

}  // namespace brenk::platform::host
