// Speaker tones: the warning sound of the line editor and the display's bell.
#pragma once

#include <cstdint>

namespace brenk {
struct Run;
}

namespace brenk::io {

struct SoundState {
    // Tones waiting to sound. A new tone never waits (playTone first waits until nothing is
    // queued or sounding), so the queue never holds more than the one being started.
    std::uint8_t queued = 0;
};

void playTone(Run& run, std::uint16_t frequency_hz, std::uint16_t duration_ticks);
void warningSound(Run& run);
void bellSound(Run& run);
void stopSound(Run& run);

}  // namespace brenk::io
