// Speaker tones: the warning sound of the line editor and the display's bell.
#pragma once

#include <cstdint>

namespace brenk::io {
struct Context;
}

namespace brenk::io {

struct SoundState {
    // Tones waiting to sound. A new tone never waits (playTone first waits until nothing is
    // queued or sounding), so the queue never holds more than the one being started.
    std::uint8_t queued = 0;
};

// The tones of the two sounds, in sound-clock ticks (1,193,182 / 2048 a second).
inline constexpr std::uint16_t kWarningHighHz = 1000;
inline constexpr std::uint16_t kWarningLowHz = 500;
inline constexpr std::uint16_t kWarningToneTicks = 32;
inline constexpr std::uint16_t kBellHz = 800;
inline constexpr std::uint16_t kBellTicks = 128;

// The tone generator's divider for a frequency: 1,193,180 / frequency, the remainder dropped,
// kept within the generator's 16 bits.
std::uint16_t toneDivider(std::uint16_t frequency_hz);

// Waits until no tone sounds, takes a pending break (the run ends as the break key ends it:
// base::BreakEnd is thrown), then starts the tone and returns while it sounds. A frequency of 0
// or a duration of 0 sounds nothing.
void playTone(Context& run, std::uint16_t frequency_hz, std::uint16_t duration_ticks);
// 1000 Hz, then 500 Hz, 32 ticks each; returns while the second tone sounds.
void warningSound(Context& run);
// 800 Hz for 128 ticks.
void bellSound(Context& run);
// Silences the speaker at once and empties the queue.
void stopSound(Context& run);

// The platform's break interrupt: stopSound and a pending break, nothing else.
void breakInterrupt(Context& run);
// Takes a pending break in one step (reads and clears it).
bool takePendingBreak(Context& run);

}  // namespace brenk::io
