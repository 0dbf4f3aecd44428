// The module functions every agent and the player start their sounds with.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "entities/agent_sound.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

TEST(LevelNumber, ReadsTheLeadingNumberAfterTheFirstUnderscore) {
  // Only digits right after the first underscore count, so the 2 in "vh2" is never read and
  // "vh2_3_extra" gives 3. Without an underscore or digits the result is 0.
  const struct {
    const char* name;
    std::int64_t number;
  } cases[] = {
      {"vh2_15", 15}, {"vh2_5a", 5}, {"vh2_Intro", 0}, {"vh2_18b", 18},
      {"vh2", 0},     {"", 0},       {"vh2_", 0},      {"vh2_3_extra", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(level_number(c.name), c.number) << c.name;
}

class AgentSound : public ::testing::Test {
 protected:
  test::LevelRig rig;
  // Registers a sound of 0.3 s with the rig and returns the bank's object for it.
  std::shared_ptr<Sound> sound() {
    rig.add_sound("line", 0.3);
    return rig.bank->sound("line");
  }
};

TEST_F(AgentSound, SetupReverbSendsOnlyAWetSoundAndGivesEachItsOwnMix) {
  auto s = sound();
  // With a wet gain of zero the sound is not sent to the reverb, yet it still gets its mix
  // settings.
  setup_reverb(s, 0.8, 0.0);
  EXPECT_DOUBLE_EQ(s->dry_gain(), 0.8);
  EXPECT_DOUBLE_EQ(s->wet_gain(), 0.0);
  EXPECT_FALSE(s->send_to_reverb());
  ASSERT_TRUE(s->reverb_mix());
  EXPECT_TRUE(s->reverb_mix()->auto_mix);
  EXPECT_DOUBLE_EQ(s->reverb_mix()->min_distance, 1.0);
  EXPECT_DOUBLE_EQ(s->reverb_mix()->max_distance, 100.0);
  EXPECT_DOUBLE_EQ(s->reverb_mix()->min_wet_send, 0.05);
  EXPECT_DOUBLE_EQ(s->reverb_mix()->max_wet_send, 0.3);

  setup_reverb(s, 1.0, 0.4);
  EXPECT_TRUE(s->send_to_reverb());
  EXPECT_DOUBLE_EQ(s->wet_gain(), 0.4);

  setup_reverb(std::shared_ptr<Sound>(), 1.0, 1.0);  // no sound: nothing happens
}

TEST_F(AgentSound, PlaySetsTheLoopFlagAndStartsFromTheBeginning) {
  auto s = sound();
  play(s, true);
  EXPECT_TRUE(s->looping());
  EXPECT_TRUE(s->playing());
  // Leaving out the flag means no loop, and it must undo the looping that the first call switched
  // on.
  play(s);
  EXPECT_FALSE(s->looping());
  EXPECT_TRUE(s->playing());
  s->stop();
}

}  // namespace
}  // namespace vh2
