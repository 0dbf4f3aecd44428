// Memory fragments on real levels: collected by reach, by hand and by shaking,
// their loops and memories played by OpenAL Soft's null output in real time,
// and counted by the level and the run's tracker.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "entities/collectible.h"
#include "save/game_tracker.h"
#include "tests/entities/agent_rig.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;

// Throws when the agent is absent or of another class, so tests can use the result without a null
// check.
Collectible& collectible(AgentRig& rig, const std::string& name) {
  auto* found = dynamic_cast<Collectible*>(rig.level().agent(name));
  if (!found) throw std::runtime_error("no collectible " + name);
  return *found;
}

// A fragment at (50, 50), reach 10, reporting its collect and end triggers.
Json fragment(Json more = Json::object()) {
  Json props = marks({"OnCollect", "OnSoundEnd", "OnCollide", "OnSkip"},
                     Json{{"collideRadius", 10}, {"collectSound", "memory"}});
  // The caller's values replace the defaults above, which is how a test can name another
  // collectSound.
  for (auto& [key, value] : more.items()) props[key] = value;
  return props;
}

// Which hands the fragment accepts, which hand is used, and whether that should collect it. The
// label becomes part of the test's name, so it must be unique and made of letters and digits.
struct HandCase {
  const char* label;
  bool left_allowed;
  bool right_allowed;
  const char* hand;
  bool collects;
};

class CollectibleHands : public ::testing::TestWithParam<HandCase> {};

TEST_P(CollectibleHands, OnlyAnAllowedHandWithinReachCollects) {
  const HandCase& c = GetParam();
  AgentRig rig;
  rig.add_sound("memory", 0.3);
  rig.load(MapBuilder().agent("Collectible", "shell", 50, 50,
                              fragment(Json{{"active", true},
                                            {"ignoreLoop", true},
                                            {"collectWithLeftHand", c.left_allowed},
                                            {"collectWithRightHand", c.right_allowed}})));
  GameTracker tracker(rig.bus);
  rig.level().tracker = &tracker;
  rig.steps(1);
  Collectible& shell = collectible(rig, "shell");
  EXPECT_EQ(shell.kind, "collectible");
  EXPECT_TRUE(shell.collected_by_hand());

  // A hand fragment is not taken by walking into it, nor by a hand out of reach.
  rig.post(VGE_ACTION_Hand, Params{{"Hand", c.hand}});
  // About 2.8 away from the fragment and so inside its radius of 10, which reports OnCollide and
  // nothing else.
  rig.move_player(52, 52);
  EXPECT_FALSE(shell.collected);
  EXPECT_EQ(rig.events("shell"), std::vector<std::string>{"OnCollide"});

  // The same hand again, now within reach, so only the allowed hands decide the outcome.
  rig.post(VGE_ACTION_Hand, Params{{"Hand", c.hand}});
  EXPECT_EQ(shell.collected, c.collects);
  EXPECT_EQ(rig.events_of("shell", "OnCollect"), c.collects ? 1u : 0u);
  EXPECT_EQ(rig.level().collectibles_collected, c.collects ? 1 : 0);
  EXPECT_EQ(tracker.collectibles_collected, c.collects ? 1 : 0);
  // A refused hand starts no memory, so there is no end to wait for.
  if (!c.collects) return;
  ASSERT_TRUE(shell.sound);
  EXPECT_EQ(shell.sound->name(), "memory");
  EXPECT_TRUE(shell.sound->playing());
  // The memory lasts 0.3 s; when it ends, the fragment reports OnSoundEnd and switches itself off.
  ASSERT_TRUE(rig.run_until([&] { return !shell.active; }, 5));
  EXPECT_EQ(rig.events_of("shell", "OnSoundEnd"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectibleHands,
    ::testing::Values(HandCase{"LeftOnlyTakesLeft", true, false, "L", true},
                      HandCase{"LeftOnlyRefusesRight", true, false, "R", false},
                      HandCase{"RightOnlyTakesRight", false, true, "R", true},
                      HandCase{"RightOnlyRefusesLeft", false, true, "L", false},
                      HandCase{"EitherTakesLeft", true, true, "L", true}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.label); });

TEST(CollectibleHandsReload, TheCollectingHandDoesNotWaitForTheReloadTime) {
  AgentRig rig;
  rig.add_sound("memory", 0.3);
  struct SlowHands : test::RecordingPlayer {
    using RecordingPlayer::RecordingPlayer;
    // The timer stands at 0 against a reload time of 1, so the hands are never ready during this
    // test.
    float hands_reload_timer() const override { return 0.0f; }
    float hands_reload_time() const override { return 1.0f; }
  };
  // Set before the level is loaded, so that the level gets this player.
  rig.entities.player = [](MessageBus& b, Level&, SoundBank&, GameProgress*, Rng& r) {
    return std::make_unique<SlowHands>(b, r);
  };
  rig.load(MapBuilder().player(0, 0).agent(
      "Collectible", "shell", 50, 50,
      fragment(Json{{"active", true}, {"ignoreLoop", true}, {"collectWithLeftHand", true},
                    {"OnLeftHand", "Vibrate:event=OnLeftHand"}})));
  rig.steps(1);
  rig.move_player(50, 52);
  rig.post(VGE_ACTION_Hand, Params{{"Hand", "L"}});
  // Collecting goes by the hand message alone and ignores the unfinished reload.
  EXPECT_TRUE(collectible(rig, "shell").collected);
  // The hand's own trigger still waits for the reload.
  EXPECT_EQ(rig.events_of("shell", "OnLeftHand"), 0u);
}

// A chain of two: the first plain fragment waits for its loop to wrap, its
// memory ends (or is skipped), and the second one comes alive with its loop.
struct ChainCase {
  const char* label;
  bool skip;
  const char* first_end;  // the trigger that closes the first fragment
};

class CollectibleChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(CollectibleChain, TheFirstMemoryActivatesTheNext) {
  const ChainCase& c = GetParam();
  AgentRig rig;
  // Short sounds keep the test quick, as the loop has to wrap and the memory has to end in real
  // time.
  rig.add_sound("loop_a", 0.4);
  rig.add_sound("loop_b", 0.4);
  rig.add_sound("memory", 0.5);
  rig.load(MapBuilder()
               .agent("Collectible", "first", 50, 50,
                      fragment(Json{{"active", true},
                                    {"loopSound", "loop_a"},
                                    {"nextCollectible", "second"},
                                    {"skippable", true}}))
               .agent("Collectible", "second", -80, -60, fragment(Json{{"loopSound", "loop_b"}})));
  GameTracker tracker(rig.bus);
  rig.level().tracker = &tracker;
  rig.steps(1);
  Collectible& first = collectible(rig, "first");
  Collectible& second = collectible(rig, "second");
  ASSERT_TRUE(first.sound);
  EXPECT_EQ(first.sound->name(), "loop_a");
  EXPECT_TRUE(first.sound->playing());
  EXPECT_FALSE(second.active);

  // Reaching it marks it; the memory waits for the loop's wrap.
  rig.move_player(52, 48);
  // The flag holds the request while loop_a plays on; collected follows only at the wrap, so
  // OnCollide is reported well ahead of OnCollect.
  EXPECT_TRUE(first.collect_at_end_of_loop);
  EXPECT_FALSE(first.collected);
  EXPECT_EQ(rig.events("first"), std::vector<std::string>{"OnCollide"});
  ASSERT_TRUE(rig.run_until([&] { return first.collected; }, 3));
  EXPECT_EQ(rig.events("first"), (std::vector<std::string>{"OnCollide", "OnCollect"}));
  // The fragment's sound is now the memory in place of the loop.
  EXPECT_EQ(first.sound->name(), "memory");
  EXPECT_EQ(tracker.collectibles_collected, 1);
  // The fragment is skippable, so the skip button is asked for once when its memory starts.
  EXPECT_EQ(rig.count(VGE_MESSAGE_ShowSkipButton), 1u);
  // The next fragment waits for the end of the memory, not for its start.
  EXPECT_FALSE(second.active);

  // In the other case nothing is posted and the memory runs out by itself.
  if (c.skip) rig.post(VGE_INPUT_DoubleTap);
  ASSERT_TRUE(rig.run_until([&] { return second.active && !first.active; }, 5));
  rig.steps(1);
  EXPECT_EQ(rig.events("first").back(), c.first_end);
  // Just one of the two end triggers may fire: a skipped memory must not report OnSoundEnd as
  // well.
  EXPECT_EQ(rig.events_of("first", "OnSoundEnd") + rig.events_of("first", "OnSkip"), 1u);
  EXPECT_FALSE(first.collected);  // cleared by the deactivation
  ASSERT_TRUE(second.sound);
  EXPECT_EQ(second.sound->name(), "loop_b");
  EXPECT_TRUE(second.sound->playing());
  // The level's count stays at 1 although the fragment's own flag has been cleared.
  EXPECT_EQ(rig.level().collectibles_collected, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectibleChain,
                         ::testing::Values(ChainCase{"MemoryEnds", false, "OnSoundEnd"},
                                           ChainCase{"MemorySkipped", true, "OnSkip"}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.label); });

TEST(CollectibleReach, WithIgnoreLoopTheMemoryStartsAtOnceBeforeOnCollide) {
  AgentRig rig;
  // At 2 s the loop cannot have wrapped by the time of the checks, so the collection did not wait
  // for it.
  rig.add_sound("loop_a", 2.0);
  rig.add_sound("memory", 0.3);
  rig.load(MapBuilder().agent("Collectible", "shell", 50, 50,
                              fragment(Json{{"active", true}, {"loopSound", "loop_a"}, {"ignoreLoop", true}})));
  rig.steps(1);
  rig.move_player(50, 52);
  Collectible& shell = collectible(rig, "shell");
  EXPECT_TRUE(shell.collected);
  // Collecting happens while the reach is being handled, so OnCollect comes first here, the
  // reverse of a fragment that waits for its loop.
  EXPECT_EQ(rig.events("shell"), (std::vector<std::string>{"OnCollect", "OnCollide"}));
  EXPECT_EQ(shell.sound->name(), "memory");
}

TEST(CollectibleReach, AMissingCollectSoundStillChainsAndDeactivatesAtOnce) {
  AgentRig rig;
  // No sound is added to the rig, so absent_memory cannot be found.
  rig.load(MapBuilder()
               .agent("Collectible", "first", 50, 50,
                      fragment(Json{{"active", true}, {"ignoreLoop", true}, {"collectSound", "absent_memory"},
                                    {"nextCollectible", "second"}}))
               .agent("Collectible", "second", -50, -50, fragment()));
  rig.steps(1);
  rig.move_player(50, 52);
  rig.steps(1);
  EXPECT_FALSE(collectible(rig, "first").active);
  EXPECT_TRUE(collectible(rig, "second").active);
  // With nothing to play, the memory ends as soon as it is collected, so OnSoundEnd also comes
  // before the OnCollide of the same move.
  EXPECT_EQ(rig.events("first"), (std::vector<std::string>{"OnCollect", "OnSoundEnd", "OnCollide"}));
}

TEST(CollectibleGain, GainIsTheCollectGainUnlessACollectGainCameFirst) {
  AgentRig rig;
  // A collectGain wins in either order: after it, the gain of 0.6 is ignored and 0.5 stays, and
  // before it, the 0.6 is replaced by 0.8. Only a gain on its own becomes the collect gain.
  rig.load(MapBuilder()
               .agent("Collectible", "gain_only", 10, 10, Json{{"gain", 0.6}})
               .agent("Collectible", "collect_first", 20, 20, Json{{"collectGain", 0.5}, {"gain", 0.6}})
               .agent("Collectible", "gain_first", 30, 30, Json{{"gain", 0.6}, {"collectGain", 0.8}}));
  EXPECT_DOUBLE_EQ(collectible(rig, "gain_only").collect_gain, 0.6);
  EXPECT_DOUBLE_EQ(collectible(rig, "collect_first").collect_gain, 0.5);
  EXPECT_DOUBLE_EQ(collectible(rig, "gain_first").collect_gain, 0.8);
}

TEST(CollectibleShake, SevenShakesWithinReachCollectAndTheCountSurvivesLeaving) {
  AgentRig rig;
  rig.add_sound("memory", 0.3);
  rig.load(MapBuilder().agent("Collectible", "bottle", 50, 50,
                              fragment(Json{{"active", true}, {"ignoreLoop", true}, {"collectWithShake", true},
                                            {"OnShake", "Vibrate:event=OnShake"}})));
  int whooshes = 0;
  // Stands in for the level's whoosh and counts one for each shake that the fragment accepts.
  rig.level().play_whoosh = [&whooshes] { ++whooshes; };
  rig.steps(1);
  Collectible& bottle = collectible(rig, "bottle");

  rig.post(VGE_ACTION_Shake);  // out of reach: not counted
  rig.move_player(50, 53);
  EXPECT_FALSE(bottle.collected);  // reaching a shake fragment does not collect it
  // Six shakes, one short of the seven that collect.
  for (int i = 0; i < 6; ++i) rig.post(VGE_ACTION_Shake);
  EXPECT_EQ(bottle.shakes, 6);
  EXPECT_EQ(whooshes, 6);
  EXPECT_FALSE(bottle.collected);

  // About 57 away from the fragment, so the next shake must leave both the count and the whooshes
  // alone.
  rig.move_player(90, 90);
  rig.post(VGE_ACTION_Shake);
  EXPECT_EQ(bottle.shakes, 6);
  rig.move_player(50, 53);
  rig.post(VGE_ACTION_Shake);
  EXPECT_TRUE(bottle.collected);
  // Collecting resets the count, so the seven shakes are seen in the whooshes and the OnShake
  // reports instead.
  EXPECT_EQ(bottle.shakes, 0);
  EXPECT_EQ(whooshes, 7);
  EXPECT_EQ(rig.events_of("bottle", "OnShake"), 7u);
  EXPECT_EQ(rig.events_of("bottle", "OnCollect"), 1u);
  rig.post(VGE_ACTION_Shake);  // collected: no more counting
  EXPECT_EQ(whooshes, 7);
}

TEST(CollectibleShake, DeactivationClearsTheCount) {
  AgentRig rig;
  rig.add_sound("memory", 0.3);
  rig.load(MapBuilder().agent("Collectible", "bottle", 50, 50,
                              fragment(Json{{"active", true}, {"ignoreLoop", true}, {"collectWithShake", true}})));
  rig.steps(1);
  rig.move_player(50, 53);
  // With these five kept, the six shakes after the restart would make eleven and collect the
  // bottle. It stays uncollected only because deactivation set the count back to zero.
  for (int i = 0; i < 5; ++i) rig.post(VGE_ACTION_Shake);
  rig.deactivate("bottle");
  rig.activate("bottle");
  rig.steps(1);
  rig.move_player(50, 52);
  EXPECT_EQ(collectible(rig, "bottle").shakes, 0);
  for (int i = 0; i < 6; ++i) rig.post(VGE_ACTION_Shake);
  EXPECT_FALSE(collectible(rig, "bottle").collected);
}

TEST(CollectibleShake, MoreThanTwentySecondsWithinReachCollectWithoutAShake) {
  AgentRig rig;
  rig.add_sound("memory", 0.3);
  rig.load(MapBuilder().agent("Collectible", "bottle", 50, 50,
                              fragment(Json{{"active", true}, {"ignoreLoop", true}, {"collectWithShake", true}})));
  rig.steps(1);
  Collectible& bottle = collectible(rig, "bottle");
  // 12 s within reach, a walk away, then 8 s more: the time adds up.
  rig.move_player(50, 53);
  rig.run(12);
  rig.move_player(90, 90);
  // The time away must not count: 12 + 5 + 7.9 s would be past twenty and collect too early.
  rig.run(5);
  rig.move_player(50, 53);
  // Brings the time within reach to 19.9 s, just under the limit; the 0.3 s that follow make it
  // 20.2.
  rig.run(7.9);
  EXPECT_FALSE(bottle.collected);
  rig.run(0.3);
  EXPECT_TRUE(bottle.collected);
}

TEST(CollectiblePriority, AWaitingFragmentIsNeverSilencedButItsMemoryIs) {
  AgentRig rig;
  rig.add_sound("loop_a", 2.0);
  rig.add_sound("memory", 2.0);
  rig.load(MapBuilder().agent("Collectible", "shell", 50, 50,
                              fragment(Json{{"active", true}, {"loopSound", "loop_a"}, {"ignoreLoop", true},
                                            {"soundPriority", 2}, {"nextCollectible", "next"}}))
               .agent("Collectible", "next", -50, -50, fragment()));
  rig.steps(1);
  Collectible& shell = collectible(rig, "shell");
  // While it waits, the fragment reports 0 in place of its soundPriority of 2, and so the louder
  // claim of priority 5 below leaves the loop playing.
  EXPECT_EQ(shell.sound_priority(), 0);
  rig.post(VGE_MESSAGE_StartedSoundWithPriority, Params{{"name", "narrator"}, {"priority", 5}});
  EXPECT_TRUE(shell.sound->playing());

  rig.move_player(50, 52);
  // Once the memory plays, the configured priority applies and the level sees it as the highest
  // one playing.
  EXPECT_EQ(shell.sound_priority(), 2);
  EXPECT_EQ(rig.level().highest_priority_playing_sound(), 2);
  rig.post(VGE_MESSAGE_StartedSoundWithPriority, Params{{"name", "narrator"}, {"priority", 5}});
  // The same message as before now stops the sound, because 5 outranks the memory's 2.
  EXPECT_FALSE(shell.sound->playing());
  // Being silenced still reports OnSoundEnd, even though the steps of a finished memory do not
  // follow.
  EXPECT_EQ(rig.events_of("shell", "OnSoundEnd"), 1u);
  // Silenced, the memory never finishes: no chain, no deactivation.
  rig.run_until([] { return false; }, 2.5);
  EXPECT_TRUE(shell.active);
  EXPECT_FALSE(collectible(rig, "next").active);
}

TEST(CollectibleCollectMessage, TheNamedFragmentIsCollectedAndAnInactiveOneIsNot) {
  AgentRig rig;
  rig.add_sound("memory", 0.3);
  rig.load(MapBuilder()
               .agent("Collectible", "on", 50, 50, fragment(Json{{"active", true}, {"ignoreLoop", true}}))
               .agent("Collectible", "off", -50, -50, fragment(Json{{"ignoreLoop", true}})));
  rig.steps(1);
  // The player is not moved to the fragment: the message collects by name, without reach or hand.
  rig.post(VGE_MESSAGE_CollectAgentWithName, Params{{"name", "on"}});
  rig.post(VGE_MESSAGE_CollectAgentWithName, Params{{"name", "off"}});
  EXPECT_TRUE(collectible(rig, "on").collected);
  // This fragment was never set active, so the message naming it has no effect.
  EXPECT_FALSE(collectible(rig, "off").collected);
}

}  // namespace
}  // namespace vh2
