#include "io/sound.hpp"

#include <algorithm>
#include <utility>

#include "base/error.hpp"
#include "io/context.hpp"

namespace brenk::io {

std::uint16_t toneDivider(std::uint16_t frequency_hz) {
    if (frequency_hz == 0) return 0xFFFF;
    // Below about 18 Hz the quotient no longer fits the generator; the lowest tone it makes
    // stands in.
    return static_cast<std::uint16_t>(
        std::min<std::uint32_t>(platform::kToneDividend / frequency_hz, 0xFFFF));
}

void playTone(Context& run, std::uint16_t frequency_hz, std::uint16_t duration_ticks) {
    platform::SpeakerService& speaker = run.pc.speaker;
    // A new tone never waits in the queue: the one before it runs out first.
    while (speaker.sounding()) speaker.waitTick();
    if (takePendingBreak(run)) throw base::BreakEnd{};
    if (frequency_hz == 0 || duration_ticks == 0) return;
    // Queued and taken out again at once by the sound clock.
    run.sound.queued = 1;
    speaker.startTone(toneDivider(frequency_hz), duration_ticks);
    run.sound.queued = 0;
}

void warningSound(Context& run) {
    playTone(run, kWarningHighHz, kWarningToneTicks);
    playTone(run, kWarningLowHz, kWarningToneTicks);
}

void bellSound(Context& run) {
    playTone(run, kBellHz, kBellTicks);
}

void stopSound(Context& run) {
    run.pc.speaker.silence();
    run.sound.queued = 0;
}

void breakInterrupt(Context& run) {
    stopSound(run);
    run.pendingBreak = true;
}

bool takePendingBreak(Context& run) {
    return std::exchange(run.pendingBreak, false);
}

}  // namespace brenk::io
