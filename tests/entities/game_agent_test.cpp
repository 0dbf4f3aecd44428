// The game agent on real levels: activation, reach, the facing cones, beats,
// hands, shakes, the phone and the messages every agent answers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "audio/sound.h"
#include "input/phone.h"
#include "tests/entities/agent_rig.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;

// A player with hands: the reload gate and the beat's touch flag, recorded.
class HandsPlayer : public test::RecordingPlayer {
 public:
  using RecordingPlayer::RecordingPlayer;
  // These overrides hand the code under test plain fields, so a test sets the clock by writing
  // timer and reads afterwards what was done to it. The timer does not advance by itself here; it
  // changes when a test assigns it or when restart_hands_reload_timer() sets it to 0.
  float hands_reload_timer() const override { return timer; }
  float hands_reload_time() const override { return reload_time; }
  void restart_hands_reload_timer() override {
    timer = 0.0f;
    ++restarts;
  }
  void set_shot_touched_a_target(bool value) override { touched = value; }

  // The defaults leave the gate open: 1.0 is above the reload time of 0.5, and the gate wants
  // strictly more, so a test that does not care about reloading need not touch either field.
  float timer = 1.0f;
  float reload_time = 0.5f;
  // Counts restarts separately from the timer, since a timer at 0 alone cannot tell one restart
  // from several.
  int restarts = 0;
  bool touched = false;
};

// Swaps the rig's player factory, so it has to run before load() builds the level. Tests that cast
// level().player() to HandsPlayer* depend on it: without this call the static_cast would name a
// type the object does not have.
void use_hands_player(AgentRig& rig) {
  rig.entities.player = [](MessageBus& b, Level&, SoundBank&, GameProgress*, Rng& r) {
    return std::make_unique<HandsPlayer>(b, r);
  };
}

// Collects the "active" values reported for one agent, in the order they were heard. The name is
// dereferenced and the value read as a bool without a check, so a message of this kind lacking
// either would break the test rather than be skipped.
std::vector<bool> activity_of(const AgentRig& rig, const std::string& name) {
  std::vector<bool> out;
  for (const test::Heard& h : rig.heard(VGE_MESSAGE_AgentActivityChanged))
    if (*h.params.find_text("name") == name) out.push_back(std::get<bool>(h.params.get("active")));
  return out;
}

// Same idea as activity_of(), but these messages carry the agent under "senderName" and the flag
// under "value". The list holds changes as they were reported, not the agent's present
// in_collide_range, and the two can differ after a deactivation.
std::vector<bool> reach_reports(const AgentRig& rig, const std::string& name) {
  std::vector<bool> out;
  for (const test::Heard& h : rig.heard(VGE_MESSAGE_InCollideRangeValueChanged))
    if (*h.params.find_text("senderName") == name) out.push_back(std::get<bool>(h.params.get("value")));
  return out;
}

// --- activation ------------------------------------------------------------------

TEST(GameAgentActivation, TheCounterCountsDownAndADelayedStatementWaitsOnTheAgentsClock) {
  // The counter starts at 2, so the first request takes it to 1 and leaves the agent off, and the
  // second takes it to 0 and switches it on. A collide radius of 0 keeps the player's reach out of
  // the picture, because the distance must be strictly smaller than the radius.
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "door", 50, 40,
                              Json{{"activationCounter", 2},
                                   {"collideRadius", 0},
                                   {"OnActivate", "Vibrate:event=OnActivate;count=1;afterDelay=0.5"}}));
  GameAgent& door = rig.agent("door");
  EXPECT_EQ(door.kind, "agent");

  rig.activate("door");
  EXPECT_EQ(door.activation_counter, 1);
  EXPECT_FALSE(door.active);

  rig.activate("door");
  EXPECT_TRUE(door.active);
  ASSERT_EQ(door.delayed().size(), 1u);
  // The start tick is taken after the activation queued the statement, so the difference is the
  // length of the delay alone. The loop's limit of 40 ticks ends the test with a failed comparison
  // instead of hanging if the event never comes.
  const int from = rig.ticks();
  while (rig.events("door").empty() && rig.ticks() - from < 40) rig.steps(1);
  // 0.5 counted down by 0.05 in single precision goes below 0 on the 10th tick.
  EXPECT_EQ(rig.ticks() - from, 10);
  EXPECT_EQ(rig.events("door"), std::vector<std::string>{"OnActivate"});

  // At 0 or below, one request activates again at once; count=1 is used up.
  rig.deactivate("door");
  EXPECT_FALSE(door.active);
  rig.activate("door");
  EXPECT_TRUE(door.active);
  // The request is still counted after the threshold has been passed: 2, 1, 0, then -1. Code that
  // tests the counter for equality with 0 would refuse this reactivation.
  EXPECT_EQ(door.activation_counter, -1);
  // A full second is twice the statement's delay, so a second OnActivate would have had time to
  // appear.
  rig.run(1.0);
  EXPECT_EQ(rig.events("door").size(), 1u);
  // Load (inactive, twice), activation, the deactivation's two reports, reactivation.
  EXPECT_EQ(activity_of(rig, "door"), (std::vector<bool>{false, true, false, false, true}));
}

TEST(GameAgentActivation, SettingAnActiveAgentActiveReportsButDoesNotActivateTwice) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "lamp", 50, 40, marks({"OnActivate"}, Json{{"active", true}})));
  GameAgent& lamp = rig.agent("lamp");
  EXPECT_TRUE(lamp.active);
  rig.steps(1);
  ASSERT_EQ(rig.events("lamp"), std::vector<std::string>{"OnActivate"});
  // Loading and the first activation have already produced reports, so the test compares against
  // this count instead of a fixed number.
  const std::size_t reports = activity_of(rig, "lamp").size();
  lamp.set_active(true);
  rig.steps(1);
  // set_active(true) on an active agent still sends one more report, while OnActivate stays at one
  // event. Listeners must therefore accept repeated reports of the same value.
  EXPECT_EQ(activity_of(rig, "lamp").size(), reports + 1);
  EXPECT_EQ(rig.events("lamp").size(), 1u);
}

TEST(GameAgentActivation, DeactivationByTypeAndWithCleanDelays) {
  AgentRig rig;
  rig.load(MapBuilder()
               .agent("Fireworks", "a", 50, 40,
                      Json{{"active", true}, {"OnActivate", "Vibrate:event=late;afterDelay=2"}})
               .agent("Fireworks", "b", 60, 40, Json{{"active", true}}));
  rig.steps(1);
  GameAgent& a = rig.agent("a");
  GameAgent& b = rig.agent("b");
  ASSERT_EQ(a.delayed().size(), 1u);

  // The type narrows the wildcard: "*" takes in both agents by name, but neither is of type "200",
  // so both stay on. The next post drops the type and reaches them both.
  rig.post(VGE_MESSAGE_DeactivateAgentWithName, Params{{"name", "*"}, {"type", "200"}});
  EXPECT_TRUE(a.active);
  EXPECT_TRUE(b.active);

  rig.post(VGE_MESSAGE_DeactivateAgentWithName, Params{{"name", "*"}});
  EXPECT_FALSE(a.active);
  EXPECT_FALSE(b.active);
  // Without clean the delay goes on counting.
  EXPECT_EQ(a.delayed().size(), 1u);

  rig.activate("a");
  rig.deactivate("a", Params{{"clean", "YES"}});
  EXPECT_TRUE(a.delayed().empty());
  // Three seconds outlast the 2-second delay, so a statement that had survived the clean
  // deactivation would have fired by now.
  rig.run(3.0);
  EXPECT_TRUE(rig.events("a").empty());
}

TEST(GameAgentActivation, ResetPutsTheAgentBackWhereItStarted) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "crate", 50, 40, Json{{"active", true}}));
  rig.steps(1);
  GameAgent& crate = rig.agent("crate");
  // The coordinates travel as text here and must be converted, sign and fraction included. The
  // move changes position() and leaves initial_position alone, which is what the reset later
  // returns to.
  rig.post(VGE_MESSAGE_MoveAgentToPosition, Params{{"name", "crate"}, {"x", "-20"}, {"y", "7.5"}});
  EXPECT_EQ(crate.position(), (Point{-20, 7.5}));
  EXPECT_EQ(crate.initial_position, (Point{50, 40}));
  // State and dead are set by hand so that the reset has something to undo. The reset also
  // switches off an agent that was loaded active; it goes back to inactive, not to the "active"
  // value in the map.
  crate.state = 1;
  crate.dead = true;
  rig.post(VGE_MESSAGE_ResetAgentWithName, Params{{"name", "crate"}});
  EXPECT_EQ(crate.position(), (Point{50, 40}));
  EXPECT_FALSE(crate.active);
  EXPECT_EQ(crate.state, 0);
  EXPECT_FALSE(crate.dead);
}

// --- the player's reach -------------------------------------------------------------------

TEST(GameAgentReach, AnAgentActivatedWithThePlayerInReachCollidesBeforeItActivates) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "zone", 50, 40, marks({"OnCollide", "OnActivate"}, Json{{"collideRadius", 20}})));
  // The player stands 5 right and 2 up from the agent, about 5.4 away and well within the radius
  // of 20. The distance is judged only when the activation comes, and it must be judged before
  // OnActivate fires, or the order of the two events would turn round.
  rig.move_player(55, 42);
  EXPECT_TRUE(rig.events("zone").empty());  // inactive: the position is only stored
  rig.activate("zone");
  EXPECT_EQ(rig.events("zone"), (std::vector<std::string>{"OnCollide", "OnActivate"}));
  EXPECT_EQ(reach_reports(rig, "zone"), std::vector<bool>{true});
}

TEST(GameAgentReach, TheRadiusIsExclusiveAndDeactivationLeavesTheReachFlagSet) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "zone", 50, 40, marks({"OnCollide"}, Json{{"collideRadius", 20}, {"active", true}})));
  rig.steps(1);
  // 70 - 50 is exactly 20, which does not count as inside; 69.999 gives 19.999, which does.
  rig.move_player(70, 40);  // exactly the radius away: outside
  EXPECT_TRUE(rig.events("zone").empty());
  rig.move_player(69.999, 40);
  EXPECT_EQ(rig.events("zone").size(), 1u);
  EXPECT_EQ(reach_reports(rig, "zone"), std::vector<bool>{true});

  // Deactivation tells listeners that the reach is lost, yet the agent's own flag stays true.
  // Collisions fire when that flag goes from false to true, so the stale flag is what holds back a
  // second OnCollide after the reactivation below.
  rig.deactivate("zone");
  EXPECT_EQ(reach_reports(rig, "zone"), (std::vector<bool>{true, false}));
  EXPECT_TRUE(rig.agent("zone").in_collide_range);

  // Back on with the player still there: no second collision until the
  // player has left and come back.
  rig.activate("zone");
  rig.move_player(60, 40);
  EXPECT_EQ(rig.events("zone").size(), 1u);
  EXPECT_EQ(reach_reports(rig, "zone").size(), 2u);
  // Leaving at distance 50 clears the flag and gives the second false report; coming back to
  // distance 10 sets it again and gives the last true one.
  rig.move_player(100, 40);
  rig.move_player(60, 40);
  EXPECT_EQ(rig.events("zone").size(), 2u);
  EXPECT_EQ(reach_reports(rig, "zone"), (std::vector<bool>{true, false, false, true}));
}

// Level coordinates put the axes through the middle of every room: a player on
// either axis, or at the origin, is somewhere like anywhere else. Only a player
// that has reported no position yet is nowhere.
struct AxisReachCase {
  // Also becomes the test's name suffix, so it must be unique within the suite and made of
  // letters, digits and underscores.
  const char* what;
  Point agent;
  std::vector<Point> moves;  // the player's reports, in order
  // Expected OnCollide events. A count above 0 is also taken to mean that the agent ends with
  // in_collide_range set, so a case whose last move leaves the reach would not fit this struct.
  std::size_t collisions;
};

class AxisReach : public ::testing::TestWithParam<AxisReachCase> {};

// The positions are reported with the step argument false, so the cases depend on where the player
// is and not on walking. The steps after the moves give a late or repeated collision the chance to
// show up before the count is read.
TEST_P(AxisReach, APlayerOnAnAxisIsWithinReachLikeAnywhereElse) {
  const AxisReachCase& c = GetParam();
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "zone", c.agent.x, c.agent.y,
                              marks({"OnCollide"}, Json{{"active", true}, {"collideRadius", 10}})));
  rig.steps(1);
  for (const Point& p : c.moves) rig.move_player(p.x, p.y, false);
  rig.steps(1);
  EXPECT_EQ(rig.events_of("zone", "OnCollide"), c.collisions) << c.what;
  EXPECT_EQ(rig.agent("zone").in_collide_range, c.collisions > 0) << c.what;
}

// With a radius of 10, the first two cases are 5 away, and the origin is 5 from (3, 4). Along the
// x axis the distances are 30, 20, 10 and 5: the third is exactly the radius and stays outside, so
// the one collision belongs to the last move. In the final case (3, 4) would be within reach of
// (0, 0), so a default position taken for a report would show as a collision.
INSTANTIATE_TEST_SUITE_P(
    GameAgentReach, AxisReach,
    ::testing::Values(AxisReachCase{"on_the_y_axis", {0, 50}, {{0, 45}}, 1},
                      AxisReachCase{"on_the_x_axis", {50, 0}, {{45, 0}}, 1},
                      AxisReachCase{"at_the_origin", {3, 4}, {{0, 0}}, 1},
                      AxisReachCase{"walking_along_the_x_axis", {50, 0}, {{20, 0}, {30, 0}, {40, 0}, {45, 0}}, 1},
                      // Activated before any report: (0, 0) is no place the player stands on.
                      AxisReachCase{"no_report_yet", {3, 4}, {}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// The map sets no collide radius, so this runs on the agent's default. The first report enters the
// reach without being a step and gives OnCollide alone. The second stays inside and is a step, so
// it gives OnStep and no second OnCollide.
TEST(GameAgentReach, OnStepFollowsTheStep) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "zone", 0, 50, marks({"OnCollide", "OnStep"}, Json{{"active", true}})));
  rig.steps(1);
  rig.move_player(0, 45, false);
  EXPECT_EQ(rig.events("zone"), (std::vector<std::string>{"OnCollide"}));
  rig.move_player(1, 45, true);
  EXPECT_EQ(rig.events("zone"), (std::vector<std::string>{"OnCollide", "OnStep"}));
}

// --- deferred and timed calls that outlive their reason -------------------------------------

// An activation asked for and a deactivation after it, in one drain of the bus:
// the deferred activation finds the agent switched off and stays away.
struct LateDeactivationCase {
  const char* what;
  // The map type the agent is built from. Both kinds must pass the same checks, since a sound
  // agent brings its own activation behaviour on top of the plain agent's.
  const char* type;
};

class LateDeactivation : public ::testing::TestWithParam<LateDeactivationCase> {};

TEST_P(LateDeactivation, ADeferredActivationDoesNotReviveAnAgentDeactivatedAfterIt) {
  const LateDeactivationCase& c = GetParam();
  AgentRig rig;
  rig.add_sound("line_a", 1.0);
  rig.load(MapBuilder().agent(c.type, "door", 50, 40,
                              marks({"OnActivate", "OnDeactivate"}, Json{{"collideRadius", 0}, {"soundList", "line_a"}})));
  rig.steps(1);
  // Drops the reports made while loading, so the activity list checked below starts with the
  // activation.
  rig.clear_heard();
  // These go to the bus directly so that both are waiting before either is handled. Posting them
  // through the rig, as the other tests do, would let the first take effect before the second was
  // sent.
  rig.bus.post(VGE_MESSAGE_ActivateAgentWithName, Params{{"name", "door"}});
  rig.bus.post(VGE_MESSAGE_DeactivateAgentWithName, Params{{"name", "door"}});
  rig.run(0.3);
  GameAgent& door = rig.agent("door");
  EXPECT_FALSE(door.active) << c.what;
  EXPECT_EQ(rig.events("door"), std::vector<std::string>{"OnDeactivate"}) << c.what;
  EXPECT_FALSE(rig.bank->sound("line_a")->playing()) << c.what;
  // The leading true shows that the activation itself was carried out and reported; what stayed
  // away is the deferred part, OnActivate and the sound. The two false reports are the usual pair
  // of a deactivation.
  EXPECT_EQ(activity_of(rig, "door"), (std::vector<bool>{true, false, false})) << c.what;

  // Asked again, it comes.
  rig.activate("door");
  rig.run(0.1);
  EXPECT_TRUE(door.active) << c.what;
  EXPECT_EQ(rig.events_of("door", "OnActivate"), 1u) << c.what;
  rig.bank->stop_all();
}

INSTANTIATE_TEST_SUITE_P(GameAgentActivation, LateDeactivation,
                         ::testing::Values(LateDeactivationCase{"plain_agent", "Fireworks"},
                                           LateDeactivationCase{"sound_agent", "Sound"}),
                         [](const auto& info) { return std::string(info.param.what); });

// --- the facing cones ---------------------------------------------------------------------

TEST(GameAgentCones, TheBeatingConeAtItsSinglePrecisionBoundary) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "target", 50, 40, marks({"OnEnteringShootRange"}, Json{{"active", true}})));
  rig.steps(1);
  GameAgent& target = rig.agent("target");
  const Point player{10, 10};
  rig.move_player(player.x, player.y, false);

  // The table gives angles in degrees, and std::cos and std::sin take radians.
  const double deg = std::numbers::pi / 180.0;
  // The limit is compared in single precision. The literal 0.92 rounds to 0.92f and fails a strict
  // comparison; the next float up is the smallest value that passes, and it survives widening to
  // double unchanged.
  const double above_092 = std::nextafter(0.92f, 1.0f);
  // The cone test is a dot product of the facing, used at the length given, with the direction to
  // the agent. Straight ahead, a facing of (0.92, 0) therefore gives 0.92 itself. With a facing of
  // length 1, cos 22.5° is about 0.924 and inside, while cos 23.5° is about 0.917 and outside. The
  // beat radius of 30 and the shoot range of 450 are both exclusive.
  const struct {
    const char* what;
    double facing_x, facing_y;  // the player's facing
    double angle, distance;     // where the agent stands from the player
    bool shooting, beating;
  } cases[] = {
      {"0.92 rounds to the limit itself: outside", 0.92, 0, 0, 20, false, false},
      {"one float above the limit: inside", above_092, 0, 0, 20, true, true},
      {"straight ahead, close", 1, 0, 0, 20, true, true},
      {"22.5 degrees off: inside", 1, 0, 22.5, 20, true, true},
      {"23.5 degrees off: outside", 1, 0, 23.5, 20, false, false},
      {"-22.5 degrees off: inside", 1, 0, -22.5, 20, true, true},
      {"at the beat radius: shooting only", 1, 0, 0, 30, true, false},
      {"just inside the beat radius", 1, 0, 0, 29.999, true, true},
      {"at the shoot range: outside", 1, 0, 0, 450, false, false},
      {"just inside the shoot range", 1, 0, 0, 449.99, true, false},
      {"behind the player", -1, 0, 0, 20, false, false},
      {"on the player: nothing without a close reach", 1, 0, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    // The facing is set while the agent still stands where the previous row left it. The flags are
    // read after the move, so moving the agent has to refresh them just as a turn of the player
    // does.
    rig.face(c.facing_x, c.facing_y);
    rig.post(VGE_MESSAGE_MoveAgentToPosition,
             Params{{"name", "target"},
                    {"x", player.x + c.distance * std::cos(c.angle * deg)},
                    {"y", player.y + c.distance * std::sin(c.angle * deg)}});
    EXPECT_EQ(target.is_in_shooting_range, c.shooting) << c.what;
    EXPECT_EQ(target.is_in_beating_range, c.beating) << c.what;
  }

  // The close reach works whichever way the player faces, even on top of it.
  target.close_reach = 5.0;
  rig.face(-1, 0);
  rig.post(VGE_MESSAGE_MoveAgentToPosition, Params{{"name", "target"}, {"x", player.x}, {"y", player.y}});
  EXPECT_FALSE(target.is_in_shooting_range);
  EXPECT_TRUE(target.is_in_beating_range);
}

TEST(GameAgentCones, EnteringAndLeavingTheShootingConeIsReportedWhileActive) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "target", 50, 10, marks({"OnEnteringShootRange"}, Json{{"active", true}})));
  rig.steps(1);
  // The agent is 40 away, inside the shoot range but beyond the beat radius of 30, so the turns
  // below move it through the shooting cone alone.
  rig.move_player(10, 10, false);
  rig.face(1, 0);
  EXPECT_EQ(rig.events("target"), std::vector<std::string>{"OnEnteringShootRange"});
  ASSERT_EQ(rig.count(VGE_MESSAGE_AgentEnteredOrExitedShootRange), 1u);
  // The message carries the agent itself, held as a TriggerHost*. The agent's address is converted
  // to that base before comparing, because std::get asks for exactly the type stored.
  const Param agent = rig.heard(VGE_MESSAGE_AgentEnteredOrExitedShootRange)[0].params.get("agent");
  EXPECT_EQ(std::get<TriggerHost*>(agent), static_cast<TriggerHost*>(&rig.agent("target")));
  // Facing (0, 1) is at right angles to the agent, giving a dot product of 0. Leaving is reported
  // by the same message as entering, so the count grows by one at each crossing.
  rig.face(0, 1);
  EXPECT_EQ(rig.count(VGE_MESSAGE_AgentEnteredOrExitedShootRange), 2u);
  rig.face(1, 0);
  EXPECT_EQ(rig.count(VGE_MESSAGE_AgentEnteredOrExitedShootRange), 3u);
  // Deactivation inside the cone clears the flag silently.
  rig.deactivate("target");
  EXPECT_FALSE(rig.agent("target").is_in_shooting_range);
  EXPECT_EQ(rig.count(VGE_MESSAGE_AgentEnteredOrExitedShootRange), 3u);
}

TEST(GameAgentCones, ABeatReachesTheAgentInItsConeAndMissesTheOthers) {
  AgentRig rig;
  use_hands_player(rig);
  // Only monsters carry OnBeatMissed; here they are plain agents.
  rig.entities.agents[std::string(ENEMY_CLASS)] = rig.entities.agents.at(std::string(GAME_AGENT_CLASS));
  // All three agents share the same events, so the differences below come from where they stand.
  // From the player at (10, 10) facing +x, each is 20 away, with dot products of 1, 0 and -1.
  const auto props = marks({"OnShootMissed", "OnBeatMissed", "OnShoot"}, Json{{"active", true}});
  rig.load(MapBuilder()
               .agent("Monster", "ahead", 30, 10, props)
               .agent("Monster", "aside", 10, 30, props)
               .agent("Monster", "behind", -10, 10, props)
               .player(10, 10));
  GameProgress progress(rig.dir.path() / "progress.json");
  // The level keeps a plain pointer to an object owned by this test, so progress must stay alive
  // for as long as messages that count kills are handled.
  rig.level().progress = &progress;
  const auto kills = [&] { return progress.total_kills(); };
  rig.steps(1);
  rig.move_player(10, 10, false);
  rig.face(1, 0);
  rig.post(VGE_MESSAGE_PlayerDidBeat);
  // One beat counts one kill, from the agent in the cone. That agent fires none of the three
  // marked events, while each agent that was missed fires both OnShootMissed and OnBeatMissed, in
  // that order.
  EXPECT_EQ(kills(), 1);
  EXPECT_TRUE(static_cast<HandsPlayer*>(rig.level().player())->touched);
  EXPECT_TRUE(rig.events("ahead").empty());
  EXPECT_EQ(rig.events("aside"), (std::vector<std::string>{"OnShootMissed", "OnBeatMissed"}));
  EXPECT_EQ(rig.events("behind"), (std::vector<std::string>{"OnShootMissed", "OnBeatMissed"}));

  // A shot counts a kill and fires OnShoot.
  rig.agent("ahead").was_shot();
  rig.steps(1);
  EXPECT_EQ(kills(), 2);
  EXPECT_EQ(rig.events("ahead"), std::vector<std::string>{"OnShoot"});
}

// --- hands, clap, shake, headphones, phone ----------------------------------------------------

TEST(GameAgentHands, EveryAgentInReachSeesTheSameReloadTimerBeforeItRestarts) {
  AgentRig rig;
  use_hands_player(rig);
  const auto props = marks({"OnLeftHand", "OnRightHand", "OnClap"}, Json{{"active", true}, {"collideRadius", 20}});
  rig.load(MapBuilder().agent("Fireworks", "a", 20, 10, props).agent("Fireworks", "b", 25, 10, props).player(10, 10));
  rig.steps(1);
  auto* player = static_cast<HandsPlayer*>(rig.level().player());
  // At (15, 10) the player is 5 from one agent and 10 from the other, both inside the radius of
  // 20, so a hand should reach both.
  rig.move_player(15, 10, false);

  player->timer = 0.5f;  // not above the reload time: held back
  rig.post(VGE_ACTION_Hand, Params{{"Hand", "L"}});
  EXPECT_TRUE(rig.events("a").empty());

  player->timer = 0.6f;
  // Both agents must see the timer at 0.6. If the first to answer restarted it at once, the second
  // would read 0, take the hands for still reloading and stay silent. The restart therefore has to
  // wait until all have been asked.
  rig.post(VGE_ACTION_Hand, Params{{"Hand", "R"}});
  EXPECT_EQ(rig.events("a"), std::vector<std::string>{"OnRightHand"});
  EXPECT_EQ(rig.events("b"), std::vector<std::string>{"OnRightHand"});
  EXPECT_EQ(player->timer, 0.0f);

  // The timer still stands at 0 from the restart, so this also shows that a clap does not wait for
  // the reload gate.
  rig.post(VGE_ACTION_HandsClapped);
  EXPECT_EQ(rig.events("a").back(), "OnClap");

  // Out of reach, a hand does nothing.
  player->timer = 1.0f;
  rig.move_player(100, 100, false);
  rig.post(VGE_ACTION_Hand, Params{{"Hand", "L"}});
  EXPECT_EQ(rig.events("a").size(), 2u);
}

TEST(GameAgentShake, CountedShakesOfTheListedAgentSoundTheWhooshUntilTheRelease) {
  AgentRig rig;
  // afterCount=2 swallows the first two shakes and lets the third and later ones through, so four
  // shakes give two OnShake events for each agent.
  const Json props{{"active", true}, {"collideRadius", 20}, {"OnShake", "Vibrate:event=OnShake;afterCount=2"}};
  rig.load(MapBuilder().agent("Fireworks", "instruction_shake", 20, 10, props).agent("Fireworks", "other", 25, 10, props),
           "vh2_18b");
  int whooshes = 0;
  // The hook replaces the real sound with a counter. Both agents answer the shakes, yet the count
  // rises by one at a time, so "other" adds no whoosh of its own.
  rig.level().play_whoosh = [&whooshes] { ++whooshes; };
  rig.steps(1);
  rig.move_player(15, 10, false);

  std::vector<int> heard;
  for (int i = 0; i < 4; ++i) {
    rig.post(VGE_ACTION_Shake);
    heard.push_back(whooshes);
  }
  // The third shake releases the statement; the fourth passes too but is no longer counted.
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 3}));
  EXPECT_EQ(rig.events("instruction_shake"), (std::vector<std::string>{"OnShake", "OnShake"}));
  EXPECT_EQ(rig.events("other"), (std::vector<std::string>{"OnShake", "OnShake"}));

  // Two refusals are checked one after the other: first the paused game with the player in reach,
  // then a running game with the player out of reach. The pause is lifted before the second shake
  // so that distance alone explains its silence.
  rig.level().paused_game = true;
  rig.post(VGE_ACTION_Shake);
  rig.level().paused_game = false;
  rig.move_player(100, 100, false);
  rig.post(VGE_ACTION_Shake);
  EXPECT_EQ(rig.events("other").size(), 2u);
  EXPECT_EQ(whooshes, 3);
}

TEST(GameAgentPhone, AnAgentThatNeedsThePhoneOnItsSideWaitsUntilItTurns) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "photo", 50, 40,
                              marks({"OnActivate"}, Json{{"requiresLandscapePicture", true}, {"collideRadius", 0}})));
  // Shares the rig's bus, which is how a rotation gets to the waiting agent.
  Phone phone(rig.bus);
  GameAgent& photo = rig.agent("photo");

  // The request does not activate the agent. It asks for the phone's present rotation and leaves
  // the agent listening for a turn.
  rig.activate("photo");
  EXPECT_EQ(rig.count(VGE_INPUT_CheckDeviceRotation), 1u);
  EXPECT_FALSE(photo.active);
  EXPECT_TRUE(photo.listening_for_rotation);

  phone.rotate(Phone::PORTRAIT);  // the wrong way: nothing
  rig.run(1.0);
  EXPECT_FALSE(photo.active);

  // The right turn does not activate at once but starts a wait. The agent is still off 0.7 seconds
  // later and on by 0.9, so the retry falls between the two checks.
  phone.rotate(Phone::LANDSCAPE);
  rig.run(0.7);
  EXPECT_FALSE(photo.active);
  rig.run(0.2);
  EXPECT_TRUE(photo.active);
  // The requirement is cleared once met, so later activations no longer ask about the phone.
  EXPECT_FALSE(photo.requires_landscape_picture);
  EXPECT_EQ(rig.events("photo"), std::vector<std::string>{"OnActivate"});
}

// The phone turned the right way, then the agent switched off before the
// retry came: the retry has lost its reason and activates nothing.
TEST(GameAgentPhone, ADeactivationBeforeTheRetryTakesTheRequestBack) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "photo", 50, 40,
                              marks({"OnActivate"}, Json{{"requiresPortraitPicture", true}, {"collideRadius", 0}})));
  Phone phone(rig.bus);
  GameAgent& photo = rig.agent("photo");
  rig.activate("photo");
  phone.rotate(Phone::PORTRAIT);
  // Short enough to land before the retry, which the previous test places between 0.7 and 0.9
  // seconds after the turn. The full second after the deactivation then carries the test past that
  // moment.
  rig.run(0.3);
  rig.deactivate("photo");
  rig.run(1.0);
  EXPECT_FALSE(photo.active);
  EXPECT_TRUE(rig.events("photo").empty());
  // A new request is answered at once: the requirement was met for good.
  rig.activate("photo");
  // No turn precedes this request, and 0.1 seconds is too short for another retry wait, so the
  // activation can only have come directly.
  rig.run(0.1);
  EXPECT_TRUE(photo.active);
  EXPECT_EQ(rig.events("photo"), std::vector<std::string>{"OnActivate"});
}

TEST(GameAgentRoute, UnpluggingTheHeadphonesReleasesTheRequirementOnce) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "ears", 50, 40, marks({"OnRouteChange"}, Json{{"requiresUnplug", true}, {"active", true}})));
  rig.steps(1);
  // The flag may come as text or as a bool. "NO" has to be read as false and not merely as a
  // parameter that is present, or plugging in would release the requirement too.
  rig.post(VGE_MESSAGE_AudioRouteChanged, Params{{"unplugged", "NO"}});
  EXPECT_TRUE(rig.events("ears").empty());
  rig.post(VGE_MESSAGE_AudioRouteChanged, Params{{"unplugged", "YES"}});
  // Says unplugged once more, but the requirement is already gone, so the event list stays at one
  // entry.
  rig.post(VGE_MESSAGE_AudioRouteChanged, Params{{"unplugged", true}});
  EXPECT_EQ(rig.events("ears"), std::vector<std::string>{"OnRouteChange"});
}

// --- messages by name ---------------------------------------------------------------------------

TEST(GameAgentMessages, LoadWallTriggerByNameAndSoundList) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "post", 50, 40, marks({"OnLoad", "OnHitWall", "OnGoOff"}, Json{{"soundList", "a&b"}})));
  rig.steps(1);
  GameAgent& post = rig.agent("post");
  EXPECT_EQ(rig.events("post"), std::vector<std::string>{"OnLoad"});  // inactive agents hear it too
  rig.post(VGE_MESSAGE_PlayerDidCollideAWall);
  // For this message "name" is the trigger and "senderName" the agent it belongs to. The first
  // post names another agent and must pass this one by, which is why OnGoOff appears once below.
  rig.post(VGE_MESSAGE_ActivateTriggerWithName, Params{{"senderName", "someone"}, {"name", "OnGoOff"}});
  rig.post(VGE_MESSAGE_ActivateTriggerWithName, Params{{"senderName", "post"}, {"name", "OnGoOff"}});
  EXPECT_EQ(rig.events("post"), (std::vector<std::string>{"OnLoad", "OnHitWall", "OnGoOff"}));

  EXPECT_EQ(post.sounds(), (std::vector<std::string>{"a", "b"}));
  // An empty list replaces the old one and splits into a single empty name, not into no names at
  // all. Code that walks sounds() has to cope with that entry.
  rig.post(VGE_MESSAGE_ChangeSoundListOnAgentWithName, Params{{"name", "post"}, {"soundList", ""}});
  EXPECT_EQ(post.sounds(), std::vector<std::string>{""});
  rig.post(VGE_MESSAGE_ChangeSoundListOnAgentWithName, Params{{"soundList", "c"}});  // no name: nobody
  EXPECT_EQ(post.sounds(), std::vector<std::string>{""});
}

// A spatial sound asked for by message is played at the agent's position and with the agent's gain
// unless the message brings its own. The table separates two conditions for looping. The loop
// parameter must be present, since "1_bell" without it plays once; its value does not matter,
// since "yawn" loops with "NO" and "wave" does not loop with "YES".
TEST(GameAgentMessages, AOneOffSpatialSoundLoopsByItsNameNotByTheLoopValue) {
  AgentRig rig;
  for (const char* name : {"wave_a", "1_bell", "yawn"}) rig.add_sound(name, 2.0);
  rig.load(MapBuilder().agent("Fireworks", "spot", 50, 40, Json{{"gain", 0.7}}));
  const struct {
    const char* sound;
    std::optional<const char*> loop;
    bool looping;
  } cases[] = {
      {"wave", "YES", false},
      {"1_bell", "YES", true},
      {"1_bell", std::nullopt, false},
      {"yawn", "NO", true},
  };
  for (const auto& c : cases) {
    Params p{{"agentName", "spot"}, {"soundName", c.sound}};
    // Set only when the case has a value, because a missing parameter and one saying "NO" lead to
    // different results.
    if (c.loop) p.set("loop", *c.loop);
    rig.post(VGE_MESSAGE_PlaySpatialSoundOnAgentWithName, p);
    // Looked up by part of the name, as the request is: "wave" stands for the loaded sound
    // "wave_a".
    auto s = rig.bank->any_sound_containing(c.sound);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->playing()) << c.sound;
    EXPECT_EQ(s->looping(), c.looping) << c.sound;
    EXPECT_TRUE(s->spatialized());
    EXPECT_EQ(s->planar().x, 50.0);
    EXPECT_EQ(s->planar().y, 40.0);
    EXPECT_DOUBLE_EQ(s->gain(), 0.7);
    // Stops the sound so the next row starts from silence; "1_bell" is used twice, and a sound
    // left playing would satisfy the next check by itself.
    s->stop();
  }
  // The gain given as text is converted and wins over the agent's 0.7. It is not cut off at 1.
  rig.post(VGE_MESSAGE_PlaySpatialSoundOnAgentWithName,
           Params{{"agentName", "spot"}, {"soundName", "1_bell"}, {"gain", "2.5"}});
  EXPECT_DOUBLE_EQ(rig.bank->sound("1_bell")->gain(), 2.5);
  EXPECT_FALSE(rig.agent("spot").sound);  // never the agent's own sound
  rig.bank->stop_all();
}

}  // namespace
}  // namespace vh2

namespace vh2 {
namespace {

TEST(AgentRegistration, TheLevelBuildsSoundAgentsAndPlainAgentsAndAppliesItsTweaks) {
  register_agent_classes();
  EXPECT_TRUE(EntityFactory::shared().agents.contains(SOUND_AGENT_CLASS));
  EXPECT_TRUE(EntityFactory::shared().agents.contains(GAME_AGENT_CLASS));

  {
    // Each block builds its own rig, so a level's tweaks are seen on freshly built agents and
    // cannot carry over into the next block.
    AgentRig rig;
    rig.load(MapBuilder()
                 .agent("Sound", "door_closed", 10, 10, Json{{"finalGain", 2}})
                 .agent("Sound", "other", 10, 10, Json{{"finalGain", 2}})
                 .agent("Fireworks", "rocket", 10, 10),
             "vh2_Intro");
    SoundAgent& door = rig.sound_agent("door_closed");
    EXPECT_TRUE(door.spatialized);
    EXPECT_EQ(door.final_gain, 36.0);  // the tweak comes after the file's value
    EXPECT_EQ(door.max_gain, 5.0);
    // Has the same file value as door_closed and keeps it, so the tweak picks its agent by name
    // and not the whole level.
    EXPECT_EQ(rig.sound_agent("other").final_gain, 2.0);
    EXPECT_EQ(rig.agent("rocket").kind, "agent");
    // Ids follow the order of the agents in the map, starting at 0, so the third one gets 2.
    EXPECT_EQ(rig.agent("rocket").agent_id, 2);
  }
  {
    AgentRig rig;
    rig.load(MapBuilder().agent("Fireworks", "can", 10, 10), "vh2_14");
    // The level loosens the beat for this agent: the radius grows to 80 from the usual 30, and a
    // limit of 0.8 opens the cone to about 37 degrees either side, against about 23 at 0.92.
    EXPECT_EQ(rig.agent("can").beat_radius, 80.0);
    EXPECT_EQ(rig.agent("can").beat_dot_prod, 0.8);
    EXPECT_EQ(rig.agent("can").close_reach, 10.0);
  }
  {
    AgentRig rig;
    rig.load(MapBuilder().agent("Sound", "real_jump_prompt", 10, 10), "vh2_15");
    EXPECT_EQ(rig.sound_agent("real_jump_prompt").repeat_gap, 15.0);
  }
}

TEST(AgentRegistration, BuildReadsTheSettingsAndLeavesAbsentOnesAtTheirDefaults) {
  // The values are written in mixed forms on purpose of the reader's conversions: numbers as JSON
  // numbers and as text, flags as true, "YES" and "1". Each must end up as the same typed field.
  AgentRig rig;
  rig.load(MapBuilder()
               .agent("Fireworks", "set", 10, 10,
                      Json{{"collideRadius", "12.5"},
                           {"shootRange", 300},
                           {"speed", "7"},
                           {"chaseSpeed", 3},
                           {"gain", 0.5},
                           {"wetGain", 0.2},
                           {"dryGain", 0.9},
                           {"soundPriority", "4"},
                           {"activationCounter", 3},
                           {"beatRadius", 40},
                           {"beatDotProd", 0.5},
                           {"followPathWhenInactive", "YES"},
                           {"requiresUnplug", true},
                           {"unpausable", "1"},
                           {"soundList", "a&b&c"},
                           {"introSound", "i"},
                           {"pauseSound", "p"},
                           {"beatRangeSound", "b"}})
               .agent("Fireworks", "plain", 10, 10));
  const GameAgent& set = rig.agent("set");
  EXPECT_EQ(set.collide_radius, 12.5);
  EXPECT_EQ(set.shoot_range, 300.0);
  EXPECT_EQ(set.speed, 7.0);
  EXPECT_EQ(set.chase_speed, 3.0);
  EXPECT_EQ(set.gain, 0.5);
  EXPECT_EQ(set.wet_gain, 0.2);
  EXPECT_EQ(set.dry_gain, 0.9);
  EXPECT_EQ(set.sound_priority(), 4);
  EXPECT_EQ(set.activation_counter, 3);
  EXPECT_EQ(set.beat_radius, 40.0);
  EXPECT_EQ(set.beat_dot_prod, 0.5);
  EXPECT_TRUE(set.follow_path_when_inactive);
  EXPECT_TRUE(set.requires_unplug);
  EXPECT_TRUE(set.unpausable);
  EXPECT_EQ(set.sounds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(set.intro_sound, "i");
  EXPECT_EQ(set.pause_sound, "p");
  EXPECT_EQ(set.beat_range_sound, "b");

  // Most defaults are compared with the class constants, so tuning a constant does not break this
  // test. The literals are different: a counter of 1 means a single request activates, and a
  // priority of 0 is what an unset one reads as.
  const GameAgent& plain = rig.agent("plain");
  EXPECT_EQ(plain.collide_radius, GameAgent::COLLIDE_RADIUS);
  EXPECT_EQ(plain.shoot_range, GameAgent::SHOOT_RANGE);
  EXPECT_EQ(plain.speed, GameAgent::SPEED);
  EXPECT_EQ(plain.beat_radius, GameAgent::BEAT_RADIUS);
  EXPECT_EQ(plain.beat_dot_prod, GameAgent::BEAT_DOT_PROD);
  EXPECT_EQ(plain.activation_counter, 1);
  EXPECT_EQ(plain.sound_priority(), 0);
  // No soundList in the map leaves the list unset, which is a different state from the empty list
  // that a message can assign.
  EXPECT_FALSE(plain.sound_list());
  EXPECT_FALSE(plain.intro_sound);
}

}  // namespace
}  // namespace vh2

namespace vh2 {
namespace {

TEST(GameAgentPause, APausedAgentHoldsItsSoundAndComesBackWithOnePassFromTheStart) {
  AgentRig rig;
  // Both sounds run far longer than the test, so a sound found stopped was stopped by the agent
  // and did not simply reach its end.
  rig.add_sound("engine_loop", 3.0);
  rig.add_sound("engine_idle", 3.0);
  rig.load(MapBuilder()
               .agent("Fireworks", "engine", 30, 20, Json{{"active", true}, {"pauseSound", "engine_idle"}})
               .agent("Fireworks", "bell", 30, 20, Json{{"active", true}, {"unpausable", true}}));
  rig.steps(1);
  GameAgent& engine = rig.agent("engine");
  // Subclasses give agents their sounds; here one is handed over directly.
  engine.sound = rig.bank->sound("engine_loop");
  engine.sound->set_spatialized(true);
  engine.sound->set_planar(30, 20);
  // Starts the sound looping, so that the missing loop after the unpause is a visible change.
  play(engine.sound, true);

  rig.post(VGE_MESSAGE_PauseAgents);
  EXPECT_TRUE(engine.paused);
  EXPECT_FALSE(rig.agent("bell").paused);
  EXPECT_TRUE(engine.sound->paused());
  // ASSERT and not EXPECT, because the lines below dereference this pointer.
  ASSERT_TRUE(engine.pause_sound_instance);
  EXPECT_TRUE(engine.pause_sound_instance->playing());
  EXPECT_TRUE(engine.pause_sound_instance->looping());
  EXPECT_EQ(engine.pause_sound_instance->planar().x, 30.0);

  rig.post(VGE_MESSAGE_UnpauseAgents);
  EXPECT_FALSE(engine.paused);
  EXPECT_TRUE(engine.sound->playing());
  // The loop flag is not restored: the sound that was looping before the pause now plays through
  // once. The pause loop must stop at the same moment, or both would be heard together.
  EXPECT_FALSE(engine.sound->looping());
  EXPECT_FALSE(engine.pause_sound_instance->playing());
  rig.bank->stop_all();
}

// A paused agent that goes (deactivated, or freed by the level) takes its
// pause loop with it.
class PausedAgentLeaves : public ::testing::TestWithParam<const char*> {};

TEST_P(PausedAgentLeaves, ItsPauseLoopStops) {
  const std::string how = GetParam();
  AgentRig rig;
  rig.add_sound("engine_idle", 3.0);
  rig.load(MapBuilder().agent("Fireworks", "engine", 30, 20, Json{{"active", true}, {"pauseSound", "engine_idle"}}));
  rig.steps(1);
  rig.post(VGE_MESSAGE_PauseAgents);
  // The test keeps its own shared pointer, so the sound can still be examined after the agent that
  // started it has been freed.
  const std::shared_ptr<Sound> idle = rig.bank->sound("engine_idle");
  ASSERT_TRUE(idle->playing());
  // Any value other than "deactivated" takes the freeing branch, so a new way of leaving needs its
  // own branch here as well as an entry in the suite.
  if (how == "deactivated")
    rig.deactivate("engine");
  else
    rig.post(VGE_MESSAGE_DeallocAgentWithName, Params{{"name", "engine"}});
  rig.run(0.1);
  EXPECT_FALSE(idle->playing()) << how;
  rig.bank->stop_all();
}

// No name generator is given, so the tests are numbered by index; the failure text prints which
// way of leaving was used.
INSTANTIATE_TEST_SUITE_P(GameAgentPause, PausedAgentLeaves, ::testing::Values("deactivated", "freed"));

// --- fades ---------------------------------------------------------------------------------------

TEST(GameAgentFade, ADurationBeyondTheCountableIsHeldAtTheLargestStepCount) {
  struct Case {
    double duration;
    std::int64_t steps;
  };
  // In C++, converting a floating value too large for the integer type is undefined, so huge
  // durations have to be caught before the conversion and held at this value.
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // One step is a tick of 0.05 seconds: 1.0 gives 20, and 0.04 gives 0.8, which is cut to 0.
  // Infinity is held at the limit like 1e30. NaN compares false with everything, so it needs a
  // path of its own to reach 0.
  for (const Case& c : std::vector<Case>{{1.0, 20},
                                         {0.0, 0},
                                         {0.04, 0},
                                         {1e17, 1999999968613498880},  // the single-precision quotient
                                         {1e30, most},
                                         {std::numeric_limits<double>::infinity(), most},
                                         {std::numeric_limits<double>::quiet_NaN(), 0}}) {
    EXPECT_EQ(fade_step_count(c.duration), c.steps) << c.duration;
  }
}

TEST(GameAgentFade, AHugeDurationFadesByNothingAndNeverStops) {
  AgentRig rig;
  rig.add_sound("engine_loop", 3.0);
  rig.load(MapBuilder().agent("Fireworks", "engine", 30, 20, Json{{"active", true}}));
  rig.steps(1);
  GameAgent& engine = rig.agent("engine");
  engine.sound = rig.bank->sound("engine_loop");
  play(engine.sound, true);
  engine.sound->set_gain(0.8);
  // 1e300 is far beyond what a float can hold, so the step count sits at its limit of about
  // 9.2e18. A gain of 0.8 spread over that many steps is about 9e-20 a step, too small to change a
  // float near 0.8.
  rig.post(VGE_MESSAGE_FadeOutAgentWithName, Params{{"name", "engine"}, {"duration", "1e300"}});
  // A count that overflowed to a negative number would turn the step negative and make the fade
  // raise the gain, hence the check from below as well as from above.
  EXPECT_GE(engine.fade_reduce_step, 0.0f);
  EXPECT_LT(engine.fade_reduce_step, 1e-15f);
  rig.run(1.0);
  EXPECT_TRUE(engine.sound->playing());
  EXPECT_NEAR(engine.sound->gain(), 0.8, 1e-6);
  rig.bank->stop_all();
}

TEST(GameAgentCones, EnteringTheBeatingRangePlaysItsCueOnce) {
  AgentRig rig;
  rig.add_sound("in_reach_a", 1.0);
  rig.load(MapBuilder().agent("Fireworks", "target", 30, 10, Json{{"active", true}, {"beatRangeSound", "in_reach"}}));
  rig.steps(1);
  rig.move_player(10, 10, false);
  // The map names the cue by the part "in_reach", and the bank holds it as "in_reach_a". The test
  // keeps the sound itself so it can watch it before and after the turn.
  const std::shared_ptr<Sound> cue = rig.bank->sound("in_reach_a");
  EXPECT_FALSE(cue->playing());
  // The agent is 20 away, within the beat radius, so the turn alone brings it into the beating
  // range.
  rig.face(1, 0);
  EXPECT_TRUE(rig.agent("target").is_in_beating_range);
  EXPECT_TRUE(cue->playing());
  EXPECT_FALSE(cue->looping());
  EXPECT_DOUBLE_EQ(cue->gain(), 0.5);
  // Stopping the cue by hand makes a wrongly repeated one visible. The next facing still gives a
  // dot product of 0.99, above 0.92, so the flag does not change and nothing should start.
  cue->stop();
  rig.face(0.99, 0.01);  // still inside: no second cue
  EXPECT_FALSE(cue->playing());
  rig.bank->stop_all();
}

}  // namespace
}  // namespace vh2
