/*
 * Checks the frame loop's helpers: turning, time step and volume wording as plain calculations,
 * the volume keys against an engine on null output, and the clock against real time.
 */
#include "apps/frame_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/audio_engine.h"
#include "audio/master_volume.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

TEST(FrameLoop, TurningFromKeysAndStick) {
  struct Case {
    bool left, right;
    double stick, expected;
  };
  // Left counts as positive and the stick as negative, and they add up: at 120 degrees per second
  // over 0.01 s a key gives 1.2, so left with the stick at 0.5 leaves 1.2 - 0.6 = 0.6. Both keys
  // cancel out.
  const Case cases[] = {
      {true, false, 0.0, 1.2},   {false, true, 0.0, -1.2}, {true, true, 0.0, 0.0},
      {false, false, 0.5, -0.6}, {true, false, 0.5, 0.6},  {true, true, -1.0, 1.2},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(turn_degrees(c.left, c.right, c.stick, 120.0, 0.01), c.expected, 1e-12)
        << c.left << c.right << c.stick;
  }
}

TEST(FrameLoop, AdvanceIsClampedAndVolumeIsSpokenWithItsSign) {
  EXPECT_EQ(clamped_advance(0.01), 0.01);
  EXPECT_EQ(clamped_advance(0.5), 0.1);
  EXPECT_EQ(volume_sentence(4.2), "Volume +4 decibels.");
  EXPECT_EQ(volume_sentence(-2.4), "Volume -2 decibels.");
  EXPECT_EQ(volume_sentence(0.3), "Volume +0 decibels.");
}

TEST(FrameLoop, VolumeKeysMoveTheMasterVolumeByTwoDecibels) {
  test::TempDir dir;
  // Set before the engine is built, so that no sound card is needed.
  setenv("VH2_AUDIO_OUTPUT", "null", 1);
  EngineOptions o;
  o.config_file = dir / "alsoft.ini";
  o.volume_file = dir / "audio.json";
  AudioEngine engine(o);
  // A gain of 1.0 is 0 decibels, so the first step up reads +2.
  engine.set_master_volume(1.0, false);
  EXPECT_EQ(change_volume(engine, true), "Volume +2 decibels.");
  EXPECT_EQ(change_volume(engine, true), "Volume +4 decibels.");
  EXPECT_EQ(change_volume(engine, false), "Volume +2 decibels.");
  EXPECT_EQ(change_volume(engine, false), "Volume +0 decibels.");
  EXPECT_EQ(change_volume(engine, false), "Volume -2 decibels.");
  engine.set_master_volume(MIN_MASTER_VOLUME, false);
  EXPECT_EQ(change_volume(engine, false), "Volume -12 decibels.") << "at its minimum it stays";
}

TEST(FrameLoop, TheClockHoldsEveryLoopTo100Hz) {
  FrameClock clock;
  // This tick's result is dropped; only the ten after it are measured.
  clock.tick();
  int total = 0;
  for (int i = 0; i < 10; ++i) {
    const int ms = clock.tick();
    EXPECT_GE(ms, 10);
    total += ms;
  }
  // Ten frames take at least 100 ms; the rest is slack for a busy machine.
  EXPECT_LT(total, 400) << "a frame waits for its tick, not much longer";
}

}  // namespace
}  // namespace vh2
