// Level achievements on a win, the combined and act reports, and the running
// achievements computed from the saved totals.
#include <gtest/gtest.h>

#include "core/message_bus.h"
#include "save/achievements.h"
#include "save/game_progress.h"
#include "save/game_tracker.h"
#include "tests/support/temp_dir.h"
#include "util/json_file.h"

namespace vh2 {
namespace {

// Gives each test a tracker for the counters of the current level and a progress store in a
// temporary directory. Tests set the counters, pass both objects to the code under test, then look
// at the returned name, the stored percentages or the file.
class AchievementsTest : public ::testing::Test {
 protected:
  // The level clock after n ticks, summed as the level's tick sums it.
  void run_ticks(int n) {
    tracker.time_elapsed = 0.0f;
    // Repeated addition rounds at each step, so the sum can differ from n * 0.05f, and a single
    // multiplication could move the tick at which a limit is crossed.
    for (int i = 0; i < n; ++i) tracker.time_elapsed = tracker.time_elapsed + 0.05f;
  }

  // Members are built in this order and destroyed in reverse: dir comes before progress, whose
  // file lies in it, and bus before tracker, which is constructed from it.
  test::TempDir dir{"vh2achieve"};
  GameProgress progress{dir / "progress.json"};
  MessageBus bus;
  GameTracker tracker{bus};
};

TEST_F(AchievementsTest, TimeLimitsAreComparedInSinglePrecision) {
  struct Case {
    const char* level;
    const char* achievement;
    // For level_5, 1799 ticks are nominally 89.95 and earn it, while 1800, nominally 90, do not.
    int last_passing_tick;
  };
  const Case cases[] = {
      {"vh2_5", "level_5", 1799}, {"vh2_9", "level_9", 2599}, {"vh2_7", "level_7", 2799}, {"vh2_17", "level_17", 4799}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    run_ticks(c.last_passing_tick);
    EXPECT_EQ(check_achievements_for_level(progress, tracker, c.level), c.achievement);
    run_ticks(c.last_passing_tick + 1);
    // The same store has just taken the passing win, so an empty result here shows that the return
    // value judges this win and not what was earned before.
    EXPECT_EQ(check_achievements_for_level(progress, tracker, c.level), std::nullopt);
  }
}

// Rows sit on both sides of a threshold where they can: vh2_6 needs shots equal to kills and
// accepts 21 but not 22, while vh2_11b accepts 21 but not 20.
TEST_F(AchievementsTest, CountConditions) {
  struct Case {
    const char* level;
    void (*set)(GameTracker&);
    bool earned;
  };
  const Case cases[] = {
      {"vh2_1", [](GameTracker&) {}, true},
      {"vh2_1", [](GameTracker& t) { t.nb_trips = 1; }, false},
      {"vh2_2", [](GameTracker& t) { t.nb_claps = 9; }, false},
      {"vh2_2", [](GameTracker& t) { t.nb_claps = 10; }, true},
      {"vh2_3", [](GameTracker& t) { t.collectibles_collected = 5; }, true},
      {"vh2_3", [](GameTracker& t) { t.collectibles_collected = 6; }, false},
      {"vh2_6", [](GameTracker& t) { t.nb_shoots = t.nb_enemies_killed = 21; }, true},
      {"vh2_6", [](GameTracker& t) { t.nb_shoots = t.nb_enemies_killed = 22; }, false},
      {"vh2_6", [](GameTracker& t) { t.nb_shoots = 5, t.nb_enemies_killed = 4; }, false},
      {"vh2_10", [](GameTracker& t) { t.nb_throws = 21; }, false},
      {"vh2_11b", [](GameTracker& t) { t.nb_shoots = t.nb_enemies_killed = 21; }, true},
      {"vh2_11b", [](GameTracker& t) { t.nb_shoots = t.nb_enemies_killed = 20; }, false},
      {"vh2_12", [](GameTracker& t) { t.nb_shoots = t.nb_enemies_killed = 20; }, true},
      {"vh2_15", [](GameTracker& t) { t.nb_penguins_killed = 10; }, true},
      {"vh2_16", [](GameTracker& t) { t.enemies_alerted = 5; }, false},
      {"vh2_18", [](GameTracker& t) { t.nb_beats = 3; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Counters set by the previous row would otherwise carry over into this one.
    tracker.reset();
    c.set(tracker);
    EXPECT_EQ(check_achievements_for_level(progress, tracker, c.level).has_value(), c.earned);
  }
}

TEST_F(AchievementsTest, ALevelWithoutACheckReportsNothingButTheSaveIsWritten) {
  check_achievements_for_level(progress, tracker, "vh2_Intro");
  EXPECT_FALSE(progress.values().contains(GameProgress::GAME_CENTER_KEY));
  EXPECT_TRUE(std::filesystem::exists(dir / "progress.json"));
}

// The act percentage follows the level just won, not the achievements earned: winning vh2_4 gives
// 80 although level_4 is missed, and vh2_2 then lowers it to 40. Once it has reached 100, another
// vh2_2 win leaves it there.
TEST_F(AchievementsTest, TheActIsReportedOnEveryWinAndMayGoDownUntilComplete) {
  tracker.nb_claps = 3;  // level_4 is not earned
  check_achievements_for_level(progress, tracker, "vh2_4");
  EXPECT_EQ(progress.game_center_percent("act1"), 80);
  EXPECT_FALSE(progress.achievement_completed("level_4"));
  check_achievements_for_level(progress, tracker, "vh2_2");
  EXPECT_EQ(progress.game_center_percent("act1"), 40);
  run_ticks(10);
  check_achievements_for_level(progress, tracker, "vh2_5");
  EXPECT_EQ(progress.game_center_percent("act1"), 100);
  check_achievements_for_level(progress, tracker, "vh2_2");
  EXPECT_EQ(progress.game_center_percent("act1"), 100);
}

TEST_F(AchievementsTest, SuperBulletAddsTheSharesOfItsThreeLevels) {
  tracker.nb_shoots = tracker.nb_enemies_killed = 10;
  EXPECT_EQ(check_achievements_for_level(progress, tracker, "vh2_6"), "level_6");
  EXPECT_EQ(progress.game_center_percent("superBullet"), 33);
  // The earlier 10 would fall short for vh2_11b, which needs more than 20; 25 also satisfies
  // vh2_12 below.
  tracker.nb_shoots = tracker.nb_enemies_killed = 25;
  EXPECT_EQ(check_achievements_for_level(progress, tracker, "vh2_11b"), "level_11b");
  EXPECT_EQ(progress.game_center_percent("superBullet"), 67);
  EXPECT_EQ(check_achievements_for_level(progress, tracker, "vh2_12"), "level_12");
  EXPECT_EQ(progress.game_center_percent("superBullet"), 100);
  EXPECT_TRUE(progress.flag("level_12"));
}

TEST_F(AchievementsTest, KillReportsAreSinglePrecision) {
  progress.set_total_kills(12);
  EXPECT_EQ(progress.game_center_percent("kill25"), 48);
  EXPECT_EQ(progress.game_center_percent("kil100"), 12);
  EXPECT_EQ(static_cast<float>(progress.game_center_percent("kill500")), 2.4000001f);
  // The double 2.4 cast to float equals 2.4000001f as well, so only this line shows that the
  // stored value was computed in single precision.
  EXPECT_NE(progress.game_center_percent("kill500"), 2.4);
  EXPECT_EQ(read_json_file(dir / "progress.json")->value("totalKills", 0), 12);
}

TEST_F(AchievementsTest, StepsAndLostMemoriesReportInDoublePrecision) {
  tracker.nb_steps = 42195;
  update_stats_and_achievements(progress, tracker);
  EXPECT_EQ(progress.total_steps(), 42195);
  EXPECT_EQ(progress.game_center_percent("1000000steps"), 50);
  EXPECT_DOUBLE_EQ(progress.game_center_percent("10000steps"), 100);
  // The tracker still holds its 42195 steps after the first update, so a second call without a
  // reset adds them again and the total becomes 84390.
  update_stats_and_achievements(progress, tracker);
  EXPECT_EQ(progress.total_steps(), 84390);
  EXPECT_EQ(read_json_file(dir / "progress.json")->value("totalSteps", 0), 84390);
  progress.set_memories_lost(6);
  EXPECT_EQ(progress.game_center_percent("memoryLost"), 25);
}

}  // namespace
}  // namespace vh2
