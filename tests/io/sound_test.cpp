#include "io/sound.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "host/sim/simulated_pc.hpp"
#include "io/context.hpp"
#include "io/display.hpp"

namespace brenk::io {
namespace {

class Sound : public ::testing::Test {
  protected:
    Sound() {
        io::initScreen(*run);
        pc.system.setBreakHandler([this] { io::breakInterrupt(*run); });
    }
    platform::sim::SimulatedPc pc;
    // Built from pc.machine(), so it must stay declared after pc; destruction in reverse order
    // then ends the context first.
    std::unique_ptr<io::Context> run = std::make_unique<io::Context>(pc.machine());
};

TEST(ToneDivider, IsTheDividendOverTheFrequencyWithinSixteenBits) {
    struct Case {
        std::uint16_t frequency_hz;
        std::uint16_t divider;
    };
    // 1,193,180 / f with the remainder dropped.
    for (const Case c : {Case{1000, 1193}, Case{500, 2386}, Case{800, 1491}, Case{37, 32248},
                         Case{19, 62798}, Case{18, 65535}, Case{1, 65535}, Case{65535, 18}}) {
        // 1193180 / 19 gives 62798, but 1193180 / 18 gives 66287, which is past sixteen bits and
        // is held at 65535.
        EXPECT_EQ(toneDivider(c.frequency_hz), c.divider) << c.frequency_hz;
    }
}

TEST_F(Sound, WarningAndBellTones) {
    warningSound(*run);
    // The caller goes on while the second tone sounds.
    EXPECT_TRUE(pc.speaker.sounding());
    // The test has not advanced the clock: the call itself waited out the 32 ticks of the first
    // tone.
    EXPECT_EQ(pc.speaker.now_ticks(), 32u);
    bellSound(*run);
    pc.speaker.advance(1000);
    const auto& log = pc.speaker.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].divider, 1193);
    EXPECT_EQ(log[0].duration_ticks, 32);
    EXPECT_EQ(log[1].divider, 2386);
    EXPECT_EQ(log[1].start_tick, 32u);
    EXPECT_EQ(log[2].divider, 1491);
    EXPECT_EQ(log[2].duration_ticks, 128);
    // The bell queues behind the second tone, which runs from 32 to 64.
    EXPECT_EQ(log[2].start_tick, 64u);
    EXPECT_TRUE(pc.speaker.timerAtNormalRate());
}

TEST_F(Sound, BreakWhileAToneSoundsSilencesItAtOnceAndTheNextToneEndsTheRun) {
    playTone(*run, 1000, 32);
    pc.speaker.advance(5);
    pc.system.raiseBreak();
    ASSERT_EQ(pc.speaker.log().size(), 1u);
    EXPECT_TRUE(pc.speaker.log()[0].cutOff);
    EXPECT_EQ(pc.speaker.log()[0].end_tick, 5u);
    EXPECT_FALSE(pc.speaker.sounding());
    EXPECT_TRUE(pc.speaker.timerAtNormalRate());

    // The break ends the run: the run's top carries the break end out.
    EXPECT_THROW(playTone(*run, 500, 32), base::BreakEnd);
    // Throwing uses the pending break up.
    EXPECT_FALSE(run->pendingBreak);
    // The tone after the break never sounded.
    EXPECT_EQ(pc.speaker.log().size(), 1u);
}

TEST_F(Sound, StopSoundCutsTheToneAndEmptiesTheQueue) {
    playTone(*run, 800, 128);
    stopSound(*run);
    EXPECT_FALSE(pc.speaker.sounding());
    EXPECT_EQ(run->sound.queued, 0);
    EXPECT_TRUE(pc.speaker.log()[0].cutOff);
    // A new tone starts at once.
    playTone(*run, 1000, 32);
    // The clock still stands at 0; a leftover queue would delay this start.
    EXPECT_EQ(pc.speaker.log()[1].start_tick, 0u);
}

}  // namespace
}  // namespace brenk::io
