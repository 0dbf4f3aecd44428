// Floors on game time: activation, deactivation, standing still, steps, jumps,
// pause, and the looping sound that follows the player along a floor's edge.
#include <gtest/gtest.h>

#include <functional>

#include "audio/sound.h"
#include "core/message_names.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using test::Json;
using test::LevelRig;
using test::MapBuilder;
using test::floor_named;

Params named(const std::string& name) { return Params{{"name", name}}; }

// The number of the level tick (counted from `from`) on which the message was
// first heard; 0 when it never was within `limit` ticks.
int tick_of_first(LevelRig& rig, const std::string& message, int limit) {
  // Earlier messages of that name are left out by comparing with the count at the start. Each
  // round makes five steps, which is one whole tick only if the steps made before the call are a
  // multiple of five; the runs in these tests keep to that.
  const std::size_t before = rig.count(message);
  for (int t = 1; t <= limit; ++t) {
    rig.steps(5);
    if (rig.count(message) > before) return t;
  }
  return 0;
}

TEST(SurfaceActivation, ActivationCounterNeedsThatManyActivationsByName) {
  LevelRig rig;
  auto map = MapBuilder().surface("gate", 0, 0, 20, 20,
                                  {{"z", 1}, {"active", "NO"}, {"activationCounter", 3}, {"OnActivate", "GateOpen"}});
  Level& level = rig.load(map);
  Surface& gate = floor_named(level, "gate");
  for (int i = 1; i <= 4; ++i) {
    rig.post(VGE_MESSAGE_ActivateAgentWithName, named("gate"));
    SCOPED_TRACE(i);
    EXPECT_EQ(gate.active(), i >= 3);
    // The first two activations are merely counted. The third switches the gate on and fires
    // OnActivate, and the fourth fires it again although the gate is already on: i - 2 gives 1 and
    // then 2.
    EXPECT_EQ(rig.count("VGE_MESSAGE_GateOpen"), i >= 3 ? static_cast<std::size_t>(i - 2) : 0u);
  }
  // Another name, or an unnamed floor, is not addressed.
  rig.post(VGE_MESSAGE_ActivateAgentWithName, named("other"));
  EXPECT_EQ(rig.count("VGE_MESSAGE_GateOpen"), 2u);
}

TEST(SurfaceActivation, StarDeactivationFollowsTheTypeLimit) {
  struct Case {
    const char* label;
    std::optional<Param> type;
    bool floors_off;
  };
  // A missing type counts as 0 and switches the floors off; 1 and 200 leave them alone. The number
  // may come as text or as an integer, and both forms must give the same answer.
  const Case cases[] = {
      {"no type", std::nullopt, true},
      {"type 0", Param(std::string("0")), true},
      {"type 0 as a number", Param(std::int64_t{0}), true},
      {"type 1", Param(std::string("1")), false},
      {"type 200", Param(std::int64_t{200}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LevelRig rig;
    auto map = MapBuilder(400, 300, {{"OnDeactivate", "RoomOff"}})
                   .surface("one", 0, 0, 20, 20, {{"z", 1}, {"OnDeactivate", "OneOff"}})
                   .surface("", 40, 0, 20, 20, {{"z", 1}});
    Level& level = rig.load(map);
    Params p = named("*");
    if (c.type) p.set("type", *c.type);
    rig.post(VGE_MESSAGE_DeactivateAgentWithName, p);
    // The star reaches the room and the floor with an empty name as well, neither of which the map
    // addresses by a name of its own.
    for (Surface* s : level.floors()) EXPECT_EQ(s->active(), !c.floors_off) << s->surface_id();
    EXPECT_EQ(rig.count("VGE_MESSAGE_RoomOff"), c.floors_off ? 1u : 0u);
    EXPECT_EQ(rig.count("VGE_MESSAGE_OneOff"), c.floors_off ? 1u : 0u);
  }
}

TEST(SurfaceActivation, DeactivationWithCleanDropsPendingDelays) {
  for (const char* clean : {"YES", "NO"}) {
    SCOPED_TRACE(clean);
    LevelRig rig;
    auto map = MapBuilder().surface("pad", 0, 0, 20, 20, {{"z", 1}, {"OnEnter", "Later:afterDelay=1"}});
    Level& level = rig.load(map);
    // Entering the pad starts its 1 s delay, and no step runs before the deactivation, so the
    // whole second is still outstanding.
    rig.move_player(5, 5);
    Surface& pad = floor_named(level, "pad");
    ASSERT_EQ(pad.delayed().size(), 1u);
    rig.post(VGE_MESSAGE_DeactivateAgentWithName, Params{{"name", std::string("pad")}, {"clean", std::string(clean)}});
    EXPECT_EQ(pad.delayed().size(), std::string(clean) == "YES" ? 0u : 1u);
    // A switched-off floor's clock stands still, so a kept delay waits for it.
    rig.run(2);
    EXPECT_EQ(rig.count("VGE_MESSAGE_Later"), 0u);
    rig.post(VGE_MESSAGE_ActivateAgentWithName, named("pad"));
    rig.run(2);
    // With NO, the kept delay runs on once the pad is switched on and arrives within the 2 s. With
    // YES, the zero also shows that switching on does not fire OnEnter again for a player who is
    // already standing there.
    EXPECT_EQ(rig.count("VGE_MESSAGE_Later"), std::string(clean) == "YES" ? 0u : 1u);
  }
}

TEST(SurfaceClock, AFloorThatWasIdleCountsDownAStatementItFiresLater) {
  // The tick skips floors with nothing to count; each of these events must
  // wake the floor so that its delayed statement arrives on time.
  struct Case {
    const char* label;
    const char* key;
    std::function<void(LevelRig&, Surface&)> event;
  };
  const Case cases[] = {
      {"activation by name", "OnActivate",
       [](LevelRig& rig, Surface&) { rig.post(VGE_MESSAGE_ActivateAgentWithName, named("pad")); }},
      {"leaving it", "OnExit", [](LevelRig& rig, Surface&) { rig.move_player(-100, -100); }},
      {"a trip on it", "OnTrip", [](LevelRig&, Surface& pad) { pad.trigger_on_trip(); }},
      {"a pebble on it", "OnPebble", [](LevelRig&, Surface& pad) { pad.trigger_on_pebble(); }},
      {"firing it from outside", "OnKill", [](LevelRig&, Surface& pad) { pad.trigger("OnKill"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LevelRig rig;
    Level& level = rig.load(MapBuilder().surface("pad", 0, 0, 20, 20, {{"z", 1}, {c.key, "Later:afterDelay=1"}}));
    Surface& pad = floor_named(level, "pad");
    // A floor can be left only after it was entered, so this case puts the player on the pad
    // first. The 3 s run that follows gives the floor time to go idle again before the event.
    if (std::string(c.key) == "OnExit") rig.move_player(5, 5);
    rig.run(3);
    c.event(rig, pad);
    ASSERT_EQ(pad.delayed().size(), 1u);
    // 1 s at 0.05 s per tick makes 20 ticks, counted from the event. A floor that stayed asleep
    // would give 0, and one that also counted its idle 3 s would fire far too early.
    EXPECT_EQ(tick_of_first(rig, "VGE_MESSAGE_Later", 40), 20);
  }
}

TEST(SurfaceClock, StandingStillFiresOnStillLimitOnTheUpdateWhereTheTimerPassesIt) {
  struct Case {
    double limit;
    bool room;
    int tick;  // the level tick on which OnStillLimit is heard
  };
  // A floor adds 0.05 s per tick, so 1.0 takes 20 ticks and 0.5 takes 10. For 2.0 the timer has
  // not yet passed the limit after 40 ticks and fires on the next, so a change to how it adds up
  // can move these numbers.
  const Case cases[] = {
      {1.0, false, 20},
      {2.0, false, 41},
      {0.5, false, 10},
      {1.0, true, 10},  // the room updates twice per tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << (c.room ? " room" : " floor"));
    LevelRig rig;
    const Json props = {{"z", 1}, {"stillLimit", c.limit}, {"OnStillLimit", "Still"}};
    // The room case sets the properties on the map itself and adds no floor, so the player at (5,
    // 5) stands on the room.
    auto map = c.room ? MapBuilder(400, 300, {{"stillLimit", c.limit}, {"OnStillLimit", "Still"}})
                      : MapBuilder().surface("spot", 0, 0, 20, 20, props);
    rig.load(map);
    rig.move_player(5, 5);
    EXPECT_EQ(tick_of_first(rig, "VGE_MESSAGE_Still", 60), c.tick);
    // Once only: the timer is past the limit from then on.
    rig.run(3);
    EXPECT_EQ(rig.count("VGE_MESSAGE_Still"), 1u);
  }
}

TEST(SurfaceClock, StepsResetTheStillTimerEvenWhenTheirOddsFireNothing) {
  LevelRig rig;
  auto map = MapBuilder().surface(
      "sand", 0, 0, 50, 50,
      {{"z", 1}, {"stepTriggerOdds", 0}, {"stillLimit", 1}, {"OnStep", "Step"}, {"OnStillLimit", "Still"}});
  rig.load(map);
  rig.move_player(5, 5);
  // Ten rounds of 0.5 s make 5 s, but each step sets the timer back at half of the 1 s limit. Odds
  // of 0 suppress OnStep and nothing else. The x values run from 5 to 14 and stay on the sand.
  for (int i = 0; i < 10; ++i) {
    rig.run(0.5);
    rig.move_player(5 + i, 5, true);
  }
  EXPECT_EQ(rig.count("VGE_MESSAGE_Step"), 0u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_Still"), 0u);
  // Counted from the last step, the full second has to pass again: 20 ticks of 0.05 s.
  EXPECT_EQ(tick_of_first(rig, "VGE_MESSAGE_Still", 30), 20);
}

TEST(SurfaceClock, StepOddsFireAboutThatShareOfSteps) {
  LevelRig rig;
  auto map = MapBuilder().surface("gravel", 0, 0, 50, 50, {{"z", 1}, {"stepTriggerOdds", 30}, {"OnStep", "Step"}});
  rig.load(map);
  rig.move_player(5, 5, false);
  for (int i = 0; i < 1000; ++i) rig.move_player(5, 5, true);
  const auto fired = rig.count("VGE_MESSAGE_Step");
  // Odds of 30 mean about 300 of 1000 steps. The bounds allow 70 either way, nearly five standard
  // deviations of about 14.5, and the rig's fixed seed makes the result repeatable.
  EXPECT_GT(fired, 230u);
  EXPECT_LT(fired, 370u);
}

TEST(SurfaceJumps, ThreeQuickJumpsFireOnJumpTooMuchAndStartAgain) {
  struct Case {
    double gap;
    int jumps;
    std::size_t too_much;
  };
  // The measure is the time from the first listed jump to the last, divided by the number of
  // jumps. Two jumps 0.7 s apart would give 0.35 but fire nothing, so at least three are needed.
  const Case cases[] = {
      {0.7, 2, 0},
      {0.7, 3, 1},  // gaps 1.4 over 3 jumps: below 0.5
      {0.7, 5, 1},  // the list empties, so the fourth and fifth start afresh
      {0.7, 6, 2},
      {0.8, 8, 0},  // 1.6 / 3, then 2.4 / 4: never below 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jumps << " jumps " << c.gap << " s apart");
    LevelRig rig;
    auto map = MapBuilder().surface("trampoline", 0, 0, 50, 50,
                                    {{"z", 1}, {"OnJump", "Jump"}, {"OnJumpTooMuch", "TooMuch"}});
    rig.load(map);
    rig.move_player(5, 5);
    for (int i = 0; i < c.jumps; ++i) {
      // The gap is run between jumps and not before the first, so three jumps at 0.7 s span 1.4 s
      // and 1.4 / 3 is about 0.47.
      if (i > 0) rig.run(c.gap);
      rig.post(VGE_ACTION_Jump);
    }
    EXPECT_EQ(rig.count("VGE_MESSAGE_Jump"), static_cast<std::size_t>(c.jumps));
    EXPECT_EQ(rig.count("VGE_MESSAGE_TooMuch"), c.too_much);
  }
}

TEST(SurfaceJumps, OnlyTheFloorUnderThePlayerHearsAJump) {
  LevelRig rig;
  auto map = MapBuilder(400, 300, {{"OnJump", "RoomJump"}})
                 .surface("here", 0, 0, 50, 50, {{"z", 1}, {"OnJump", "HereJump"}})
                 .surface("there", 100, 0, 50, 50, {{"z", 1}, {"OnJump", "ThereJump"}});
  rig.load(map);
  rig.move_player(5, 5);
  rig.post(VGE_ACTION_Jump);
  rig.move_player(-100, -100);
  rig.post(VGE_ACTION_Jump);
  EXPECT_EQ(rig.count("VGE_MESSAGE_HereJump"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_ThereJump"), 0u);
  // The room hears the second jump, made where no floor covers it, but not the first, when "here"
  // lay on top of it.
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomJump"), 1u);
}

TEST(SurfaceSound, TheFloorSoundFollowsThePlayerAlongTheInsetEdge) {
  LevelRig rig;
  // The sound is declared before the level is loaded, because the floor takes it from the bank and
  // starts it while loading.
  rig.add_sound("stream", 1.0);
  auto map = MapBuilder().surface("water", 0, 0, 100, 60, {{"z", 1}, {"sound", "stream"}, {"gain", 0.4}});
  Level& level = rig.load(map);
  Surface& water = floor_named(level, "water");
  ASSERT_TRUE(water.spatial_sound());
  const Sound& s = *water.spatial_sound();
  EXPECT_TRUE(s.playing());
  EXPECT_TRUE(s.looping());
  EXPECT_TRUE(s.spatialized());
  EXPECT_DOUBLE_EQ(s.gain(), 0.4);
  struct Case {
    double px, py, sx, sy;
  };
  // The inset is 15 on each side, so the 100 by 60 floor leaves x from 15 to 85 and y from 15 to
  // 45. The player's position is clamped to that range: (200, 100) becomes (85, 45).
  const Case cases[] = {
      {-50, 30, 15, 30},    // left of the floor: on the inset left edge
      {200, 100, 85, 45},   // up and right: the inset corner
      {50, 20, 50, 20},     // inside the inset rectangle: under the player
      {50, -80, 50, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.px << ", " << c.py << ")");
    rig.move_player(c.px, c.py);
    EXPECT_DOUBLE_EQ(s.planar().x, c.sx);
    EXPECT_DOUBLE_EQ(s.planar().y, c.sy);
    EXPECT_DOUBLE_EQ(s.planar().z, 0.0);
  }
}

TEST(SurfaceSound, TwoFloorsShareOneSoundAndTheDeactivatedOneLetsGo) {
  LevelRig rig;
  rig.add_sound("hum", 1.0);
  auto map = MapBuilder()
                 .surface("first", -100, 0, 40, 40, {{"z", 1}, {"sound", "hum"}})
                 .surface("second", 100, 0, 40, 40, {{"z", 1}, {"sound", "hum"}});
  Level& level = rig.load(map);
  Surface& first = floor_named(level, "first");
  Surface& second = floor_named(level, "second");
  ASSERT_TRUE(first.spatial_sound());
  ASSERT_EQ(first.spatial_sound(), second.spatial_sound());
  const std::shared_ptr<Sound> hum = second.spatial_sound();
  ASSERT_TRUE(hum->playing());

  rig.post(VGE_MESSAGE_DeactivateAgentWithName, named("first"));
  // Both floors hold the same sound object, so switching one off stops it for the other too, even
  // though that floor is still active and keeps its pointer.
  EXPECT_FALSE(hum->playing());
  EXPECT_FALSE(first.spatial_sound());
  EXPECT_EQ(second.spatial_sound(), hum);

  // Only the second floor still moves it: to its own nearest inset point.
  rig.move_player(-200 + 1, 20);
  // The second floor spans x from 100 to 140, so its inset starts at 115. If the first floor still
  // had a say, the sound would sit at its inset edge, -85.
  EXPECT_DOUBLE_EQ(hum->planar().x, 115);
  // Switched on again, the second floor starts it again.
  rig.post(VGE_MESSAGE_ActivateAgentWithName, named("second"));
  EXPECT_TRUE(hum->playing());
}

TEST(SurfacePause, PauseHoldsTheSoundAndTheClockUnlessUnpausable) {
  for (bool unpausable : {false, true}) {
    SCOPED_TRACE(unpausable ? "unpausable" : "pausable");
    LevelRig rig;
    rig.add_sound("drip", 1.0);
    auto map = MapBuilder().surface(
        "cave", 0, 0, 50, 50,
        {{"z", 1}, {"sound", "drip"}, {"unpausable", unpausable}, {"OnEnter", "Later:afterDelay=0.5"}});
    Level& level = rig.load(map);
    Surface& cave = floor_named(level, "cave");
    rig.move_player(5, 5);
    rig.post(VGE_MESSAGE_PauseAgents);
    EXPECT_EQ(cave.paused(), !unpausable);
    EXPECT_EQ(cave.spatial_sound()->paused(), !unpausable);
    rig.run(1);
    // The 0.5 s delay fits into this second if the floor's clock runs. A paused floor keeps it and
    // fires in the second after the unpause, so both cases end with exactly one message.
    EXPECT_EQ(rig.count("VGE_MESSAGE_Later"), unpausable ? 1u : 0u);
    rig.post(VGE_MESSAGE_UnpauseAgents);
    EXPECT_TRUE(cave.spatial_sound()->playing());
    rig.run(1);
    EXPECT_EQ(rig.count("VGE_MESSAGE_Later"), 1u);
  }
}

TEST(SurfacePause, ResumingLeavesASoundStoppedMeanwhileStopped) {
  LevelRig rig;
  rig.add_sound("drip", 1.0);
  auto map = MapBuilder().surface("cave", 0, 0, 50, 50, {{"z", 1}, {"sound", "drip"}});
  Level& level = rig.load(map);
  Surface& cave = floor_named(level, "cave");
  const std::shared_ptr<Sound> drip = cave.spatial_sound();
  rig.post(VGE_MESSAGE_PauseAgents);
  // Stopping the sound during the pause makes it different from a paused one. Resuming must
  // continue a paused sound only, and not start one that someone else has ended.
  drip->stop();
  rig.post(VGE_MESSAGE_UnpauseAgents);
  EXPECT_FALSE(drip->playing());
}

}  // namespace
}  // namespace vh2
