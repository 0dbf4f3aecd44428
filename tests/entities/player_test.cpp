// The player walking through the move interpreter on game time: tempo, glide,
// running and tripping, walls, turning reports, paths, footsteps per floor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "entities/register_entities.h"
#include "tests/entities/player_rig.h"

namespace vh2 {
namespace {

using test::Heard;
using test::Json;
using test::MapBuilder;
using test::PlayerRig;

// Where most of these walks start.
constexpr double START_X = -150;
constexpr double START_Y = 20;

// --- tempo -----------------------------------------------------------------------------

struct TempoCase {
  const char* what;
  double interval;           // seconds between steps
  Json floor;                // properties of a floor under the whole walk; null for the room alone
  int steps;
  std::vector<int> states;   // the player's state after each step
  double bpm_after_third;    // the tempo measured by the third step
  bool runs;
  bool trips;
};

class Tempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(Tempo, AlternatingFeetWalkRunOrTripByTheMeasuredTempo) {
  const TempoCase& c = GetParam();
  PlayerRig r;
  r.add_sounds({"footwalk_grass_1", "footrun_grass_1", "trip_grass"});
  MapBuilder map(400, 300, {{"footstepsPrefix", "grass"}});
  if (!c.floor.is_null()) map.surface("track", -190, 0, 380, 60, c.floor);
  map.player(START_X, START_Y);
  r.load(map);
  Player& p = r.player();
  r.rig.clear_heard();

  std::vector<int> states;
  std::vector<double> trip_at;
  r.walk(c.steps, c.interval, [&](int i) {
    states.push_back(p.state());
    if (i == 2) {
      EXPECT_NEAR(p.walk_bpm(), c.bpm_after_third, 0.05) << c.what;
    }
    if (p.state() == Player::TRIPPING && trip_at.empty()) trip_at.push_back(r.rig.now());
  });
  EXPECT_EQ(states, c.states) << c.what;
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerStartsToRun) > 0, c.runs) << c.what;
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidTrip), c.trips ? 1u : 0u) << c.what;

  // Every accepted step set the next position 5 pixels ahead, and the glide got there.
  r.rig.run(0.3);
  EXPECT_DOUBLE_EQ(p.position().x, START_X + 5.0 * c.steps) << c.what;
  EXPECT_DOUBLE_EQ(p.position().y, START_Y);

  if (c.trips) {
    // The trip recovers 2 s later and alerts the enemies 0.3 s after it.
    ASSERT_EQ(trip_at.size(), 1u);
    EXPECT_EQ(r.progress.trip_times(), 1);
    EXPECT_EQ(p.level_trip_times(), 1);
    EXPECT_TRUE(r.started("trip_grass"));
    const auto alerts = r.rig.heard(VGE_MESSAGE_AlertAllEnemies);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NEAR(alerts[0].at - trip_at[0], Player::TRIP_ALERT_DELAY, 0.011);
    EXPECT_EQ(*alerts[0].params.find_text("to"), "position");
    r.rig.run(2.0);
    EXPECT_EQ(p.state(), Player::STANDING);
    const auto reports = r.rig.heard(VGE_MESSAGE_PlayerStateDidChange);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::get<std::int64_t>(reports.back().params.get("state")), Player::STANDING);
    EXPECT_NEAR(reports.back().at - trip_at[0], Player::TRIP_RECOVERY, 0.011);
    // Standing again, the feet are free: a step is accepted.
    EXPECT_TRUE(r.foot("L"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Player, Tempo,
    ::testing::Values(
        // 180, 160, 150: never above the running tempo of 180.
        TempoCase{"walking at 0.5 s", 0.5, nullptr, 6, {1, 1, 1, 1, 1, 1}, 180.0, false, false},
        // 257 is above 180 and below the room's trip tempo of 280.
        TempoCase{"running at 0.35 s", 0.35, nullptr, 6, {1, 1, 1, 2, 2, 2}, 257.14, true, false},
        // 360 reaches the room's 280: the fourth step trips but still goes forward.
        TempoCase{"tripping at 0.25 s", 0.25, nullptr, 4, {1, 1, 1, 3}, 360.0, false, true},
        // The same pace on a floor that trips only at 400 runs instead.
        TempoCase{"running on a forgiving floor", 0.25, Json{{"z", 1}, {"tripBPM", 400}}, 5, {1, 1, 1, 2, 2}, 360.0,
                  true, false}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(PlayerStep, GlidesThereOverTheNextTwoUpdatesPostingAMoveEach) {
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y));
  Player& p = r.player();
  r.rig.run(0.2);
  r.rig.clear_heard();

  ASSERT_TRUE(r.foot("L"));
  EXPECT_DOUBLE_EQ(p.position().x, START_X);  // a step does not move the player at once
  EXPECT_EQ(p.next_step_position(), (Point{START_X + 5, START_Y}));
  std::vector<double> xs;
  for (int i = 0; i < 6; ++i) {
    r.rig.run(0.1);
    xs.push_back(p.position().x);
  }
  // Two moves of 2.5 pixels, then it stays within a pixel of the target.
  EXPECT_EQ(xs, (std::vector<double>{START_X + 2.5, START_X + 5, START_X + 5, START_X + 5, START_X + 5, START_X + 5}));
  const auto moves = r.rig.heard(VGE_MESSAGE_PlayerMovedToPosition);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_TRUE(std::get<bool>(moves[0].params.get("justStepped")));
  EXPECT_EQ(*moves[0].params.find_text("lastFoot"), "L");
  EXPECT_EQ(*moves[0].params.find_text("speed"), "footwalk");
  EXPECT_EQ(*moves[0].params.find_text("stateTextValue"), "Walking");
}

// A step that lands on an axis glides like any other: the player walking along
// an axis, or across one, is never held a step short of it. And what stands
// on the axis ahead is reached: an agent's reach test takes the player on an
// axis for a player somewhere, not for one not placed yet.
struct AxisCase {
  const char* what;
  Point start;
  const char* agent_type;  // an agent 15 pixels ahead, or none
  Json agent;
  const char* reached;     // the trigger the agent fires when the walk reaches it
};

class AxisWalk : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisWalk, FourStepsCarryThePlayerTwentyPixels) {
  const AxisCase& c = GetParam();
  PlayerRig r;
  register_agent_classes(r.rig.entities);
  MapBuilder map;
  map.player(c.start.x, c.start.y);
  if (c.agent_type) {
    Json props = c.agent;
    props["active"] = true;
    props[c.reached] = std::string("Vibrate:event=") + c.reached;
    map.agent(c.agent_type, "ahead", c.start.x + 15, c.start.y, props);
  }
  r.load(map);
  Player& p = r.player();
  r.rig.run(0.2);
  r.walk(4, 0.5, [](int) {});
  r.rig.run(0.5);
  EXPECT_NEAR(p.position().x, c.start.x + 20, 1.0) << c.what;
  EXPECT_DOUBLE_EQ(p.position().y, c.start.y) << c.what;
  if (c.agent_type) {
    std::size_t fired = 0;
    for (const Heard& h : r.rig.heard(VGE_MESSAGE_Vibrate))
      fired += *h.params.find_text("senderName") == "ahead" && *h.params.find_text("event") == c.reached;
    EXPECT_EQ(fired, 1u) << c.what << ": the walk never reached the agent";
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlayerStep, AxisWalk,
    ::testing::Values(AxisCase{"along_the_x_axis", Point{START_X, 0}, nullptr, Json::object(), nullptr},
                      AxisCase{"across_the_y_axis", Point{-10, START_Y}, nullptr, Json::object(), nullptr},
                      AxisCase{"into_an_agent_along_the_x_axis", Point{START_X, 0}, "Fireworks",
                               Json{{"collideRadius", 8}}, "OnCollide"},
                      AxisCase{"into_an_agent_on_the_y_axis", Point{-15, START_Y}, "Fireworks",
                               Json{{"collideRadius", 8}}, "OnCollide"},
                      // The air pocket of the chapel: a memory on the room's middle line.
                      AxisCase{"into_a_memory_along_the_x_axis", Point{START_X, 0}, "Collectible",
                               Json{{"collideRadius", 8}, {"ignoreLoop", true}}, "OnCollect"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PlayerStep, TheSameFootAgainWithinASecondIsATripFromTheInterpreter) {
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y));
  r.rig.run(0.2);
  ASSERT_TRUE(r.foot("L"));
  r.rig.run(2.1);  // the left foot is free again after its lockout
  ASSERT_TRUE(r.foot("R"));
  r.rig.run(0.5);
  EXPECT_FALSE(r.foot("R"));  // off: locked for 2 s
  EXPECT_EQ(r.player().state(), Player::WALKING);
}

// --- walls ----------------------------------------------------------------------------------

TEST(PlayerWall, AStepIntoAWalledFloorIsRefusedWithTheWallSoundAndNoMove) {
  PlayerRig r;
  r.add_sounds({"hitwall", "footwalk_(null)_1"});
  r.load(MapBuilder()
             .surface("hedge", START_X + 3, 0, 30, 60, {{"z", 1}, {"isWalled", "YES"}})
             .player(START_X, START_Y, {{"OnHitWall", "BumpedIntoHedge"}}));
  Player& p = r.player();
  r.rig.run(0.2);
  r.rig.clear_heard();

  ASSERT_TRUE(r.foot("L"));  // the interpreter accepts; the player refuses
  r.rig.run(0.3);
  EXPECT_EQ(p.position(), (Point{START_X, START_Y}));
  EXPECT_TRUE(p.walk_times().empty());
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerMovedToPosition), 0u);
  EXPECT_TRUE(r.started("hitwall"));
  EXPECT_FALSE(r.started("footwalk_(null)_1"));
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_BumpedIntoHedge"), 1u);
  EXPECT_EQ(r.vibrations, 1);
  EXPECT_EQ(r.progress.wall_times(), 1);
  EXPECT_EQ(p.level_wall_times(), 1);

  // Turned away from the hedge, the next step goes.
  r.turn_degrees(180);
  r.rig.run(0.1);
  ASSERT_TRUE(r.foot("R"));
  r.rig.run(0.3);
  EXPECT_NEAR(p.position().x, START_X - 5, 1e-4);
}

TEST(PlayerWall, TheTrainingLevelsWarnOnTheFirstTwoHitsOnly) {
  PlayerRig r;
  r.add_sounds({"hitwall", "global_warning_hitwall_1"}, 0.05);
  r.load(MapBuilder().surface("hedge", START_X + 3, 0, 30, 60, {{"z", 1}, {"isWalled", "YES"}}).player(START_X, START_Y),
         "vh2_1");
  Player& p = r.player();
  r.rig.run(0.2);
  std::vector<bool> warned;
  for (int i = 0; i < 3; ++i) {
    r.rig.bank->stop_all();
    ASSERT_TRUE(r.foot(i % 2 == 0 ? "L" : "R"));
    warned.push_back(p.voice_over_sound() && p.voice_over_sound()->playing());
    r.rig.run(0.5);
  }
  EXPECT_EQ(warned, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(r.vibrations, 3);
}

TEST(PlayerWall, AHitWhileAStoryLineSpeaksStaysQuietAndStill) {
  PlayerRig r;
  r.add_sounds({"hitwall", "global_warning_hitwall_1", "0_SPEECH_story"}, 2.0);
  r.load(MapBuilder().surface("hedge", START_X + 3, 0, 30, 60, {{"z", 1}, {"isWalled", "YES"}}).player(START_X, START_Y),
         "vh2_Intro");
  Player& p = r.player();
  r.rig.post(VGE_MESSAGE_PlaySound, Params{{"soundName", std::string("0_SPEECH_story")}});
  ASSERT_TRUE(r.foot("L"));
  EXPECT_EQ(p.voice_over_sound()->name(), "0_SPEECH_story");
  EXPECT_TRUE(p.voice_over_sound()->playing());
  EXPECT_TRUE(r.started("hitwall"));
  EXPECT_EQ(r.vibrations, 0);
  EXPECT_EQ(p.level_wall_times(), 1);
}

TEST(PlayerTrip, TheTrainingLevelsWarnOnTheFirstTwoTripsUnlessALouderLinePlays) {
  PlayerRig r;
  r.add_sounds({"global_warning_trip_1", "narration"}, 0.05);
  r.rig.use_recording_entities(false);
  r.load(MapBuilder().agent("Sound", "narrator", 0, 0).player(START_X, START_Y), "vh2_1");
  Player& p = r.player();
  std::vector<bool> warned;
  for (int i = 0; i < 3; ++i) {
    r.rig.bank->stop_all();
    r.rig.post(VGE_ACTION_Trip);
    warned.push_back(p.voice_over_sound() && p.voice_over_sound()->playing());
    r.rig.run(2.1);
  }
  EXPECT_EQ(warned, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(p.level_trip_times(), 3);
  EXPECT_EQ(r.progress.trip_times(), 3);

  // A new load starts the count again; a prioritised line playing keeps the warning back.
  PlayerRig again;
  again.add_sounds({"global_warning_trip_1", "narration"}, 2.0);
  again.rig.use_recording_entities(false);
  again.load(MapBuilder().agent("Sound", "narrator", 0, 0, {{"active", "YES"}}).player(START_X, START_Y), "vh2_1");
  test::RecordingAgent* narrator = again.rig.agent(0);
  narrator->sound = again.rig.bank->sound("narration");
  narrator->priority = 1;
  narrator->sound->play();
  again.rig.post(VGE_ACTION_Trip);
  EXPECT_FALSE(again.player().voice_over_sound());
  EXPECT_FALSE(again.started("global_warning_trip_1"));
}

TEST(PlayerTempo, ABpmConstraintSetsTheTripTempoOnceAndLowersTheRunningThreshold) {
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y));
  Player& p = r.player();
  EXPECT_EQ(p.trip_bpm(), 280.0f);  // the room's
  r.rig.post(VGE_MESSAGE_ApplyBpmConstraint, Params{{"value", std::string("120")}});
  EXPECT_EQ(p.trip_bpm(), 120.0f);
  EXPECT_EQ(p.bpm_constraint(), 120.0f);
  // A later constraint is refused as a trip tempo but still replaces the constraint.
  r.rig.post(VGE_MESSAGE_ApplyBpmConstraint, Params{{"value", std::string("0")}});
  EXPECT_EQ(p.trip_bpm(), 120.0f);
  EXPECT_EQ(p.bpm_constraint(), 0.0f);
  r.rig.post(VGE_MESSAGE_ApplyBpmConstraint, Params{{"value", std::string("100")}});
  EXPECT_EQ(p.trip_bpm(), 100.0f);
  // While constrained, the floors do not change the trip tempo.
  p.set_trip_bpm(350);
  EXPECT_EQ(p.trip_bpm(), 100.0f);
  // Steps 0.7 s apart read 128.6: a walking pace, but above the lowered running
  // threshold of 200 - 100, so the footsteps run; and the fourth step trips.
  r.walk(3, 0.7);
  EXPECT_NEAR(p.walk_bpm(), 60.0 / (1.4 / 3), 0.01);
  EXPECT_EQ(p.speed(), "footrun");
  EXPECT_EQ(p.state(), Player::WALKING);
  r.rig.run(0.7);
  ASSERT_TRUE(r.foot("R"));
  EXPECT_EQ(p.state(), Player::TRIPPING);
}

TEST(PlayerStep, AProximityRadiusAlertsTheEnemiesOnEveryStep) {
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y));
  r.rig.post(VGE_MESSAGE_ApplyProximityRadiusToPlayer, Params{{"value", std::string("50")}});
  r.rig.clear_heard();
  r.walk(2, 0.5);
  const auto alerts = r.rig.heard(VGE_MESSAGE_AlertAllEnemies);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(*alerts[0].params.find_text("to"), "position");
  EXPECT_EQ(*alerts[0].params.find_text("radius"), "50.000000");
}

// --- turning ---------------------------------------------------------------------------------

struct TurnCase {
  const char* what;
  std::vector<double> turns;        // degrees, positive to the left
  std::vector<std::size_t> reports;  // rotation reports heard after each turn
};

class Turning : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turning, TheFacingIsReportedOnlyOnceItMovesMoreThanFiveDegrees) {
  const TurnCase& c = GetParam();
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y));
  r.rig.clear_heard();
  std::vector<std::size_t> reports;
  double expected = 0;
  for (double degrees : c.turns) {
    ASSERT_TRUE(r.turn_degrees(degrees));
    expected += degrees;
    reports.push_back(r.rig.count(VGE_MESSAGE_PlayerDidRotateToFixedAngle));
  }
  EXPECT_EQ(reports, c.reports) << c.what;
  // The facing itself follows every turn, reported or not (kept in 0..360).
  const double wrapped = std::fmod(expected + 360.0, 360.0);
  EXPECT_NEAR(r.player().bearing_degrees(), wrapped, 1e-4) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Player, Turning,
    ::testing::Values(TurnCase{"first turn always reports", {1}, {1}},
                      TurnCase{"two 3-degree turns report on the second", {1, 3, 3}, {1, 1, 2}},
                      TurnCase{"small turns back and forth never report", {10, 2, -2, 2, -2}, {1, 1, 1, 1, 1}},
                      TurnCase{"a 6-degree turn reports at once", {10, 6, -6}, {1, 2, 3}},
                      TurnCase{"right turns count too", {30, -4, -4}, {1, 1, 2}}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(PlayerTurning, AStartAngleTurnsThePlayerAtLoadAndReportsIt) {
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y, {{"startAngle", 90}}));
  EXPECT_NEAR(r.player().bearing_degrees(), 90, 1e-4);
  EXPECT_NEAR(r.player().orientation_vector().y, 1.0, 1e-6);
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidRotateToFixedAngle), 1u);
  r.turn_degrees(3);
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidRotateToFixedAngle), 1u);
}

// --- paths ------------------------------------------------------------------------------------

TEST(PlayerPath, FollowsAPathAtItsSpeedAndAnnouncesTheEndAsItTurnsToTheLastPoint) {
  PlayerRig r;
  // 20 pixels a second: 4 pixels every second tick of the player.
  r.load(MapBuilder()
             .path("lane", {{0, 20}, {20, 20}, {20, 60}})
             .player(-40, 20, {{"pathSpeed", 20}, {"OnPathEnd", "LaneDone"}}));
  Player& p = r.player();
  r.rig.clear_heard();
  r.rig.post(VGE_MESSAGE_MakePlayerFollowPathWithName, Params{{"name", std::string("lane")}});
  EXPECT_TRUE(p.has_path());

  r.rig.run(1.0);
  EXPECT_NEAR(p.position().x, -20, 1e-3);  // 20 pixels in a second
  r.rig.run(1.0);
  EXPECT_NEAR(p.position().x, 0, 1e-3);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_LaneDone"), 0u);
  r.rig.run(1.0);
  EXPECT_NEAR(p.position().x, 20, 1e-3);
  // Turning towards (20, 60), the last point, announces the end.
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_LaneDone"), 1u);
  r.rig.run(1.0);
  EXPECT_NEAR(p.position().y, 40, 1e-3);
  EXPECT_GE(r.rig.count(VGE_MESSAGE_PlayerMovedToPosition), 20u);

  // Stopped, the player stays, and a step goes nowhere until it turns.
  r.rig.post(VGE_MESSAGE_StopFollowingPath, Params{{"senderName", std::string("player")}});
  const Point stopped = p.position();
  r.rig.run(0.5);
  EXPECT_EQ(p.position(), stopped);
  ASSERT_TRUE(r.foot("L"));
  r.rig.run(0.5);
  EXPECT_EQ(p.position(), stopped);
  r.turn_degrees(1);
  ASSERT_TRUE(r.foot("R"));
  r.rig.run(0.5);
  EXPECT_GT(p.position().x, stopped.x + 4);
}

// A path of one point is walked once: its end is told as it is taken, and the
// player stops on the point rather than rock to and fro over it. A path the
// level does not have stops the walk along the old one.
TEST(PlayerPath, AOnePointPathEndsOnceAndAnUnknownPathStopsTheWalk) {
  PlayerRig r;
  r.load(MapBuilder()
             .path("spot", {{0, 20}})
             .path("lane", {{40, 20}, {80, 20}})
             .player(-40, 20, {{"pathSpeed", 20}, {"OnPathEnd", "SpotReached"}}));
  Player& p = r.player();
  r.rig.post(VGE_MESSAGE_MakePlayerFollowPathWithName, Params{{"name", std::string("spot")}});
  r.rig.run(4.0);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_SpotReached"), 1u);
  EXPECT_FALSE(p.has_path());
  EXPECT_NEAR(p.position().x, 0, 4.0 + 1e-3);  // at most one path move past it
  const Point rested = p.position();
  r.rig.run(1.0);
  EXPECT_EQ(p.position(), rested);

  for (const char* unknown : {"nowhere", ""}) {
    r.rig.post(VGE_MESSAGE_MakePlayerFollowPathWithName, Params{{"name", std::string("lane")}});
    r.rig.run(0.5);
    ASSERT_TRUE(p.has_path());
    r.rig.post(VGE_MESSAGE_MakePlayerFollowPathWithName, Params{{"name", std::string(unknown)}});
    EXPECT_FALSE(p.has_path()) << '"' << unknown << '"';
    const Point halted = p.position();
    r.rig.run(1.0);
    EXPECT_EQ(p.position(), halted) << '"' << unknown << '"';
  }
}

TEST(PlayerPath, AnotherSendersPathOrStopIsNotThePlayers) {
  PlayerRig r;
  r.load(MapBuilder().path("lane", {{0, 20}, {20, 20}}).player(-40, 20));
  r.rig.post(VGE_MESSAGE_FollowPathWithName, Params{{"name", std::string("lane")}, {"senderName", std::string("dog")}});
  EXPECT_FALSE(r.player().has_path());
  r.rig.post(VGE_MESSAGE_FollowPathWithName,
             Params{{"name", std::string("lane")}, {"senderName", std::string("player")}});
  EXPECT_TRUE(r.player().has_path());
  r.rig.post(VGE_MESSAGE_StopFollowingPath, Params{{"senderName", std::string("dog")}});
  EXPECT_TRUE(r.player().has_path());
  r.rig.post(VGE_MESSAGE_StopFollowingPath);
  EXPECT_FALSE(r.player().has_path());
}

// --- footsteps ----------------------------------------------------------------------------------

TEST(PlayerFootsteps, TheFloorUnderTheNextStepChoosesTheFootsteps) {
  PlayerRig r;
  r.add_sounds({"footwalk_grass_1", "footwalk_gravel_1", "footwalk_(null)_1"});
  // Grass for the room, gravel from 12 pixels ahead.
  r.load(MapBuilder(400, 300, {{"footstepsPrefix", "grass"}})
             .surface("path", START_X + 12, 0, 100, 60, {{"z", 1}, {"footstepsPrefix", "gravel"}, {"footstepsGain", 0.9}})
             .player(START_X, START_Y, {{"footstepsGain", 0.7}}));
  r.rig.run(0.2);
  std::vector<std::string> chosen;
  std::vector<double> gains;
  r.walk(4, 0.5, [&](int) {
    for (const auto& s : r.rig.bank->live_sounds())
      if (s->playing() && s->name().starts_with("footwalk_")) {
        chosen.push_back(s->name());
        gains.push_back(s->gain());
      }
    r.rig.bank->stop_all();
  });
  // Steps to +5 and +10 are on grass; +15 and +20 on the gravel floor.
  EXPECT_EQ(chosen, (std::vector<std::string>{"footwalk_grass_1", "footwalk_grass_1", "footwalk_gravel_1",
                                              "footwalk_gravel_1"}));
  // The room has no footsteps gain of its own, so the player's is used there.
  EXPECT_EQ(gains, (std::vector<double>{0.7, 0.7, 0.9, 0.9}));
  EXPECT_EQ(r.player().footsteps_prefix(), std::optional<std::string>("gravel"));
}

TEST(PlayerFootsteps, RunningFootstepsFallBackToWalkingOnesAndTheRoomWithoutPrefixIsNull) {
  PlayerRig r;
  r.add_sounds({"footwalk_(null)_1"});
  r.load(MapBuilder().player(START_X, START_Y));
  r.rig.run(0.2);
  int played = 0;
  r.walk(6, 0.35, [&](int) {
    if (r.started("footwalk_(null)_1")) ++played;
    r.rig.bank->stop_all();
  });
  EXPECT_EQ(r.player().speed(), "footrun");
  EXPECT_EQ(played, 6);
}

// --- the spoken line ------------------------------------------------------------------------------

TEST(PlayerLine, APrioritisedLineIsDroppedUnderALouderOneAndSilencesTheWarning) {
  PlayerRig r;
  r.add_sounds({"global_warning_trip_1", "5_SPEECH_hint_a", "hit_once"}, 2.0);
  r.load(MapBuilder().player(START_X, START_Y), "vh2_Intro");
  Player& p = r.player();
  r.rig.post(VGE_ACTION_Trip);
  ASSERT_TRUE(p.voice_over_sound());
  EXPECT_EQ(p.voice_over_sound()->name(), "global_warning_trip_1");
  EXPECT_EQ(p.voice_over_priority(), 1);

  r.rig.post(VGE_MESSAGE_PlaySound,
             Params{{"soundName", std::string("5_SPEECH_hint")}, {"soundPriority", std::string("2")}});
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_StartedSoundWithPriority), 1u);
  ASSERT_TRUE(p.voice_over_sound());
  EXPECT_EQ(p.voice_over_sound()->name(), "5_SPEECH_hint_a");
  EXPECT_TRUE(p.voice_over_sound()->playing());
  EXPECT_FALSE(p.voice_over_sound()->spatialized());
  EXPECT_FALSE(r.rig.bank->sound("global_warning_trip_1")->playing());

  // A loop key takes its flag from the sound's name: "hit..." does not loop.
  r.rig.post(VGE_MESSAGE_PlaySound, Params{{"soundName", std::string("hit")}, {"loop", std::string("YES")}});
  ASSERT_TRUE(p.voice_over_sound());
  EXPECT_EQ(p.voice_over_sound()->name(), "hit_once");
  EXPECT_FALSE(p.voice_over_sound()->looping());
}

TEST(PlayerState, TheStateReportCarriesEveryField) {
  PlayerRig r;
  r.load(MapBuilder().player(START_X, START_Y));
  const Params report = r.player().get_state_dictionary();
  EXPECT_EQ(std::get<Point>(report.get("position")), (Point{START_X, START_Y}));
  EXPECT_EQ(*report.find_text("speed"), "");
  EXPECT_EQ(*report.find_text("lastFoot"), "");
  EXPECT_EQ(std::get<double>(report.get("orientation")), 0.0);
  EXPECT_EQ(std::get<Point>(report.get("orientationVector")), (Point{1, 0}));
  EXPECT_EQ(std::get<std::int64_t>(report.get("state")), 0);
  EXPECT_EQ(*report.find_text("stateTextValue"), "Standing");
  EXPECT_FALSE(std::get<bool>(report.get("justStepped")));
}

TEST(PlayerState, PointTextsReadLikeTriggerPositions) {
  EXPECT_EQ(cg_point_from_string("{12, -3.5}"), (Point{12, -3.5}));
  EXPECT_EQ(cg_point_from_string(" { 1e2 ,0.10000000000000001 } "), (Point{100, 0.1}));
  EXPECT_EQ(cg_point_from_string("{12; 3}"), (Point{}));
  EXPECT_EQ(cg_point_from_string("12, 3"), (Point{}));
  EXPECT_EQ(cg_point_from_string("{a, 3}"), (Point{}));
}

TEST(PlayerRegistration, LevelsBuiltFromTheSharedFactoryGetThePlayer) {
  const EntityFactory saved = EntityFactory::shared();
  register_player(EntityFactory::shared());
  ASSERT_TRUE(EntityFactory::shared().player);
  test::LevelRig rig;
  rig.entities = EntityFactory::shared();
  Level& level = rig.load(MapBuilder().player(START_X, START_Y));
  ASSERT_NE(dynamic_cast<Player*>(level.player()), nullptr);
  EXPECT_EQ(level.player()->position(), (Point{START_X, START_Y}));
  EntityFactory::shared() = saved;
}

}  // namespace
}  // namespace vh2
