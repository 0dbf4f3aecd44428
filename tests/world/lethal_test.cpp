// Lethal floors on game time: killing at once, after standing still, in the
// deadly/safe cycle and while the follower stays close; death sounds and the
// reload that follows them.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "core/message_names.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using test::Json;
using test::LevelRig;
using test::MapBuilder;
using test::floor_named;

// The OnKill statement makes each kill post VGE_MESSAGE_Killed, which the tests count. Keys in
// extra are written last, so they replace a default of the same name.
Json pit(Json extra = Json::object()) {
  Json p = {{"z", 1}, {"OnKill", "Killed"}};
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

// Takes the cause from the last reload heard and relies on that message carrying a deathCause. The
// text (none) keeps a failed comparison readable when there was no reload.
std::string reload_cause(LevelRig& rig) {
  const auto loads = rig.heard(VGE_MESSAGE_LoadLevelWithName);
  if (loads.empty()) return "(none)";
  return *loads.back().params.find_text("deathCause");
}

// move_player delivers its message without advancing the clock, so the kill, the shutdown and the
// reload all have to happen within that one delivery.
TEST(LethalAtOnce, EnteringALethalFloorKillsAndReloadsAtOnceWithoutADeathSound) {
  struct Case {
    const char* label;
    Json props;
    const char* cause;
  };
  // Neither deathSound is in the bank. A name that finds no sound still leads to the reload, only
  // without a wait, and the cause is surface when the floor gives none.
  const Case cases[] = {
      {"default cause", pit({{"isLethal", "YES"}, {"deathSound", "nothing_like_this"}}), "surface"},
      {"own cause", pit({{"isLethal", "YES"}, {"deathSound", "nothing"}, {"deathCause", "drowned"}}), "drowned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LevelRig rig;
    rig.load(MapBuilder().surface("pit", 0, 0, 20, 20, c.props), "vh2_9");
    rig.move_player(5, 5);
    EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
    // The kill locks walking and hands, and the level's shutdown locks them again.
    EXPECT_EQ(rig.count(VGE_MESSAGE_DisableWalk), 2u);
    EXPECT_EQ(rig.count(VGE_MESSAGE_DisableHands), 2u);
    EXPECT_EQ(rig.count(VGE_MESSAGE_DisableRotation), 1u);
    EXPECT_EQ(rig.count(VGE_MESSAGE_ShutDownLevel), 1u);
    ASSERT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 1u);
    EXPECT_EQ(*rig.heard(VGE_MESSAGE_LoadLevelWithName)[0].params.find_text("name"), "vh2_9");
    EXPECT_EQ(reload_cause(rig), c.cause);
    // A floor kills once.
    rig.move_player(-50, -50);
    rig.move_player(5, 5);
    EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 1u);
  }
}

// A missing deathSound and a null one count as the same: the kill happens, but no reload follows.
// A name that finds no sound, as in the test above, does reload.
TEST(LethalAtOnce, WithoutADeathSoundNameTheKillOnlyLocksTheControls) {
  for (const Json& props : {pit({{"isLethal", "YES"}}), pit({{"isLethal", "YES"}, {"deathSound", nullptr}})}) {
    SCOPED_TRACE(props.dump());
    LevelRig rig;
    rig.load(MapBuilder().surface("pit", 0, 0, 20, 20, props));
    rig.move_player(5, 5);
    EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
    EXPECT_EQ(rig.count(VGE_MESSAGE_DisableWalk), 1u);
    EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 0u);
  }
}

// The room has the same lethal properties as a floor, deathSound included, yet only the kill and
// its locks happen.
TEST(LethalAtOnce, ADeathOnTheRoomNeverRestartsTheLevel) {
  LevelRig rig;
  rig.load(MapBuilder(400, 300, {{"isLethal", "YES"}, {"deathSound", "none"}, {"OnKill", "Killed"}}));
  rig.move_player(5, 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_DisableHands), 1u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_ShutDownLevel), 0u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 0u);
}

TEST(LethalAtOnce, ReEnteringWithoutMultipleOnEnterDoesNotKillButTurningLethalUnderThePlayerDoes) {
  LevelRig rig;
  rig.load(MapBuilder().surface("ice", 0, 0, 20, 20, pit({{"deathSound", "x"}})));
  rig.move_player(5, 5);
  rig.move_player(-50, -50);
  // The player is off the floor, so this message kills nobody. The entry after it doesn't either,
  // because without multipleOnEnter only the first entry is checked.
  rig.post(VGE_MESSAGE_SetLethalForSurfaceWithName, Params{{"name", std::string("ice")}, {"value", std::string("YES")}});
  rig.move_player(5, 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  // Now the player stands on the floor, so the message itself leads to the kill, without a further
  // move.
  rig.post(VGE_MESSAGE_SetLethalForSurfaceWithName, Params{{"name", std::string("ice")}, {"value", true}});
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 1u);
}

TEST(LethalAtOnce, MultipleOnEnterChecksOnEveryEntry) {
  LevelRig rig;
  Level& level = rig.load(MapBuilder().surface("ice", 0, 0, 20, 20, pit({{"multipleOnEnter", "YES"}})));
  rig.move_player(5, 5);
  rig.move_player(-50, -50);
  // Set while the player is away, so the kill has to come from the next entry.
  floor_named(level, "ice").set_is_lethal(true);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  rig.move_player(5, 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
}

TEST(LethalAfterStandingStill, KillsOnceTheStillTimerPassesTheLimit) {
  LevelRig rig;
  rig.load(MapBuilder().surface("quicksand", 0, 0, 50, 50, pit({{"lethalAfter", 1}})));
  rig.move_player(5, 5);
  // Stepping keeps the player alive.
  for (int i = 0; i < 6; ++i) {
    // Six waits of 0.5 s make 3 s, three times the limit, so the player lives only if the step
    // reports restart the timer. The first report repeats the position (5, 5), so no change of
    // place is needed.
    rig.run(0.5);
    rig.move_player(5, 5 + i, true);
  }
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  // 19 updates of 0.05 s leave the timer just short of 1 s; the 20th, run below, brings the kill.
  rig.run(0.95);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  rig.run(0.05);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
}

// Ticks are level updates of 0.05 s. With safeTime 1 the floor turns lethal at tick 3 instead of
// after 20, safe at tick 23 and lethal again at 43 or 44.
TEST(LethalCycle, ASafeStartTurnsLethalEarlyThenRunsFullPhases) {
  struct Case {
    double safe;
    int first_lethal_tick;
  };
  const Case cases[] = {{1, 3}, {2, 3}, {3, 3}, {5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "safeTime " << c.safe);
    LevelRig rig;
    Level& level = rig.load(MapBuilder().surface(
        "grate", 0, 0, 50, 50,
        {{"z", 1}, {"deadlyTime", 1}, {"safeTime", c.safe}, {"OnDeadlyYes", "Yes"}, {"OnDeadlyNo", "No"}}));
    Surface& grate = floor_named(level, "grate");
    std::vector<int> yes, no;
    // 200 ticks are 10 s, enough for the longest case: with safeTime 5 the second lethal phase
    // starts at tick 122 or 123.
    for (int t = 1; t <= 200; ++t) {
      const auto y0 = rig.count("VGE_MESSAGE_Yes"), n0 = rig.count("VGE_MESSAGE_No");
      rig.steps(5);
      if (rig.count("VGE_MESSAGE_Yes") > y0) yes.push_back(t);
      if (rig.count("VGE_MESSAGE_No") > n0) no.push_back(t);
    }
    ASSERT_GE(yes.size(), 2u);
    ASSERT_GE(no.size(), 1u);
    EXPECT_EQ(yes[0], c.first_lethal_tick);
    // The lethal phase passes 1 s on its 20th update (single-precision sums
    // run just above), the full safe phase on the update that passes safeTime.
    EXPECT_EQ(no[0] - yes[0], 20);
    EXPECT_GE(yes[1] - no[0], static_cast<int>(c.safe * 20));
    EXPECT_LE(yes[1] - no[0], static_cast<int>(c.safe * 20) + 1);
    EXPECT_FALSE(grate.killed());  // nobody stood on it
  }
}

TEST(LethalCycle, TurningLethalUnderThePlayerKills) {
  LevelRig rig;
  rig.load(MapBuilder().surface("grate", 0, 0, 50, 50,
                                pit({{"deadlyTime", 1}, {"safeTime", 1}, {"deathSound", "missing"}})));
  rig.move_player(5, 5);
  // Four updates are enough, as this cycle first turns lethal on the third. The player entered
  // during the safe start, so the change of phase has to do the killing.
  rig.run(0.2);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 1u);
}

TEST(LethalFollower, TheFloorKillsAfterTheFollowerStaysCloseAndPlaysTheAlertFirst) {
  LevelRig rig;
  // Sounds play in real time and the steps below don't wait for them, so an alert of 2 s that is
  // silent again was stopped and didn't run out.
  rig.add_sound("alert", 2.0);
  Level& level = rig.load(MapBuilder().surface(
      "den", 0, 0, 50, 50, pit({{"followerTime", 1}, {"followerAlertSound", "alert"}, {"deathSound", "none"}})));
  Surface& den = floor_named(level, "den");
  rig.move_player(5, 5);
  rig.post(VGE_MESSAGE_FollowerIsClose);
  rig.steps(5);
  ASSERT_TRUE(den.follower_alert());
  EXPECT_TRUE(den.follower_alert()->playing());
  EXPECT_FALSE(den.follower_alert()->spatialized());
  // The follower goes after 0.5 s: the timer resets and the alert stops.
  rig.run(0.45);
  rig.post(VGE_MESSAGE_FollowerIsFar);
  rig.steps(5);
  EXPECT_EQ(den.follower_timer(), 0.0f);
  EXPECT_FALSE(den.follower_alert()->playing());
  // Close again: the 20th update passes 1 s.
  rig.post(VGE_MESSAGE_FollowerIsClose);
  rig.steps(19 * 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  rig.steps(5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 1u);
}

TEST(LethalFollower, NotDeadlyFiresOnKillOnEveryUpdateAndNeverReloads) {
  LevelRig rig;
  rig.load(MapBuilder().surface("den", 0, 0, 50, 50,
                                pit({{"followerTime", 0.5}, {"followerNotDeadly", "YES"}, {"deathSound", "none"}})));
  rig.move_player(5, 5);
  rig.post(VGE_MESSAGE_FollowerIsClose);
  rig.steps(9 * 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  rig.steps(10 * 5);  // updates 10 to 19: the timer is past 0.5 s on each
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 10u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_DisableWalk), 0u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 0u);
  // Off the floor the timer starts again and nothing more fires.
  rig.move_player(-50, -50);
  // Ten updates would pass 0.5 s again if the timer had gone on running, so an unchanged count
  // shows that leaving the floor ends it.
  rig.steps(10 * 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 10u);
}

TEST(DeathSound, TheReloadWaitsForTheDeathSoundToEnd) {
  LevelRig rig;
  // The floor asks for splash and gets splash_a, so deathSound doesn't have to be the full name of
  // a sound.
  rig.add_sound("splash_a", 0.15);
  rig.add_sound("hum", 2.0);
  Level& level = rig.load(
      MapBuilder().surface("lake", 0, 0, 50, 50,
                           pit({{"isLethal", "YES"}, {"deathSound", "splash"}, {"deathGain", 0.6}, {"sound", "hum"}})),
      "vh2_5");
  Surface& lake = floor_named(level, "lake");
  ASSERT_TRUE(lake.spatial_sound()->playing());
  rig.move_player(5, 5);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 1u);
  ASSERT_TRUE(lake.lethal_sound());
  EXPECT_EQ(lake.lethal_sound()->name(), "splash_a");
  EXPECT_TRUE(lake.lethal_sound()->playing());
  EXPECT_FALSE(lake.lethal_sound()->spatialized());
  EXPECT_DOUBLE_EQ(lake.lethal_sound()->gain(), 0.6);
  EXPECT_FALSE(lake.spatial_sound()->playing());  // the floor's own sound stops
  EXPECT_EQ(rig.count(VGE_MESSAGE_LoadLevelWithName), 0u);
  // The sound ends in real time, so this wait sleeps between steps. At 2 ms a step, 0.15 s of
  // sound takes about 75 steps, and the limit of 10 s allows 1000.
  ASSERT_TRUE(rig.run_until([&] { return rig.count(VGE_MESSAGE_LoadLevelWithName) > 0; }, 10));
  EXPECT_EQ(rig.count(VGE_MESSAGE_ShutDownLevel), 1u);
  EXPECT_EQ(*rig.heard(VGE_MESSAGE_LoadLevelWithName)[0].params.find_text("name"), "vh2_5");
  EXPECT_EQ(reload_cause(rig), "surface");
  // The shutdown switched every floor off.
  EXPECT_FALSE(lake.active());
  EXPECT_FALSE(level.active());
}

}  // namespace
}  // namespace vh2
