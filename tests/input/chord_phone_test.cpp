/*
 * Tests two things: how body presses are joined into chords, and how a phone reports the way it is
 * turned. A chord scenario is a list of timed steps played in order into a fresh ChordResolver,
 * and the presses that come out of each step are compared with the expected ones. The phone tests
 * put a Phone on a MessageBus and listen for its rotation messages, so what matters there is
 * whether an answer comes inside a call or waits for the next bus.update. Times are passed in as
 * plain numbers, so the tests do not wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/message_names.h"
#include "input/chord_resolver.h"
#include "input/phone.h"

namespace vh2 {
namespace {

using Presses = std::vector<Press>;

// ---------------------------------------------------------------- chords

// One step of a chord scenario: feed an event, or update at a time.
struct Op {
  enum Kind { Feed, Update, Clear } kind;
  std::string action;  // Feed only
  std::string phase;   // Feed only
  double t;
  Presses expected;
};

// The phase sits last with a default of "down", so a release has to pass an empty expected list
// before it can say "up".
Op feed(std::string action, double t, Presses expected = {}, std::string phase = "down") {
  return Op{Op::Feed, std::move(action), std::move(phase), t, std::move(expected)};
}
Op update(double t, Presses expected = {}) { return Op{Op::Update, "", "", t, std::move(expected)}; }
Op clear() { return Op{Op::Clear, "", "", 0, {}}; }

struct ChordCase {
  std::string name;
  std::vector<Op> ops;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the scenario's name and
// not the bytes of the struct. It has to stay in the namespace of ChordCase.
void PrintTo(const ChordCase& c, std::ostream* out) { *out << c.name; }

class Chords : public ::testing::TestWithParam<ChordCase> {};

TEST_P(Chords, ResolveAsAPlayerWouldExpect) {
  ChordResolver chords;
  // The resolver keeps its state from step to step, so one mismatch can make later steps fail too;
  // look at the first failing step.
  for (size_t i = 0; i < GetParam().ops.size(); ++i) {
    const auto& op = GetParam().ops[i];
    // Empty at the start of each step, which is what a Clear step is compared with.
    Presses got;
    switch (op.kind) {
      case Op::Feed: got = chords.feed(op.action, op.phase, op.t); break;
      case Op::Update: got = chords.update(op.t); break;
      case Op::Clear: chords.clear(); break;
    }
    EXPECT_EQ(got, op.expected) << "step " << i;
  }
  // Every scenario ends with nothing left waiting once a late update has run.
  EXPECT_EQ(chords.update(1000.0), Presses{});
}

// Ties the boundary cases to the resolver's own constant. Other cases use fixed times that need a
// window above 0.04 and no more than about 0.055 seconds: a hand pressed at 1.0 must still wait at
// 1.04 and be out at 1.055.
constexpr double W = ChordResolver::CHORD_WINDOW;

// A chord carries the time of the press that completes it; a lone press carries the time of the
// update that releases it. Feeding a partner does not push out a stale press, so left at 1.0 and
// right at 1.06 give nothing until the updates at 1.07 and 1.12. At exactly W both rules apply: a
// partner still pairs, and an update already releases. Case names become test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Chords,
    ::testing::Values(
        ChordCase{"HandsThirtyMillisecondsApartClap",
                  {feed("hand_left", 1.0), feed("hand_right", 1.03, {{"clap", 1.03}}), update(1.2)}},
        ChordCase{"ALoneHandWaitsForItsWindowAndTakesTheReleaseTime",
                  {feed("hand_left", 1.0), update(1.0), update(1.04), update(1.06, {{"hand_left", 1.06}})}},
        ChordCase{"ALoneHandIsReleasedExactlyWhenItsWindowCloses",
                  {feed("hand_left", 2.0), update(2.0 + W, {{"hand_left", 2.0 + W}})}},
        ChordCase{"ARepeatedPressInsideTheWindowIsSwallowed",
                  {feed("hand_left", 1.0), feed("hand_left", 1.02), update(1.03),
                   update(1.06, {{"hand_left", 1.06}})}},
        ChordCase{"HandsSixtyMillisecondsApartAreTwoPresses",
                  {feed("hand_left", 1.0), update(1.055, {{"hand_left", 1.055}}), feed("hand_right", 1.06),
                   update(1.12, {{"hand_right", 1.12}})}},
        ChordCase{"AStalePartnerDoesNotPair",
                  {feed("hand_left", 1.0), feed("hand_right", 1.06),
                   update(1.07, {{"hand_left", 1.07}}), update(1.12, {{"hand_right", 1.12}})}},
        ChordCase{"BothFeetInOneFrameJump", {feed("foot_left", 2.0), feed("foot_right", 2.0, {{"jump", 2.0}})}},
        ChordCase{"APartnerExactlyOneWindowLaterPairs",
                  {feed("foot_right", 1.0), feed("foot_left", 1.0 + W, {{"jump", 1.0 + W}})}},
        ChordCase{"APartnerJustPastTheWindowDoesNotPair",
                  {feed("foot_right", 2.0), feed("foot_left", 2.0 + W + 1e-6),
                   update(2.2, {{"foot_right", 2.2}, {"foot_left", 2.2}})}},
        ChordCase{"AnUnpairedActionPassesAtOnceAheadOfAWaitingFoot",
                  {feed("foot_left", 1.0), feed("shake", 1.01, {{"shake", 1.01}}),
                   feed("turn_left", 1.02, {{"turn_left", 1.02}}), update(1.06, {{"foot_left", 1.06}})}},
        ChordCase{"ReleasesAreDropped",
                  {feed("hand_left", 1.0, {}, "up"), feed("confirm", 1.0, {}, "up"), feed("hand_right", 1.01, {}, "up"),
                   update(1.2)}},
        ChordCase{"AReleaseDoesNotEndAWaitingPress",
                  {feed("foot_left", 1.0), feed("foot_left", 1.01, {}, "up"),
                   feed("foot_right", 1.02, {{"jump", 1.02}})}},
        ChordCase{"WaitingPressesComeOutOldestFirst",
                  {feed("hand_right", 1.00), feed("foot_left", 1.01), update(1.2, {{"hand_right", 1.2}, {"foot_left", 1.2}})}},
        // With no update between them, a stale left hand and a right hand both
        // wait; the next left hand pairs with the right one and takes the stale
        // left press with it.
        ChordCase{"APairTakesAnyWaitingPressOfItsOwnActionToo",
                  {feed("hand_left", 1.0), feed("hand_right", 1.06), feed("hand_left", 1.07, {{"clap", 1.07}}),
                   update(1.2)}},
        ChordCase{"AClapLeavesTheNextHandToWaitAgain",
                  {feed("hand_left", 1.0), feed("hand_right", 1.01, {{"clap", 1.01}}), feed("hand_left", 1.02),
                   update(1.08, {{"hand_left", 1.08}})}},
        ChordCase{"HandsAndFeetDoNotMix",
                  {feed("hand_left", 1.0), feed("foot_right", 1.01), update(1.1, {{"hand_left", 1.1}, {"foot_right", 1.1}})}},
        ChordCase{"AFootJustBeforeThePauseIsLost",
                  {feed("foot_left", 1.0), clear(), update(1.2), feed("foot_right", 1.21),
                   update(1.3, {{"foot_right", 1.3}})}}),
    [](const auto& info) { return info.param.name; });

TEST(ChordResolver, AGivenWindowReplacesTheDefault) {
  // With 0.2 a hand from 1.0 still waits at 1.1, where the default would have let it go, and pairs
  // 0.15 later.
  ChordResolver wide(0.2);
  EXPECT_EQ(wide.window(), 0.2);
  EXPECT_EQ(wide.feed("hand_left", "down", 1.0), Presses{});
  EXPECT_EQ(wide.update(1.1), Presses{});
  EXPECT_EQ(wide.feed("hand_right", "down", 1.15), (Presses{{"clap", 1.15}}));
  EXPECT_TRUE(wide.pending().empty());
}

// ---------------------------------------------------------------- the phone

class PhoneTest : public ::testing::Test {
 protected:
  // Subscribes in the body, when all members exist, since the handler writes to heard. A message
  // without an orientation is kept as "(none)", so it shows up in a comparison.
  PhoneTest() {
    bus.subscribe(VGE_INPUT_RotateDevice, [this](auto, const Params& p) {
      const auto* o = p.find_text("orientation");
      heard.push_back(o ? *o : "(none)");
    });
  }

  // Declared before phone, which is built on it.
  MessageBus bus;
  Phone phone{bus};
  std::vector<std::string> heard;
};

// Turns made before a request are remembered but not sent, even when the bus drains.
TEST_F(PhoneTest, NothingIsSaidBeforeAnyoneAsks) {
  phone.rotate(Phone::PORTRAIT);
  phone.rotate(Phone::LANDSCAPE);
  bus.update(1.0);
  EXPECT_EQ(heard, std::vector<std::string>{});
  EXPECT_EQ(phone.orientation(), "landscape");
  EXPECT_FALSE(phone.need_to_check_rotation());
}

// The answer waits for an update, even one that adds no time. The request then stays open: each
// turn is sent inside rotate, also when the orientation does not change.
TEST_F(PhoneTest, ARequestIsAnsweredAtTheNextDrainAndLaterTurnsAtOnce) {
  phone.rotate(Phone::PORTRAIT);
  bus.post(VGE_INPUT_CheckDeviceRotation);
  EXPECT_EQ(heard, std::vector<std::string>{}) << "answered inside the request";
  bus.update(0.0);
  EXPECT_EQ(heard, std::vector<std::string>{"portrait"});

  phone.rotate(Phone::LANDSCAPE);
  EXPECT_EQ(heard, (std::vector<std::string>{"portrait", "landscape"}));
  phone.rotate(Phone::LANDSCAPE);
  EXPECT_EQ(heard, (std::vector<std::string>{"portrait", "landscape", "landscape"}));
  EXPECT_TRUE(phone.need_to_check_rotation());
}

// Without an orientation there is nothing to report, so the request stays open through both
// updates and the first turn answers it.
TEST_F(PhoneTest, ARequestWhileThePhoneLiesFlatGetsNoAnswerUntilItIsPickedUp) {
  bus.post(VGE_INPUT_CheckDeviceRotation);
  bus.update(0.0);
  bus.update(5.0);
  EXPECT_EQ(heard, std::vector<std::string>{});
  EXPECT_TRUE(phone.need_to_check_rotation());
  phone.rotate(Phone::PORTRAIT);
  EXPECT_EQ(heard, std::vector<std::string>{"portrait"});
}

// Clearing the bus loses neither the phone's note of the request nor the subscriptions: the next
// turn is heard at once, and a new request is answered with the kept orientation.
TEST_F(PhoneTest, AnOrientationOutlivesAClearedBus) {
  bus.post(VGE_INPUT_CheckDeviceRotation);
  bus.clear();  // a level ends before the answer is due
  bus.update(0.0);
  EXPECT_EQ(heard, std::vector<std::string>{});
  phone.rotate(Phone::LANDSCAPE);
  EXPECT_EQ(heard, std::vector<std::string>{"landscape"});
  bus.post(VGE_INPUT_CheckDeviceRotation);
  bus.update(0.0);
  EXPECT_EQ(heard, (std::vector<std::string>{"landscape", "landscape"}));
}

}  // namespace
}  // namespace vh2
