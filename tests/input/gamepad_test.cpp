/*
 * Feeds virtual SDL pads into an InputSource and checks the action events, held states, turn rate,
 * rumble and captured button names that come out. The usual path is to attach a pad, open the
 * source, move a control, then poll and compare. The order matters, because the source looks for a
 * pad when it is opened and reports changes when it is polled. A pad with an SDL mapping is read
 * as a game controller and another as a raw joystick, so several tests run for both kinds. Where
 * capture_button has to wait for input, Later supplies it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/input_source.h"
#include "tests/input/sdl_session.h"
#include "tests/input/virtual_pad.h"

namespace vh2 {
namespace {

using test::Later;
using test::VirtualPad;
using Kind = VirtualPad::Kind;

// (action, phase) pairs, the part of the events these tests look at.
using Seen = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the events, so the comparisons also fix the order in which actions are
// reported.
Seen seen(const std::vector<InputEvent>& events) {
  Seen out;
  for (const auto& e : events) out.emplace_back(e.action, e.phase);
  return out;
}

class PadTest : public test::SdlSession {
 protected:
  // Has to run before open() for the pad to be found. A failed ASSERT leaves this helper but not
  // the test that called it. The joystick count catches a real pad on the machine, which the
  // source might otherwise pick.
  void attach(Kind kind, const char* name = "Test Pad", bool with_rumble = true) {
    vpad_ = std::make_unique<VirtualPad>(kind, name, with_rumble);
    ASSERT_TRUE(vpad_->ok()) << SDL_GetError();
    ASSERT_EQ(SDL_NumJoysticks(), 1) << "a joystick other than the test's own is attached";
  }
  void open() { source_ = std::make_unique<InputSource>(keys_, "Vesper Hollow II", pads_); }
  // Releases the source before the pad it reads, and both before the base class teardown. The
  // member destructors would be too late for that, since they run after TearDown.
  void TearDown() override {
    source_.reset();
    vpad_.reset();
    SdlSession::TearDown();
  }

  // Puts the trigger where a controller reading of `fraction` results: for a
  // known pad through SDL's mapping of the raw axis, for an unknown pad as the
  // raw axis itself. The reading is the nearest whole axis value.
  void trigger(int axis, double fraction) {
    if (source_->pad().recognised()) {
      // Rounding falls on the useful side of both trigger limits: 0.5 becomes 16384 of 32767, just
      // over the press limit, and 0.35 becomes 11468, just under the release limit.
      int target = static_cast<int>(std::lround(fraction * 32767));
      // SDL returns a controller here only if it is already open, so this is the one the source
      // opened and trigger() needs open() first.
      auto* controller = SDL_GameControllerFromInstanceID(
          SDL_JoystickGetDeviceInstanceID(0));
      ASSERT_NE(controller, nullptr);
      auto which = axis == 4 ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
      // A mapped trigger squeezes the raw range -32768 to 32767 into 0 to 32767, so the target is
      // stretched and shifted back: 16384 gives a guess of 1. SDL's integer rounding can land
      // slightly off, so the loop tries raw values within 4 of the guess, kept inside the axis
      // range, and stops at the first that reads exactly as wanted.
      int guess = static_cast<int>(std::lround(target * 65535.0 / 32767.0)) - 32768;
      for (int raw = std::max(-32768, guess - 4); raw <= std::min(32767, guess + 4); ++raw) {
        vpad_->axis(axis, raw);
        // Without this the controller would still report the reading from before the axis moved.
        SDL_JoystickUpdate();
        if (SDL_GameControllerGetAxis(controller, which) == target) return;
      }
      FAIL() << "no raw value gives the trigger reading " << fraction;
    } else {
      vpad_->axis(axis, static_cast<int>(std::lround(fraction * 32767)));
    }
  }
  void stick(double fraction) { vpad_->axis(0, static_cast<int>(std::lround(fraction * 32767))); }

  // Declared before source_, so both maps outlive it. Bindings changed in pads_ after open() count
  // from the next poll.
  KeyMap keys_;
  PadMap pads_;
  std::unique_ptr<VirtualPad> vpad_;
  std::unique_ptr<InputSource> source_;
};

// ---------------------------------------------------------------- finding the pad

TEST_F(PadTest, AKnownPadIsReadAsAGameController) {
  attach(Kind::Known, "Vh2 Known Pad");
  open();
  EXPECT_TRUE(source_->pad().connected());
  EXPECT_TRUE(source_->pad().recognised());
  EXPECT_EQ(source_->pad().name(), "Vh2 Known Pad");
}

TEST_F(PadTest, AnUnknownPadFallsBackToTheRawJoystick) {
  attach(Kind::Unknown, "Vh2 Raw Pad");
  open();
  EXPECT_TRUE(source_->pad().connected());
  EXPECT_FALSE(source_->pad().recognised());
  EXPECT_EQ(source_->pad().name(), "Vh2 Raw Pad");
}

// A source opened without a pad stays without one: the press gives no event and the turn rate is
// zero.
TEST_F(PadTest, APadPluggedInLaterIsNotSeen) {
  open();
  attach(Kind::Known);
  EXPECT_FALSE(source_->pad().connected());
  vpad_->button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(source_->poll().empty());
  EXPECT_EQ(source_->turn_rate(), 0.0);
}

// A mapping applies to one GUID, so a probe pad is made first just to read it. The later pad
// repeats the probe's name, vendor and product to get the same GUID.
TEST_F(PadTest, APlayersOwnMappingMakesAnUnknownPadKnown) {
  constexpr Uint16 vendor = 0x1234, product = 0x5678;
  std::string guid;
  {
    VirtualPad probe(Kind::Unknown, "Vh2 Mapped Pad", true, vendor, product);
    ASSERT_TRUE(probe.ok());
    guid = probe.guid();
  }
  // SDL reads the mapping variable when its controller support starts, so it is stopped here and
  // started again by SetUp once the variable is set.
  SDL_Quit();
  // A mapping line as the usual tools write it: the GUID without its name check
  // sum. Raw button 3 is this pad's bottom face button; its triggers are axes 2 and 3.
  guid.replace(4, 4, "0000");
  std::string mapping = guid + ",Mapped by the player,a:b3,b:b2,x:b1,y:b0,start:b7,lefttrigger:a2,righttrigger:a3";
  setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
  SdlSession::SetUp();
  vpad_ = std::make_unique<VirtualPad>(Kind::Unknown, "Vh2 Mapped Pad", true, vendor, product);
  ASSERT_TRUE(vpad_->ok());
  open();
  // The environment belongs to the whole process, so the mapping would otherwise reach tests that
  // run later.
  unsetenv("SDL_GAMECONTROLLERCONFIG");

  ASSERT_TRUE(source_->pad().recognised());
  EXPECT_EQ(source_->pad().name(), "Mapped by the player");
  // On an unmapped pad raw button 3 is shake and 0 is confirm. The mapping swaps them: a:b3 makes
  // 3 confirm and skip, and y:b0 makes 0 shake.
  vpad_->button(3, true);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"confirm", "down"}, {"skip", "down"}}));
  vpad_->button(0, true);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"shake", "down"}}));
  vpad_->axis(2, 32767);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"foot_left", "down"}}));
}

// ---------------------------------------------------------------- buttons

struct ButtonCase {
  int button;
  // Events expected from the press, in order; empty for a button without an action.
  Seen down;
};

class KnownPadButtons : public PadTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(KnownPadButtons, ReportTheActionsBoundToTheirPosition) {
  attach(Kind::Known);
  open();
  // Clears out anything left from attaching and opening, so the next poll shows the button alone.
  source_->poll();
  vpad_->button(GetParam().button, true);
  EXPECT_EQ(seen(source_->poll()), GetParam().down);
  Seen up;
  for (const auto& [action, phase] : GetParam().down) up.emplace_back(action, "up");
  vpad_->button(GetParam().button, false);
  EXPECT_EQ(seen(source_->poll()), up);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownPadButtons,
    ::testing::Values(ButtonCase{SDL_CONTROLLER_BUTTON_A, {{"confirm", "down"}, {"skip", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_B, {{"cancel", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_BACK, {{"cancel", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_Y, {{"shake", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_START, {{"pause", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {{"hand_left", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_DPAD_UP, {{"phone_upright", "down"}, {"menu_up", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_DPAD_LEFT, {{"volume_down", "down"}, {"menu_left", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_GUIDE, {}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_LEFTSTICK, {{"repeat_line", "down"}}},
                      ButtonCase{SDL_CONTROLLER_BUTTON_RIGHTSTICK, {{"stop_speech", "down"}}}));

class UnknownPadButtons : public PadTest, public ::testing::WithParamInterface<ButtonCase> {};

// Raw numbers take fixed positions: 0 acts as A, 3 as Y and 7 as Start, while 10 and 11 do
// nothing. The release is checked by its number of events alone.
TEST_P(UnknownPadButtons, ReportTheActionsOfTheirXboxLikeNumber) {
  attach(Kind::Unknown);
  open();
  source_->poll();
  vpad_->button(GetParam().button, true);
  EXPECT_EQ(seen(source_->poll()), GetParam().down);
  vpad_->button(GetParam().button, false);
  EXPECT_EQ(source_->poll().size(), GetParam().down.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownPadButtons,
                         ::testing::Values(ButtonCase{0, {{"confirm", "down"}, {"skip", "down"}}},
                                           ButtonCase{1, {{"cancel", "down"}}}, ButtonCase{3, {{"shake", "down"}}},
                                           ButtonCase{4, {{"hand_left", "down"}}},
                                           ButtonCase{5, {{"hand_right", "down"}}},
                                           ButtonCase{6, {{"cancel", "down"}}}, ButtonCase{7, {{"pause", "down"}}},
                                           ButtonCase{8, {{"repeat_line", "down"}}},
                                           ButtonCase{9, {{"stop_speech", "down"}}}, ButtonCase{10, {}},
                                           ButtonCase{11, {}}));

// Binding turn_left leaves the other actions alone, so X keeps unplug_headphones and reports both.
// The hold ends once the release has been polled.
TEST_F(PadTest, HeldButtonsAndRebindingsCountOnThePad) {
  attach(Kind::Known);
  open();
  pads_.bind(Action::TURN_LEFT, {"X"});
  vpad_->button(SDL_CONTROLLER_BUTTON_X, true);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"unplug_headphones", "down"}, {"turn_left", "down"}}));
  EXPECT_TRUE(source_->is_held(Action::TURN_LEFT));
  EXPECT_TRUE(source_->pad().is_held("turn_left"));
  vpad_->button(SDL_CONTROLLER_BUTTON_X, false);
  source_->poll();
  EXPECT_FALSE(source_->is_held(Action::TURN_LEFT));
}

// ---------------------------------------------------------------- hats

struct HatStep {
  Uint8 hat;
  Seen events;
};

TEST_F(PadTest, AnUnknownPadsHatReportsOnlyItsNamedDirections) {
  attach(Kind::Unknown);
  open();
  // Unbinding the menu actions leaves one action for each hat direction.
  pads_.bind("menu_up", {});
  pads_.bind("menu_down", {});
  pads_.bind("menu_left", {});
  pads_.bind("menu_right", {});
  // Each step starts from the hat position of the step before. A diagonal counts as no direction,
  // so moving from up to left-up releases up without pressing left. A direct move from left to
  // right reports the release before the press.
  const std::vector<HatStep> steps = {
      {SDL_HAT_UP, {{"phone_upright", "down"}}},
      {SDL_HAT_LEFTUP, {{"phone_upright", "up"}}},
      {SDL_HAT_LEFT, {{"volume_down", "down"}}},
      {SDL_HAT_RIGHT, {{"volume_down", "up"}, {"volume_up", "down"}}},
      {SDL_HAT_CENTERED, {{"volume_up", "up"}}},
      {SDL_HAT_RIGHTDOWN, {}},
      {SDL_HAT_DOWN, {{"phone_sideways", "down"}}},
      {SDL_HAT_LEFTDOWN, {{"phone_sideways", "up"}}},
      {SDL_HAT_CENTERED, {}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    vpad_->hat(steps[i].hat);
    EXPECT_EQ(seen(source_->poll()), steps[i].events) << "step " << i;
  }
}

TEST_F(PadTest, AKnownPadsDpadIsButtons) {
  attach(Kind::Known);
  open();
  vpad_->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  vpad_->hat(SDL_HAT_UP);  // the raw hat is not part of a known pad's layout
  EXPECT_EQ(seen(source_->poll()), (Seen{{"phone_sideways", "down"}, {"menu_down", "down"}}));
}

// ---------------------------------------------------------------- triggers

class Triggers : public PadTest, public ::testing::WithParamInterface<Kind> {};

// The gap between the two limits keeps a trigger held near one of them from flickering. The same
// reading of 0.4 is therefore not a press on the way up but still held on the way down from 0.9,
// and 0.45 after a release is not yet a new press.
TEST_P(Triggers, PressAtHalfAndReleaseAtThirtyFivePercent) {
  attach(GetParam());
  open();
  EXPECT_TRUE(source_->poll().empty()) << "a resting trigger is not pressed";

  struct Step {
    double reading;
    Seen events;
  };
  const std::vector<Step> steps = {
      {0.4, {}},
      {0.5, {{"foot_left", "down"}}},
      {0.9, {}},
      {0.4, {}},
      {0.36, {}},
      {0.35, {{"foot_left", "up"}}},
      {0.45, {}},
      {0.6, {{"foot_left", "down"}}},
      {0.0, {{"foot_left", "up"}}},
  };
  // Follows the last phase seen, so is_held is checked on the steps without events too; at 0.36 it
  // must still be true.
  bool held = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    trigger(4, steps[i].reading);
    EXPECT_EQ(seen(source_->poll()), steps[i].events) << "step " << i << " at " << steps[i].reading;
    if (!steps[i].events.empty()) held = steps[i].events[0].second == "down";
    EXPECT_EQ(source_->is_held("foot_left"), held) << "step " << i;
  }

  // Both at once: the left trigger is reported first.
  trigger(4, 1.0);
  trigger(5, 1.0);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"foot_left", "down"}, {"foot_right", "down"}}));
}

// Covers every TEST_P on Triggers, including the capture test further down.
INSTANTIATE_TEST_SUITE_P(Pads, Triggers, ::testing::Values(Kind::Known, Kind::Unknown),
                         [](const auto& info) { return info.param == Kind::Known ? "Known" : "Unknown"; });

// ---------------------------------------------------------------- the stick

struct StickCase {
  double x;
  double turn;
};

class Stick : public PadTest, public ::testing::WithParamInterface<std::pair<Kind, StickCase>> {};

TEST_P(Stick, TurnsProportionallyOutsideTheDeadZone) {
  attach(GetParam().first);
  open();
  stick(GetParam().second.x);
  source_->poll();
  // The axis takes whole numbers, so a position such as 0.625 is only met approximately.
  EXPECT_NEAR(source_->turn_rate(), GetParam().second.turn, 1e-4) << "stick at " << GetParam().second.x;
}

std::vector<std::pair<Kind, StickCase>> stick_cases() {
  // The values fit a dead zone of 0.25 with the rest stretched to the full range: 0.625 gives
  // (0.625 - 0.25) / 0.75 = 0.5, and 0.26 gives 0.01 / 0.75 = 0.01333. The turn rate thus grows
  // from zero at the edge of the zone instead of jumping.
  const StickCase cases[] = {{0.0, 0.0},  {0.2, 0.0},   {-0.2, 0.0}, {0.625, 0.5}, {-0.625, -0.5},
                             {1.0, 1.0},  {-1.0, -1.0}, {0.4, 0.2},  {0.26, 0.01333}};
  std::vector<std::pair<Kind, StickCase>> out;
  for (Kind k : {Kind::Known, Kind::Unknown}) {
    for (const auto& c : cases) out.emplace_back(k, c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Stick, ::testing::ValuesIn(stick_cases()));

// Full deflection shows up in turn_rate alone, with no turn_left event or hold. The raw value sent
// is -32767, and it must read as -1.
TEST_F(PadTest, TheStickIsNotABinding) {
  attach(Kind::Known);
  open();
  stick(-1.0);
  EXPECT_TRUE(source_->poll().empty());
  EXPECT_FALSE(source_->is_held(Action::TURN_LEFT));
  EXPECT_DOUBLE_EQ(source_->turn_rate(), -1.0);
}

// ---------------------------------------------------------------- rumble

TEST_F(PadTest, AKnownPadRumblesBothMotorsForTheGivenTime) {
  attach(Kind::Known);
  open();
  EXPECT_TRUE(source_->pad().rumble());
  ASSERT_EQ(vpad_->rumbles().size(), 1u);
  EXPECT_EQ(vpad_->rumbles()[0], (std::pair<Uint16, Uint16>{0xFFFF, 0xFFFF}));

  double started = monotonic_seconds();
  EXPECT_TRUE(source_->pad().rumble(0.5, 0.05));
  ASSERT_EQ(vpad_->rumbles().size(), 2u);
  // Half of 65535 is 32767.5, which rounds up to 0x8000.
  EXPECT_EQ(vpad_->rumbles()[1], (std::pair<Uint16, Uint16>{0x8000, 0x8000}));
  // SDL stops the motors itself once the time is up.
  while (vpad_->rumbles().size() < 3 && monotonic_seconds() - started < 2.0) {
    // SDL checks whether the time is up while it updates its joysticks, so the stop needs
    // continued polling. The two second limit keeps a missing stop from hanging the test.
    source_->poll();
    SDL_Delay(5);
  }
  ASSERT_EQ(vpad_->rumbles().size(), 3u);
  EXPECT_EQ(vpad_->rumbles()[2], (std::pair<Uint16, Uint16>{0, 0}));
  // A little under the 0.05 asked for, to leave room for timer rounding.
  EXPECT_GE(monotonic_seconds() - started, 0.045);
}

TEST_F(PadTest, RumbleIsRefusedByAPadWithoutMotorsAndByAnUnknownPad) {
  attach(Kind::Known, "No Motors", /*with_rumble=*/false);
  open();
  EXPECT_FALSE(source_->pad().rumble());
  // Both must go before the next attach, which insists on a single joystick.
  source_.reset();
  vpad_.reset();

  // This pad does have motors, so the refusal comes from its being unknown, and no rumble may
  // reach it.
  attach(Kind::Unknown);
  open();
  EXPECT_FALSE(source_->pad().rumble());
  EXPECT_TRUE(vpad_->rumbles().empty());
}

// ---------------------------------------------------------------- pulled out

TEST_F(PadTest, APadPulledOutStaysConnectedAndReadsZero) {
  attach(Kind::Known);
  open();
  trigger(4, 0.8);
  stick(1.0);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"foot_left", "down"}}));
  vpad_->detach();
  // Losing the pad releases what it held: the trigger gets its up event although it was last at
  // 0.8, and the stick no longer turns.
  auto events = seen(source_->poll());
  EXPECT_EQ(events, (Seen{{"foot_left", "up"}}));
  // Stays true after the loss, so connected() cannot be used to tell whether the pad is still
  // there.
  EXPECT_TRUE(source_->pad().connected());
  EXPECT_EQ(source_->turn_rate(), 0.0);
  EXPECT_FALSE(source_->pad().rumble());
}

// ---------------------------------------------------------------- capture

TEST_P(Triggers, CaptureButtonTakesAHeldTriggerAndReportsOnlyItsRelease) {
  // A trigger already past the press limit is taken without a new press. The capture uses up the
  // press but records it as held, so no down event follows. At 0.4 it is still above the release
  // limit, and 0.35 gives an up event with no down before it.
  attach(GetParam());
  open();
  trigger(4, 0.6);
  EXPECT_EQ(source_->capture_button(1.0), "lefttrigger");
  EXPECT_TRUE(source_->poll().empty());
  trigger(4, 0.4);
  EXPECT_TRUE(source_->poll().empty());
  trigger(4, 0.35);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"foot_left", "up"}}));

  trigger(5, 0.7);
  EXPECT_EQ(source_->capture_button(1.0), "righttrigger");
  EXPECT_TRUE(source_->poll().empty());
}

struct CaptureButtonCase {
  Kind kind;
  int button;
  std::string name;
};

class CaptureButton : public PadTest, public ::testing::WithParamInterface<CaptureButtonCase> {};

TEST_P(CaptureButton, ReturnsTheNameOfTheButtonPressedWhileWaiting) {
  attach(GetParam().kind);
  open();
  std::optional<std::string> got;
  {
    // This thread is busy inside capture_button, so the press has to come from Later. The inner
    // block ends Later before the result is checked.
    Later press([this] { vpad_->button(GetParam().button, true); });
    got = source_->capture_button(2.0);
  }
  EXPECT_EQ(got, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureButton,
                         ::testing::Values(CaptureButtonCase{Kind::Known, SDL_CONTROLLER_BUTTON_Y, "y"},
                                           CaptureButtonCase{Kind::Known, SDL_CONTROLLER_BUTTON_GUIDE, "guide"},
                                           CaptureButtonCase{Kind::Known, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "dpright"},
                                           CaptureButtonCase{Kind::Unknown, 2, "x"},
                                           CaptureButtonCase{Kind::Unknown, 9, "rightstick"}));

TEST_F(PadTest, CaptureButtonSkipsUnnamedButtonsAndOtherKeys) {
  attach(Kind::Unknown);
  open();
  std::optional<std::string> got;
  {
    // Button 7 is the first input here that has a pad name; the capture has to pass over
    // everything before it and keep waiting.
    Later press([this] {
      vpad_->button(11, true);  // no name in the Xbox-like numbering
      test::push_key(SDLK_a, true);
      vpad_->button(11, false);
      vpad_->button(7, true);
    });
    got = source_->capture_button(2.0);
  }
  EXPECT_EQ(got, "start");
}

TEST_F(PadTest, CaptureButtonTakesAHatDirectionAndRemembersIt) {
  attach(Kind::Unknown);
  open();
  std::optional<std::string> got;
  {
    Later press([this] {
      vpad_->hat(SDL_HAT_RIGHTUP);  // a diagonal has no name
      // Gives the capture time to see the diagonal by itself before the hat moves on.
      SDL_Delay(30);
      vpad_->hat(SDL_HAT_UP);
    });
    got = source_->capture_button(2.0);
  }
  EXPECT_EQ(got, "dpup");
  // The captured direction already counts as held, so it gives no down event, yet centring the hat
  // releases both actions bound to it.
  EXPECT_TRUE(source_->poll().empty());
  vpad_->hat(SDL_HAT_CENTERED);
  EXPECT_EQ(seen(source_->poll()), (Seen{{"phone_upright", "up"}, {"menu_up", "up"}}));
}

struct LetGoCase {
  const char* label;
  Kind kind;
  void (*hold)(VirtualPad&, bool down);  // down, or let go
  const char* action;
  int captured_button;
};

class LetGoDuringCapture : public PadTest, public ::testing::WithParamInterface<LetGoCase> {};

// The release arrives while capture_button is taking the input, so no later poll is there to
// notice it. The capture itself has to clear the hold, or the action would stay stuck.
TEST_P(LetGoDuringCapture, IsNoLongerHeld) {
  const LetGoCase& c = GetParam();
  attach(c.kind);
  open();
  c.hold(*vpad_, true);
  // Registers the hold before the capture begins, so that there is something to let go.
  source_->poll();
  ASSERT_TRUE(source_->is_held(c.action));
  std::optional<std::string> got;
  {
    Later release([&] {
      c.hold(*vpad_, false);
      SDL_Delay(50);  // let go first, then the press the capture takes
      vpad_->button(c.captured_button, true);
    });
    got = source_->capture_button(2.0);
  }
  // Each row uses the button called y on its kind of pad: SDL's Y on a known one, raw number 3 on
  // an unknown one.
  EXPECT_EQ(got, "y");
  EXPECT_FALSE(source_->is_held(c.action));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LetGoDuringCapture,
    ::testing::Values(
        LetGoCase{"KnownButton", Kind::Known,
                  [](VirtualPad& p, bool down) { p.button(SDL_CONTROLLER_BUTTON_X, down); }, "unplug_headphones",
                  SDL_CONTROLLER_BUTTON_Y},
        LetGoCase{"UnknownButton", Kind::Unknown, [](VirtualPad& p, bool down) { p.button(2, down); },
                  "unplug_headphones", 3},
        LetGoCase{"UnknownHat", Kind::Unknown,
                  [](VirtualPad& p, bool down) { p.hat(down ? SDL_HAT_UP : SDL_HAT_CENTERED); }, "phone_upright", 3}),
    [](const ::testing::TestParamInfo<LetGoCase>& info) { return std::string(info.param.label); });

TEST_F(PadTest, CaptureButtonEndsOnEscapeEvenWithAPad) {
  attach(Kind::Known);
  open();
  // Starts with a value, so an empty result can only come from the capture.
  std::optional<std::string> got = "none";
  {
    Later press([] { test::push_key(SDLK_ESCAPE, true); });
    got = source_->capture_button(2.0);
  }
  EXPECT_EQ(got, std::nullopt);
}

}  // namespace
}  // namespace vh2
