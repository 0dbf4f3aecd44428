#include "input/move_interpretor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/message_bus.h"
#include "core/message_names.h"

namespace vh2 {
namespace {

using Log = std::vector<std::string>;
using MI = MoveInterpretor;

// Every message on the bus, as "name param=value ..." with the VGE_ prefix cut.
std::string describe(std::string_view name, const Params& params) {
  std::ostringstream out;
  std::string_view short_name = name;
  for (std::string_view prefix : {ACTION_PREFIX, MESSAGE_PREFIX, INPUT_PREFIX}) {
    if (short_name.substr(0, prefix.size()) == prefix) short_name.remove_prefix(prefix.size());
  }
  out << short_name;
  for (const auto& [key, value] : params) {
    out << " " << key << "=";
    if (const auto* s = std::get_if<std::string>(&value)) out << *s;
    else out << ns_float(value);
  }
  return out.str();
}

// The interpreter on a real bus, driven like the frame loop drives it: game
// time advances in 10 ms steps (the bus updated at each), and every press is
// made with the bus clock at the game time and delivered at that same time.
//
// A due time falls on the first 10 ms step whose running sum reaches it, which
// rounding may put one step late; checks around a due time therefore look one
// step before and one step after it.
class Walk : public ::testing::Test {
 protected:
  Walk() {
    bus.post(VGE_MESSAGE_SetControlSettingsToDefault);
    log.clear();
    timed.clear();
  }

  // Logs every message when its delivery starts: subscribed ahead of the
  // interpreter, so a message is logged before whatever it makes happen.
  bool subscribe_recorder() {
    for (std::string_view name : MESSAGE_NAMES) {
      bus.subscribe(name, [this](std::string_view n, const Params& params) {
        log.push_back(describe(n, params));
        timed.push_back({now, describe(n, params)});
      });
    }
    return true;
  }

  // Steps game time up to t.
  void advance_to(double t) {
    while (now + 0.01 <= t + 1e-9) {
      now += 0.01;
      bus.update(now);
    }
  }
  void advance(double seconds) { advance_to(now + seconds); }

  // A resolved foot press: pressed, then at once released when allowed.
  // Returns "step", "trip" or "refused".
  std::string foot(std::string_view f) {
    bus.update(now);
    std::string result = "refused";
    if (mi.foot_pressed(f)) result = mi.foot_released(f) ? "step" : "trip";
    bus.update(now);
    return result;
  }
  template <class F>
  bool press(F&& call) {
    bus.update(now);
    bool result = call();
    bus.update(now);
    return result;
  }
  void send(std::string_view name, Params params = {}) {
    bus.update(now);
    bus.post(name, params);
    bus.update(now);
  }

  // Messages of one kind (by the start of their description) in the log.
  Log only(std::string_view start) const {
    Log out;
    for (const auto& line : log) {
      if (line.rfind(start, 0) == 0) out.push_back(line);
    }
    return out;
  }
  int count(std::string_view start) const { return static_cast<int>(only(start).size()); }
  // Game times at which a message of that kind was posted.
  std::vector<double> times_of(std::string_view start) const {
    std::vector<double> out;
    for (const auto& [t, line] : timed) {
      if (line.rfind(start, 0) == 0) out.push_back(std::round(t * 100) / 100);
    }
    return out;
  }

  // Game times near which (one step either way) messages of that kind came.
  void expect_times(std::string_view start, const std::vector<double>& expected) const {
    auto got = times_of(start);
    ASSERT_EQ(got.size(), expected.size()) << start;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 0.0101) << start << " #" << i;
  }

  MessageBus bus;
  double now = 0.0;
  Log log;
  std::vector<std::pair<double, std::string>> timed;
  bool recorder_ = subscribe_recorder();
  MI mi{bus};
};

const MI::View OFF_OFF{"off", "off"};
const MI::View ON_ON{"on", "on"};
const MI::View ON_OFF{"on", "off"};
const MI::View OFF_ON{"off", "on"};

// The player's answer to a trip: it announces state 3 and schedules its own
// recovery to state 0 two seconds later.
class TrippingPlayer {
 public:
  explicit TrippingPlayer(MessageBus& bus) : bus_(bus) {
    bus_.subscribe(VGE_ACTION_Trip, [this](auto, const Params&) {
      bus_.post(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", std::int64_t{3}}});
      bus_.call_after(2.0, [this] { bus_.post(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", std::int64_t{0}}}); });
    });
  }

 private:
  MessageBus& bus_;
};

// ---------------------------------------------------------------- the walking rule

class Alternating : public Walk, public ::testing::WithParamInterface<double> {};

TEST_P(Alternating, StepsAtAnySpeedNeverTrip) {
  const double interval = GetParam();
  advance_to(1.0);
  for (int i = 0; i < 12; ++i) {
    std::string_view f = i % 2 ? MI::RIGHT : MI::LEFT;
    ASSERT_EQ(foot(f), "step") << "press " << i;
    // The other foot is free at once; this one is locked.
    EXPECT_EQ(mi.feet(), f == MI::LEFT ? OFF_ON : ON_OFF) << "press " << i;
    advance(interval);
  }
  EXPECT_EQ(count("OneStep"), 12);
  EXPECT_EQ(count("Trip"), 0);
  EXPECT_EQ(only("OneStep")[0], "OneStep lastFoot=L");
  EXPECT_EQ(only("OneStep")[1], "OneStep lastFoot=R");
}

INSTANTIATE_TEST_SUITE_P(Intervals, Alternating, ::testing::Values(0.0, 0.01, 0.05, 0.3, 0.99, 1.0, 1.5, 2.0, 3.0));

TEST_F(Walk, TheSameFootIsLockedUntilItsLockoutEndsWithOneShuffle) {
  advance_to(1.0);
  ASSERT_EQ(foot(MI::LEFT), "step");
  advance_to(1.5);
  ASSERT_EQ(foot(MI::RIGHT), "step");
  log.clear();

  advance_to(2.0);
  EXPECT_EQ(foot(MI::RIGHT), "refused");
  advance_to(3.48);
  EXPECT_EQ(foot(MI::RIGHT), "refused");
  // Refused presses make no sound at all.
  EXPECT_EQ(only("OneStep"), Log{});
  EXPECT_EQ(only("UpdateFeetView"), (Log{"UpdateFeetView L=on R=off"}));  // the 1.6 re-check only

  advance_to(3.51);  // past the 2.0 s re-check of the step at 1.5
  EXPECT_EQ(mi.feet(), ON_ON);
  expect_times("Shuffle", {3.5});
  EXPECT_EQ(mi.last_foot_button_pressed(), "N");

  // The freed foot steps without a trip; standing still after it shuffles again.
  advance_to(3.6);
  EXPECT_EQ(foot(MI::RIGHT), "step");
  EXPECT_EQ(count("Trip"), 0);
  advance_to(12.0);
  expect_times("Shuffle", {3.5, 5.6});
}

// The re-check is due at the step's stamp + 2.0 and runs on the first 10 ms step
// whose running sum reaches that; at some stamps (0.07 s and 14.24 s among them)
// that sum minus the stamp comes out a hair under 2.0. The lockout must still
// be over when its own re-check runs.
class LockoutEnd : public Walk, public ::testing::WithParamInterface<double> {};

TEST_P(LockoutEnd, TheSecondRecheckAlwaysFreesTheLastFoot) {
  advance_to(GetParam());
  ASSERT_EQ(foot(MI::LEFT), "step");
  advance_to(GetParam() + 1.99);
  EXPECT_EQ(mi.feet(), OFF_ON);
  advance_to(GetParam() + 2.01);
  EXPECT_EQ(mi.feet(), ON_ON);
  EXPECT_EQ(count("Shuffle"), 1);
}

INSTANTIATE_TEST_SUITE_P(StepTimes, LockoutEnd, ::testing::Values(0.07, 14.24, 62.55, 1.5, 10.0));

TEST_F(Walk, OnlyTheNewestStepsPairOfRechecksRuns) {
  advance_to(1.0);
  foot(MI::LEFT);
  advance_to(2.0);
  foot(MI::RIGHT);
  advance_to(6.0);
  // Re-checks of the step at 1.0: 1.1 (run), 3.0 (cancelled by the step at 2.0).
  // Re-checks of the step at 2.0: 2.1 and 4.0.
  std::vector<double> rechecks;
  for (double t : times_of("UpdateFeetView")) {
    if (t != 1.0 && t != 2.0) rechecks.push_back(t);
  }
  ASSERT_EQ(rechecks.size(), 3u);
  EXPECT_NEAR(rechecks[0], 1.1, 0.0101);
  EXPECT_NEAR(rechecks[1], 2.1, 0.0101);
  EXPECT_NEAR(rechecks[2], 4.0, 0.0101);
  expect_times("Shuffle", {4.0});
}

TEST_F(Walk, WalkingOffRefusesEveryFootAndEnablingReevaluatesAtOnce) {
  advance_to(1.0);
  foot(MI::LEFT);
  advance_to(1.2);
  send(VGE_MESSAGE_DisableWalk);
  EXPECT_EQ(mi.feet(), OFF_OFF);
  log.clear();
  EXPECT_FALSE(press([&] { return mi.foot_pressed(MI::RIGHT); }));
  EXPECT_FALSE(press([&] { return mi.foot_released(MI::RIGHT); }));
  EXPECT_EQ(log, Log{});

  advance_to(1.5);
  send(VGE_MESSAGE_EnableWalk);
  // The left foot stepped less than 2.0 s ago: still off.
  EXPECT_EQ(mi.feet(), OFF_ON);
  EXPECT_EQ(log, (Log{"EnableWalk", "UpdateFeetView L=off R=on"}));
  EXPECT_EQ(foot(MI::LEFT), "refused");
  EXPECT_EQ(foot(MI::RIGHT), "step");
}

TEST_F(Walk, AFootPressShowsThePressedFootBeforeTheStep) {
  advance_to(1.0);
  bus.update(now);
  ASSERT_TRUE(mi.foot_pressed(MI::LEFT));
  EXPECT_EQ(mi.feet(), (MI::View{"pressed", "on"}));
  EXPECT_EQ(log, (Log{"UpdateFeetView L=pressed R=on"}));
  ASSERT_TRUE(mi.foot_released(MI::LEFT));
  EXPECT_EQ(log, (Log{"UpdateFeetView L=pressed R=on", "OneStep lastFoot=L", "UpdateFeetView L=off R=on"}));
  EXPECT_EQ(mi.last_left_foot(), now);
  EXPECT_FALSE(mi.last_right_foot());
}

TEST_F(Walk, ALastFootLeftAloneForAHundredSecondsComesBackWithoutAShuffle) {
  advance_to(1.0);
  foot(MI::LEFT);
  bus.clear();  // as at a level's end: the pending re-checks are gone
  advance_to(100.0);
  send(VGE_MESSAGE_EnableWalk);  // a plain re-evaluation, 99 s after the step
  EXPECT_EQ(mi.feet(), ON_ON);
  EXPECT_EQ(count("Shuffle"), 0);
  EXPECT_EQ(mi.last_foot_button_pressed(), "L");
  advance_to(100.5);
  EXPECT_EQ(foot(MI::LEFT), "step");
}

TEST_F(Walk, PendingRechecksLiveOnTheBusButStampsOutliveThem) {
  advance_to(1.0);
  foot(MI::LEFT);
  bus.clear();
  advance_to(5.0);
  // No re-check ran, so nothing freed the foot.
  EXPECT_EQ(mi.feet(), OFF_ON);
  EXPECT_EQ(count("Shuffle"), 0);
  // The next evaluation, whatever starts it, sees the old stamp.
  send(VGE_MESSAGE_EnableWalk);
  EXPECT_EQ(mi.feet(), ON_ON);
  EXPECT_EQ(count("Shuffle"), 1);
}

// ---------------------------------------------------------------- trips

// Jumping clears both stamps, and the feet show "jump" (not off) for 0.2 s:
// a step in that window and the same foot again right after the jump ends is
// the way a same-foot press within a second reaches the trip test.
TEST_F(Walk, ATripAndTheSecondRecheckFallingDueTogether) {
  TrippingPlayer player(bus);
  send(VGE_MESSAGE_EnableJump);
  advance_to(1.0);
  ASSERT_TRUE(press([&] { return mi.jump(); }));
  advance_to(1.05);
  ASSERT_EQ(foot(MI::LEFT), "step");
  advance_to(1.19);
  ASSERT_EQ(foot(MI::RIGHT), "step");
  advance_to(1.2);  // the jump view ends: both on
  ASSERT_EQ(mi.feet(), ON_ON);
  log.clear();

  advance_to(1.25);
  EXPECT_EQ(foot(MI::RIGHT), "trip");
  EXPECT_EQ(log, (Log{"UpdateFeetView L=on R=pressed",
                      "Trip lastFoot=R",
                      "PlayerStateDidChange state=3",
                      "UpdateFeetView L=on R=off",  // judged with the old state
                      "UpdateHandsView L=off R=off",
                      "UpdateFeetView L=off R=off"}));
  EXPECT_EQ(mi.player_state(), 3);
  EXPECT_EQ(mi.last_left_foot(), now);
  EXPECT_EQ(mi.last_right_foot(), now);
  EXPECT_EQ(mi.last_foot_button_pressed(), "R");  // a trip leaves the last foot
  const double trip_time = now;

  advance_to(2.0);
  EXPECT_EQ(foot(MI::LEFT), "refused");
  EXPECT_FALSE(press([&] { return mi.hand_pressed(MI::LEFT); }));
  EXPECT_FALSE(press([&] { return mi.jump(); }));
  log.clear();

  // The recovery was scheduled first and runs first: its state change judges the
  // feet with state 3 still stored; the re-check that follows sees state 0 and
  // two full seconds, and frees both feet with one shuffle.
  advance_to(trip_time + 1.99);
  EXPECT_EQ(log, Log{});
  advance_to(trip_time + 2.01);
  EXPECT_EQ(log, (Log{"PlayerStateDidChange state=0",
                      "UpdateFeetView L=off R=off",
                      "UpdateHandsView L=on R=on",
                      "Shuffle",
                      "UpdateFeetView L=on R=on"}));
  expect_times("Shuffle", {3.25});
  EXPECT_EQ(times_of("Shuffle"), times_of("PlayerStateDidChange state=0"));
  EXPECT_EQ(mi.last_foot_button_pressed(), "N");
  EXPECT_EQ(foot(MI::RIGHT), "step");
  EXPECT_EQ(count("Trip"), 0);
}

TEST_F(Walk, EqualStampsNeverTrip) {
  advance_to(1.0);
  send(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", "3"}});
  send(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", "0"}});
  send(VGE_MESSAGE_SetControlSettingsToDefault);
  ASSERT_EQ(mi.last_left_foot(), mi.last_right_foot());
  advance_to(1.5);
  EXPECT_EQ(foot(MI::LEFT), "step");
}

TEST_F(Walk, TheLeftFootTripsLikeTheRight) {
  send(VGE_MESSAGE_EnableJump);
  advance_to(1.0);
  press([&] { return mi.jump(); });
  advance_to(1.05);
  ASSERT_EQ(foot(MI::RIGHT), "step");
  advance_to(1.15);
  ASSERT_EQ(foot(MI::LEFT), "step");
  advance_to(1.21);  // the jump view has ended: both on
  ASSERT_EQ(mi.feet(), ON_ON);
  EXPECT_EQ(foot(MI::LEFT), "trip");
  EXPECT_EQ(only("Trip"), Log{"Trip lastFoot=L"});
  // No player answered: stamps and the last foot are as they were.
  EXPECT_NEAR(*mi.last_left_foot(), 1.15, 1e-9);
  EXPECT_EQ(mi.last_foot_button_pressed(), "L");
  // The right foot is the earlier one: it steps.
  EXPECT_EQ(foot(MI::RIGHT), "step");
}

// ---------------------------------------------------------------- jumps

TEST_F(Walk, AJumpShowsJumpThenBothOnThenLocksTheLastFoot) {
  advance_to(1.0);
  foot(MI::LEFT);
  advance_to(1.5);
  foot(MI::RIGHT);
  advance_to(1.6);
  EXPECT_FALSE(press([&] { return mi.jump(); }));  // jumping is off by default
  send(VGE_MESSAGE_EnableJump);
  log.clear();

  ASSERT_TRUE(press([&] { return mi.jump(); }));
  EXPECT_EQ(log, (Log{"UpdateFeetView L=jump R=jump", "Jump"}));
  EXPECT_FALSE(mi.last_left_foot());
  EXPECT_FALSE(mi.last_right_foot());
  advance_to(1.79);
  EXPECT_EQ(mi.feet(), (MI::View{"jump", "jump"}));
  advance_to(1.81);
  EXPECT_EQ(mi.feet(), ON_ON);

  // The next plain evaluation sees the last foot with no stamp: off until the
  // other foot has stepped.
  send(VGE_MESSAGE_EnableWalk);
  EXPECT_EQ(mi.feet(), ON_OFF);
  EXPECT_EQ(foot(MI::RIGHT), "refused");
  EXPECT_EQ(foot(MI::LEFT), "step");
  EXPECT_EQ(mi.feet(), OFF_ON);
}

TEST_F(Walk, JumpIgnoresTheWalkingGateButNotTheTrip) {
  send(VGE_MESSAGE_EnableJump);
  send(VGE_MESSAGE_DisableWalk);
  log.clear();
  EXPECT_TRUE(press([&] { return mi.jump(); }));
  EXPECT_EQ(log, (Log{"UpdateFeetView L=off R=off", "Jump"}));

  send(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", std::int64_t{3}}});
  log.clear();
  EXPECT_FALSE(press([&] { return mi.jump(); }));
  EXPECT_EQ(log, Log{});
}

TEST_F(Walk, ASecondJumpRestartsTheJumpView) {
  send(VGE_MESSAGE_EnableJump);
  advance_to(1.0);
  press([&] { return mi.jump(); });
  advance_to(1.1);
  press([&] { return mi.jump(); });
  advance_to(1.29);
  EXPECT_EQ(mi.feet(), (MI::View{"jump", "jump"}));
  advance_to(1.31);
  EXPECT_EQ(mi.feet(), ON_ON);
  EXPECT_EQ(count("UpdateFeetView L=on R=on"), 1);
}

// ---------------------------------------------------------------- player state

struct StateCase {
  int stored;
  Params message;
  bool reevaluated;
  int after;
  bool restamped;
};

class PlayerState : public Walk, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PlayerState, ChangesReevaluateAndTrippingRestamps) {
  const auto& c = GetParam();
  send(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", std::int64_t{c.stored}}});
  advance_to(1.0);
  foot(MI::LEFT);
  advance_to(1.5);
  const auto left_before = mi.last_left_foot();
  const auto right_before = mi.last_right_foot();
  log.clear();
  send(VGE_MESSAGE_PlayerStateDidChange, c.message);
  EXPECT_EQ(mi.player_state(), c.after);
  EXPECT_EQ(count("UpdateFeetView"), c.reevaluated ? 1 : 0);
  EXPECT_EQ(count("UpdateHandsView"), c.reevaluated ? 1 : 0);
  EXPECT_EQ(mi.last_left_foot(), c.restamped ? std::optional<double>(now) : left_before);
  EXPECT_EQ(mi.last_right_foot(), c.restamped ? std::optional<double>(now) : right_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerState,
                         ::testing::Values(StateCase{0, Params{{"state", std::int64_t{1}}}, true, 1, false},
                                           StateCase{1, Params{{"state", std::int64_t{1}}}, false, 1, false},
                                           StateCase{1, Params{{"state", "2"}}, true, 2, false},
                                           StateCase{2, Params{}, false, 2, false},
                                           StateCase{0, Params{{"state", std::int64_t{3}}}, true, 3, true},
                                           StateCase{3, Params{{"state", std::int64_t{3}}}, false, 3, true},
                                           StateCase{3, Params{{"state", 0.0}}, true, 0, false}));

// ---------------------------------------------------------------- hands

TEST_F(Walk, AHandPressShowsForATenthOfASecond) {
  advance_to(1.0);
  EXPECT_TRUE(press([&] { return mi.hand_pressed(MI::LEFT); }));
  EXPECT_EQ(log, Log{"Hand Hand=L"});
  EXPECT_EQ(mi.last_left_hand(), now);
  advance_to(1.05);
  EXPECT_TRUE(press([&] { return mi.hand_pressed(MI::RIGHT); }));
  // The second press moved the end of the hand view: one evaluation, at 1.15.
  advance_to(1.5);
  expect_times("UpdateHandsView", {1.15});
  EXPECT_EQ(only("UpdateHandsView"), Log{"UpdateHandsView L=on R=on"});
}

TEST_F(Walk, AHandViewEvaluatedInsideItsTenthShowsThePress) {
  advance_to(1.0);
  press([&] { return mi.hand_pressed(MI::RIGHT); });
  advance_to(1.05);
  send(VGE_MESSAGE_EnableHands);
  EXPECT_EQ(mi.hands(), (MI::View{"on", "pressed"}));
}

TEST_F(Walk, AClapShowsBothHandsPressedThenBothOn) {
  advance_to(1.0);
  EXPECT_TRUE(press([&] { return mi.hands_clapped(); }));
  EXPECT_EQ(log, (Log{"UpdateHandsView L=pressed R=pressed", "HandsClapped"}));
  advance_to(1.09);
  EXPECT_EQ(mi.hands(), (MI::View{"pressed", "pressed"}));
  advance_to(1.11);
  EXPECT_EQ(mi.hands(), ON_ON);
  EXPECT_EQ(mi.last_left_hand(), mi.last_right_hand());
}

struct HandGateCase {
  std::string name;
  std::string_view message;  // sent before the press
  bool hand_allowed;
  bool clap_allowed;
};

class HandGates : public Walk, public ::testing::WithParamInterface<HandGateCase> {};

TEST_P(HandGates, RefuseHandsAndClapsWhenClosedOrTripping) {
  if (GetParam().message == VGE_MESSAGE_PlayerStateDidChange) {
    send(GetParam().message, Params{{"state", std::int64_t{3}}});
  } else if (!GetParam().message.empty()) {
    send(GetParam().message);
  }
  log.clear();
  EXPECT_EQ(press([&] { return mi.hand_pressed(MI::LEFT); }), GetParam().hand_allowed);
  EXPECT_EQ(press([&] { return mi.hands_clapped(); }), GetParam().clap_allowed);
  EXPECT_EQ(count("Hand Hand=L"), GetParam().hand_allowed ? 1 : 0);
  EXPECT_EQ(count("HandsClapped"), GetParam().clap_allowed ? 1 : 0);
  if (!GetParam().hand_allowed && !GetParam().clap_allowed) {
    EXPECT_EQ(log, Log{});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandGates,
                         ::testing::Values(HandGateCase{"Open", "", true, true},
                                           HandGateCase{"GateOff", VGE_MESSAGE_DisableHands, false, false},
                                           HandGateCase{"Tripping", VGE_MESSAGE_PlayerStateDidChange, false, false},
                                           HandGateCase{"WalkOff", VGE_MESSAGE_DisableWalk, true, true}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- turning and gates

TEST_F(Walk, RotationPostsTheAngleOnlyWithTheTurningGateOpen) {
  EXPECT_TRUE(press([&] { return mi.rotate_by(0.25); }));
  EXPECT_TRUE(press([&] { return mi.rotate_by(-1.5); }));
  EXPECT_EQ(log, (Log{"RotatePlayerFromAngle value=0.25", "RotatePlayerFromAngle value=-1.5"}));
  send(VGE_MESSAGE_DisableRotation);
  log.clear();
  EXPECT_FALSE(press([&] { return mi.rotate_by(0.25); }));
  EXPECT_EQ(log, Log{});
  send(VGE_MESSAGE_EnableRotation);
  EXPECT_TRUE(press([&] { return mi.rotate_by(0.5); }));
}

TEST_F(Walk, LockingClosesEveryGateAndTurnsBothViewsOff) {
  advance_to(1.0);
  foot(MI::LEFT);
  log.clear();
  mi.lock_controls();
  EXPECT_EQ(log, (Log{"UpdateFeetView L=off R=off", "UpdateHandsView L=off R=off"}));
  EXPECT_FALSE(mi.player_can_walk() || mi.player_can_rotate() || mi.player_can_jump() || mi.player_can_use_hands());
  log.clear();
  EXPECT_EQ(foot(MI::RIGHT), "refused");
  EXPECT_FALSE(press([&] { return mi.rotate_by(1.0); }));
  EXPECT_FALSE(press([&] { return mi.hands_clapped(); }));
  EXPECT_EQ(only("RotatePlayerFromAngle"), Log{});
  EXPECT_EQ(only("HandsClapped"), Log{});
  // Stamps persist: the left foot is still the last one after unlocking.
  send(VGE_MESSAGE_SetControlSettingsToDefault);
  EXPECT_EQ(mi.feet(), OFF_ON);
}

TEST_F(Walk, DefaultsOpenEverythingButJumping) {
  send(VGE_MESSAGE_EnableJump);
  send(VGE_MESSAGE_PlayerStateDidChange, Params{{"state", std::int64_t{2}}});
  mi.lock_controls();
  log.clear();
  send(VGE_MESSAGE_SetControlSettingsToDefault);
  EXPECT_TRUE(mi.player_can_walk());
  EXPECT_TRUE(mi.player_can_rotate());
  EXPECT_TRUE(mi.player_can_use_hands());
  EXPECT_FALSE(mi.player_can_jump());
  EXPECT_EQ(mi.player_state(), 0);
  EXPECT_EQ(log, (Log{"SetControlSettingsToDefault", "UpdateFeetView L=on R=on", "UpdateHandsView L=on R=on"}));
}

TEST_F(Walk, SwimmingReevaluatesHandsThenFeetAndChangesNoGate) {
  for (auto message : {VGE_MESSAGE_EnableSwim, VGE_MESSAGE_DisableSwim}) {
    log.clear();
    send(message);
    EXPECT_EQ(log, (Log{describe(message, {}), "UpdateHandsView L=on R=on", "UpdateFeetView L=on R=on"}));
    EXPECT_TRUE(mi.player_can_walk() && mi.player_can_use_hands());
  }
}

TEST_F(Walk, ANewInterpreterStartsLocked) {
  MessageBus other;
  MI fresh(other);
  EXPECT_EQ(fresh.feet(), OFF_OFF);
  EXPECT_EQ(fresh.hands(), OFF_OFF);
  EXPECT_FALSE(fresh.foot_pressed(MI::LEFT));
  EXPECT_FALSE(fresh.last_foot_button_pressed());
}

TEST_F(Walk, AnInterpreterGoneBeforeItsRechecksLeavesNothingBehind) {
  auto other = std::make_unique<MI>(bus);
  bus.post(VGE_MESSAGE_SetControlSettingsToDefault);
  advance_to(1.0);
  bus.update(now);
  other->foot_pressed(MI::LEFT);
  other->foot_released(MI::LEFT);
  other.reset();
  advance_to(4.0);  // the gone interpreter's block and re-checks must not run
  EXPECT_EQ(count("Shuffle"), 0);
}

TEST_F(Walk, UnknownFeetAndHandsAreRefused) {
  EXPECT_FALSE(press([&] { return mi.foot_pressed("X"); }));
  EXPECT_FALSE(press([&] { return mi.foot_released("N"); }));
  EXPECT_FALSE(press([&] { return mi.hand_pressed(""); }));
  EXPECT_EQ(log, Log{});
}

}  // namespace
}  // namespace vh2
