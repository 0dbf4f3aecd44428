// Followers on real levels: following, coming close and letting go, being sent
// away and coming back, the floors' follower clock, and their deaths, with
// their loops played by OpenAL Soft's null output.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound.h"
#include "entities/follower.h"
#include "save/game_tracker.h"
#include "tests/entities/agent_rig.h"
#include "world/level_additions.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;

// Like an ASSERT that can return a reference: an agent that is absent or not a Follower throws,
// and gtest fails the test.
Follower& follower(AgentRig& rig, const std::string& name = "penguin") {
  auto* found = dynamic_cast<Follower*>(rig.level().agent(name));
  if (!found) throw std::runtime_error("no follower " + name);
  return *found;
}

// The caller's values are written last and replace defaults with the same key. No shotSound or
// beatenSound is set here, so a death is silent unless a test names one.
Json penguin(Json more = Json::object()) {
  Json props = marks({"OnProximity", "OnStab", "OnShoot", "OnDeactivate"},
                     Json{{"active", true}, {"chaseSound", "waddle"}, {"proximitySound", "near"},
                          {"scaredSound", "scared"}});
  for (auto& [key, value] : more.items()) props[key] = value;
  return props;
}

void add_loops(AgentRig& rig) {
  for (const char* name : {"waddle", "near", "scared"}) rig.add_sound(name, 1.0);
}

double distance(const Follower& f, Point p) { return std::hypot(f.position().x - p.x, f.position().y - p.y); }

// Traces the two radii. The follower counts as close below 30 pixels, and its reach then widens to
// 60. At 55 it therefore stays close, at 65 it lets go, and its reach returns to 30. The gap keeps
// it from switching back and forth at one distance.
TEST(FollowerReach, ItComesCloseWidensItsReachAndLetsGoOnlyBeyondTheLargeRadius) {
  AgentRig rig;
  add_loops(rig);
  rig.load(MapBuilder().agent("Follower", "penguin", 100, 10, penguin()));
  rig.move_player(10, 10);
  rig.steps(1);
  Follower& p = follower(rig);
  EXPECT_EQ(p.kind, "follower");
  EXPECT_EQ(p.state, Follower::FOLLOWING);
  // It waddles towards the player at chase speed with its chase loop.
  ASSERT_TRUE(rig.run_until([&] { return rig.count(VGE_MESSAGE_FollowerIsClose) == 1; }, 10));
  EXPECT_LT(distance(p, {10, 10}), 30.0);
  // Together with the check above this puts the report within 2 pixels of the 30 pixel border: it
  // came on crossing it, not some time later.
  EXPECT_GT(distance(p, {10, 10}), 28.0);
  rig.run(0.05);
  EXPECT_EQ(p.state, Follower::CLOSE);
  EXPECT_EQ(rig.events_of("penguin", "OnProximity"), 1u);
  EXPECT_DOUBLE_EQ(p.collide_radius, 60.0);
  EXPECT_DOUBLE_EQ(p.speed, 0.0);
  ASSERT_TRUE(p.sound);
  EXPECT_EQ(p.sound->name(), "near");

  const Point at = p.position();
  rig.move_player(at.x - 55, at.y);  // within the large radius: still close
  rig.run(0.1);
  EXPECT_EQ(p.state, Follower::CLOSE);
  EXPECT_EQ(rig.count(VGE_MESSAGE_FollowerIsFar), 0u);
  rig.move_player(at.x - 65, at.y);
  // Read without running the rig: the follower has let go by the time move_player returns. Its
  // loop and collide radius are checked after a further 0.1 seconds.
  EXPECT_EQ(p.state, Follower::FOLLOWING);
  EXPECT_EQ(rig.count(VGE_MESSAGE_FollowerIsFar), 1u);
  rig.run(0.1);
  EXPECT_EQ(p.sound->name(), "waddle");
  EXPECT_DOUBLE_EQ(p.collide_radius, 30.0);
  // The hands never see it within reach.
  EXPECT_EQ(rig.count(VGE_MESSAGE_InCollideRangeValueChanged), 0u);
}

struct AwayCase {
  const char* label;
  // Empty leaves "duration" out of the message, so the follower falls back on its own ten seconds.
  std::optional<double> duration;
  double expected;  // seconds away
};

class FollowerSentAway : public ::testing::TestWithParam<AwayCase> {};

// It starts 20 pixels from the player, within the 30 pixel reach, because being sent away acts
// differently on a follower that is still on its way, as AFollowingFollowerOnlyTakesTheTime shows.
TEST_P(FollowerSentAway, ItRunsFromThePlayerForItsTimeAndComesBack) {
  const AwayCase& c = GetParam();
  AgentRig rig;
  add_loops(rig);
  rig.load(MapBuilder(800, 600).agent("Follower", "penguin", 30, 10, penguin()));
  rig.move_player(10, 10);
  rig.run(0.1);
  Follower& p = follower(rig);
  ASSERT_EQ(p.state, Follower::CLOSE);

  Params away{{"name", "penguin"}};
  if (c.duration) away.set("duration", *c.duration);
  rig.post(VGE_MESSAGE_SendAgentAwayFromPlayer, away);
  EXPECT_EQ(p.state, Follower::SENT_AWAY);
  const double sent = rig.now();
  rig.run(1.0);
  EXPECT_EQ(p.sound->name(), "scared");
  EXPECT_GT(distance(p, {10, 10}), 30.0);
  EXPECT_GT(p.position().x, 30.0);  // straight away from the player
  const std::size_t far_reports = rig.count(VGE_MESSAGE_FollowerIsFar);
  EXPECT_GE(far_reports, 10u);  // on every reach test while it is away
  ASSERT_TRUE(rig.run_until([&] { return p.state == Follower::FOLLOWING; }, c.expected + 1));
  // The time away runs from the message itself, and ends with a change to FOLLOWING, not straight
  // to CLOSE.
  EXPECT_NEAR(rig.now() - sent, c.expected, 0.06);
  // And back it comes.
  ASSERT_TRUE(rig.run_until([&] { return p.state == Follower::CLOSE; }, c.expected + 2));
  // One report from before it was sent away and one for its return.
  EXPECT_EQ(rig.count(VGE_MESSAGE_FollowerIsClose), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowerSentAway,
                         ::testing::Values(AwayCase{"ForTenSecondsByDefault", std::nullopt, 10.0},
                                           AwayCase{"ForTheGivenDuration", 2.0, 2.0}),
                         [](const ::testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.label); });

// At 140 pixels the follower is not close yet. The message then stores the duration but leaves it
// following. The second follower stands at the same spot, so only the name can tell the two apart.
TEST(FollowerSentAway, AFollowingFollowerOnlyTakesTheTime) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Follower", "penguin", 150, 10, penguin())
               .agent("Follower", "other", 150, 10, penguin()));
  rig.move_player(10, 10);
  rig.run(0.1);
  rig.post(VGE_MESSAGE_SendAgentAwayFromPlayer, Params{{"name", "penguin"}, {"duration", 4}});
  EXPECT_EQ(follower(rig).state, Follower::FOLLOWING);
  EXPECT_DOUBLE_EQ(follower(rig).move_away_time, 4.0);
  EXPECT_DOUBLE_EQ(follower(rig, "other").move_away_time, 0.0);  // not named
}

// The floor under the player counts while the follower is close and gives way
// after its follower time; sent away in time, it does not.
struct FloorCase {
  const char* label;
  // Seconds after the follower came close; empty means it is left where it is.
  std::optional<double> send_away_after;
  bool killed;
};

class FollowerFloor : public ::testing::TestWithParam<FloorCase> {};

// The floor's followerTime is 1 second, counted from the FollowerIsClose message. The checks fall
// at about 0.9 seconds, before it can kill, and at about 1.2, after it must have.
TEST_P(FollowerFloor, TheFloorKillsOnlyAfterItsTime) {
  const FloorCase& c = GetParam();
  AgentRig rig;
  add_loops(rig);
  rig.load(MapBuilder()
               .surface("den", -50, -50, 120, 120,
                        Json{{"z", 1}, {"OnKill", "Killed"}, {"followerTime", 1}, {"deathSound", "none"}})
               .agent("Follower", "penguin", 60, 10, penguin()));
  rig.move_player(10, 10);
  ASSERT_TRUE(rig.run_until([&] { return rig.count(VGE_MESSAGE_FollowerIsClose) == 1; }, 10));
  const double close_at = rig.now();
  if (c.send_away_after) {
    rig.run(*c.send_away_after);
    // Sent without a name, and the follower still obeys. Sent at 0.5 seconds for 5, it is still
    // away when the test ends at about 3.2, so no second count can begin.
    rig.post(VGE_MESSAGE_SendAgentAwayFromPlayer, Params{{"duration", 5}});
  }
  while (rig.now() - close_at < 0.9) rig.steps(1);
  // The surface's OnKill value "Killed" is heard on the bus as a message with the VGE_MESSAGE_
  // prefix.
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), 0u);
  rig.run(0.3);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), c.killed ? 1u : 0u);
  rig.run(2.0);
  // The count is still 1 two seconds later: the floor kills once, not again for every further
  // second.
  EXPECT_EQ(rig.count("VGE_MESSAGE_Killed"), c.killed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowerFloor,
                         ::testing::Values(FloorCase{"StaysClose", std::nullopt, true},
                                           FloorCase{"SentAwayInTime", 0.5, false}),
                         [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.label); });

// No sound is in the bank and none is named for the shot, so there is no sound end to wait for:
// the follower is gone one step later, with dead left false.
TEST(FollowerDeath, AShotWithoutASoundDeactivatesAtOnceAndIsNotDead) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Follower", "penguin", 25, 10, penguin()));
  GameTracker tracker(rig.bus);
  rig.level().tracker = &tracker;
  rig.move_player(10, 10);
  rig.run(0.1);
  Follower& p = follower(rig);
  ASSERT_EQ(p.state, Follower::CLOSE);
  // Drops what was heard on the way in, such as its OnProximity, so the exact event list below
  // holds just the death.
  rig.clear_heard();
  p.was_shot();
  rig.steps(1);
  EXPECT_FALSE(p.dead);
  EXPECT_FALSE(p.active);
  EXPECT_EQ(rig.events("penguin"), (std::vector<std::string>{"OnShoot", "OnDeactivate"}));
  EXPECT_EQ(rig.count(VGE_MESSAGE_FollowerDidDie), 1u);
  EXPECT_GE(rig.count(VGE_MESSAGE_FollowerIsFar), 1u);  // the floors stop counting
  EXPECT_EQ(tracker.nb_penguins_killed, 1);
  EXPECT_EQ(tracker.nb_enemies_killed, 2);
}

// beatenSound would lead to penguin_death_1, and both sounds are in the bank. The test can
// therefore tell which one the knife really starts.
TEST(FollowerDeath, AStabbedPenguinDiesWithTheKnifesOwnDeathSound) {
  AgentRig rig;
  rig.add_sound("penguin_death_1", 0.3);
  rig.add_sound(std::string(level_additions::PENGUIN_STAB_DEATH), 0.4);
  rig.load(MapBuilder().agent("Follower", "penguin", 25, 10, penguin(Json{{"beatenSound", "penguin_death_"}})));
  GameTracker tracker(rig.bus);
  rig.level().tracker = &tracker;
  rig.move_player(10, 10);
  // The penguin is 15 pixels to the east; facing it puts it in beating range, which the knife
  // needs.
  rig.face(1, 0);
  rig.run(0.1);
  Follower& p = follower(rig);
  ASSERT_TRUE(p.is_in_beating_range);
  rig.post(VGE_MESSAGE_PlayerDidBeat);
  EXPECT_TRUE(p.dead);
  EXPECT_TRUE(p.active);  // until its death sound ends
  EXPECT_EQ(rig.events_of("penguin", "OnStab"), 1u);
  EXPECT_TRUE(rig.bank->sound(std::string(level_additions::PENGUIN_STAB_DEATH))->playing());
  EXPECT_FALSE(rig.bank->sound("penguin_death_1")->playing());
  rig.post(VGE_MESSAGE_PlayerDidBeat);  // dead: no second kill
  EXPECT_EQ(tracker.nb_penguins_killed, 1);
  ASSERT_TRUE(rig.run_until([&] { return !p.active; }, 5));
  EXPECT_EQ(rig.events("penguin").back(), "OnDeactivate");

  // The reset undoes the death completely: the dead flag is cleared, it follows again, and it is
  // back at its starting x.
  rig.post(VGE_MESSAGE_ResetAgentWithName, Params{{"name", "penguin"}});
  EXPECT_FALSE(p.dead);
  EXPECT_EQ(p.state, Follower::FOLLOWING);
  EXPECT_DOUBLE_EQ(p.position().x, 25.0);
}

// Two followers with an intro: one whose sound is in the bank, and one whose sound is not.
TEST(FollowerIntro, ItWaitsForItsIntroBeforeFollowing) {
  AgentRig rig;
  add_loops(rig);
  rig.add_sound("hello", 0.4);
  rig.load(MapBuilder().agent("Follower", "penguin", 150, 10, penguin(Json{{"introSound", "hello"}}))
               .agent("Follower", "mute", 150, 40, penguin(Json{{"introSound", "not_in_bank"}})));
  rig.move_player(10, 10);
  rig.run(0.1);
  Follower& p = follower(rig);
  EXPECT_EQ(p.state, Follower::WAITING_FOR_INTRO);
  const Point start = p.position();
  ASSERT_TRUE(rig.run_until([&] { return p.state == Follower::FOLLOWING; }, 3));
  // run_until stops as soon as the state changes, so an exact match shows it had not moved at all
  // before the intro ended.
  EXPECT_DOUBLE_EQ(p.position().x, start.x);  // it stood through its intro
  rig.run(0.5);
  EXPECT_LT(p.position().x, start.x);
  // Its intro can't play, so no end of it arrives, and it is still waiting while the other one
  // already walks.
  EXPECT_EQ(follower(rig, "mute").state, Follower::WAITING_FOR_INTRO);
}

}  // namespace
}  // namespace vh2
