// Which narration follows a loss: unheard ones first, in playlist order; heard
// ones again from level 5 on; lost memories, counted round, up to level 5.
#include <gtest/gtest.h>

#include <set>

#include "core/message_names.h"
#include "game/fail_narration.h"
#include "tests/game/game_rig.h"

namespace vh2 {
namespace {

using test::GameRig;

// Each test gets a fresh rig, and with it an empty menu bank and a save of its own, so what one
// test marks as heard or counts as lost can't reach the next.
class FailNarrationTest : public ::testing::Test {
 protected:
  // Hands over the rig's bank, save and generator themselves, so the marks and counts of one call
  // decide the next. A call is therefore a step in a sequence and can't be moved without changing
  // the later expectations.
  std::optional<std::string> choose(const std::string& level, const std::string& cause = "") {
    return choose_fail_narration(rig.menu.get(), *rig.progress, level, cause, rng);
  }
  GameRig rig;
  Rng rng{3};
};

TEST_F(FailNarrationTest, TheLevelNumberIsTheSecondPiecesLeadingInteger) {
  // Reading stops at the first character that is no digit: "5a" gives 5 and "11b" gives 11. A
  // second piece without leading digits, or a name without a second piece, gives 0, which puts the
  // intro among the early levels.
  const std::pair<const char*, int> cases[] = {
      {"vh2_Intro", 0}, {"vh2_5a", 5}, {"vh2_15", 15}, {"vh2_11b_x", 11}, {"nolevel", 0}};
  for (const auto& [name, number] : cases) EXPECT_EQ(fail_level_number(name), number) << name;
}

TEST_F(FailNarrationTest, UnheardNarrationsComeFirstInPlaylistOrderByCause) {
  // fail_b is added before fail_a on purpose: the order expected below is that of adding, not of
  // the alphabet.
  for (const char* name : {"vh2_3_fail_b", "vh2_3_fail_a", "vh2_3_fail_fall_a"}) rig.add_menu_sound(name, 0.1);
  EXPECT_EQ(choose("vh2_3", "fall"), "vh2_3_fail_fall_a");
  EXPECT_TRUE(rig.progress->has_played_level_end_sound("vh2_3_fail_fall_a"));
  EXPECT_EQ(choose("vh2_3"), "vh2_3_fail_b");
  EXPECT_EQ(choose("vh2_3"), "vh2_3_fail_a");
  // Every one heard on an early level: a lost memory, not marked as heard.
  EXPECT_EQ(choose("vh2_3"), "lost_memory_1_UOS");
  EXPECT_FALSE(rig.progress->has_played_level_end_sound("lost_memory_1_UOS"));
  // The only narration for a fall was heard at the start, so this cause falls through to a lost
  // memory as well. The number goes on from 1 to 2 because all causes share one count.
  EXPECT_EQ(choose("vh2_3", "fall"), "lost_memory_2_UOS");
}

TEST_F(FailNarrationTest, LostMemoriesCountTo25ThenStartAgainAtOne) {
  // Starting at 24, the first loss makes the count 25, the last memory, and the second one wraps
  // to 1 instead of reaching 26.
  rig.progress->set_memories_lost(24);
  EXPECT_EQ(choose("vh2_Intro"), "lost_memory_25_UOS");
  EXPECT_EQ(rig.progress->memories_lost(), 25);
  EXPECT_EQ(choose("vh2_Intro"), "lost_memory_1_UOS");
  // The count reaches the disk even with its achievement long complete.
  EXPECT_EQ(GameProgress(rig.progress->path()).memories_lost(), 1);
  EXPECT_TRUE(rig.progress->achievement_completed("memoryLost"));
}

TEST_F(FailNarrationTest, LevelFiveReplaysAHeardNarrationAtRandomNeverALostMemory) {
  for (const char* name : {"vh2_5_fail_a", "vh2_5_fail_b", "vh2_5_fail_c"}) {
    rig.add_menu_sound(name, 0.1);
    // Marking all three up front leaves no unheard narration, so already the first choice below
    // has to be a replay.
    rig.progress->just_played_level_end_sound(name);
  }
  std::set<std::string> seen;
  // The generator starts from a fixed seed, so the thirty draws are the same on every run and the
  // check that all three names turn up can't fail by chance.
  for (int i = 0; i < 30; ++i) {
    const auto name = choose("vh2_5");
    ASSERT_TRUE(name);
    seen.insert(*name);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"vh2_5_fail_a", "vh2_5_fail_b", "vh2_5_fail_c"}));
  EXPECT_EQ(rig.progress->memories_lost(), 0);
  // Level 5 without narrations still loses a memory; a later level plays nothing.
  EXPECT_EQ(choose("vh2_5", "drown"), "lost_memory_1_UOS");
  EXPECT_EQ(choose("vh2_6"), std::nullopt);
}

TEST_F(FailNarrationTest, ALossWithNothingToPlayStartsNoAtmosphere) {
  auto atmos = rig.add_menu_sound("menu_death_atmos", 2.0);
  rig.write_level("vh2_6");
  Game& game = rig.make();
  game.load("vh2_6");
  // Naming the level that is being played is how a loss is reported; the game then picks the
  // narration itself, and level 6 has none here.
  rig.post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", "vh2_6"}});
  rig.menu_run(2.0);
  EXPECT_FALSE(atmos->started());
  EXPECT_TRUE(game.menu_audio().atmos().empty());
  EXPECT_EQ(rig.progress->failed_count("vh2_6"), 1);
}

// No lost memory is ever added to the menu bank here. The choice still moves the count from 0 to
// 1, but with no sound to play the death atmosphere stays off too.
TEST_F(FailNarrationTest, ALostMemoryThatTheMenuBankLacksIsSkippedAndStillCounted) {
  rig.write_level("vh2_Intro");
  Game& game = rig.make();
  game.load("vh2_Intro");
  rig.post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", "vh2_Intro"}});
  EXPECT_EQ(rig.progress->memories_lost(), 1);
  EXPECT_TRUE(game.menu_audio().atmos().empty());
}

}  // namespace
}  // namespace vh2
