// Sound agents on real levels, their lines played by OpenAL Soft's null output
// (which plays in real time, so ends are waited for with run_until).
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "tests/entities/agent_rig.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;

// Builds the properties of a test agent. Both keys are written last, so a soundList or
// collideRadius passed in more is overwritten. The rail tests pass an empty list to get agents
// that have nothing to play.
Json line(const std::string& list, Json more = Json::object()) {
  more["soundList"] = list;
  more["collideRadius"] = 0;
  return more;
}

// Counts the messages of one kind that came from one agent; each comparison adds 0 or 1. The
// sender text is dereferenced unchecked, so use it only for messages that always carry one. The
// count covers everything the rig has heard so far, not just what came since the last call.
std::size_t skip_buttons(const AgentRig& rig, std::string_view message, const std::string& sender) {
  std::size_t n = 0;
  for (const test::Heard& h : rig.heard(message)) n += *h.params.find_text("sender") == sender;
  return n;
}

// The end is observed in two ways, through the agent's trigger and through the level's
// on_line_ended callback, and both must name it exactly once.
TEST(SoundAgentLines, ALineThatPlaysToItsEndReportsItOnce) {
  AgentRig rig;
  rig.add_sound("line_a", 0.3);
  rig.load(MapBuilder().agent("Sound", "speech", 20, 20, marks({"OnSoundEnd", "OnActivate"}, line("line_a"))));
  std::vector<std::string> ended_lines;
  rig.level().on_line_ended = [&](const std::string& name) { ended_lines.push_back(name); };
  SoundAgent& speech = rig.sound_agent("speech");
  EXPECT_EQ(speech.kind, "sound");
  rig.activate("speech");
  ASSERT_TRUE(speech.sound);
  EXPECT_TRUE(speech.sound->playing());
  EXPECT_EQ(rig.events("speech"), std::vector<std::string>{"OnActivate"});

  // Two events means OnActivate plus one more. The limit of 20 is far above the 0.3 s clip because
  // playback follows the wall clock and may lag on a busy machine.
  ASSERT_TRUE(rig.run_until([&] { return rig.events("speech").size() == 2; }, 20));
  EXPECT_EQ(rig.events("speech").back(), "OnSoundEnd");
  EXPECT_EQ(ended_lines, std::vector<std::string>{"line_a"});
  EXPECT_TRUE(speech.active);  // the level's data decides when it goes
  // A condition that is never true makes run_until use its whole time, which gives a second report
  // the chance to show up.
  rig.run_until([] { return false; }, 1.0);
  EXPECT_EQ(rig.events_of("speech", "OnSoundEnd"), 1u);
}

// Both agents play skippable lines at once and differ only in having an OnSkip trigger, so a
// single double tap exercises both outcomes.
TEST(SoundAgentLines, ASkippedLineFiresOnSkipAndNeverOnSoundEnd) {
  AgentRig rig;
  rig.add_sound("line_a", 0.6);
  rig.add_sound("line_b", 0.6);
  rig.load(MapBuilder()
               .agent("Sound", "with_skip", 20, 20,
                      marks({"OnSoundEnd", "OnSkip"}, line("line_a", Json{{"skippable", true}, {"active", true}})))
               .agent("Sound", "without", 20, 20,
                      marks({"OnSoundEnd"}, line("line_b", Json{{"skippable", true}, {"active", true}}))));
  rig.steps(1);
  EXPECT_EQ(skip_buttons(rig, VGE_MESSAGE_ShowSkipButton, "with_skip"), 1u);
  ASSERT_TRUE(rig.sound_agent("with_skip").sound->playing());

  rig.post(VGE_INPUT_DoubleTap);
  EXPECT_EQ(rig.events("with_skip"), std::vector<std::string>{"OnSkip"});
  // Without an OnSkip trigger a skip ends the line as its end would.
  EXPECT_EQ(rig.events("without"), std::vector<std::string>{"OnSoundEnd"});
  EXPECT_EQ(skip_buttons(rig, VGE_MESSAGE_RemoveSkipButton, "with_skip"), 1u);
  // The removal is sent twice here and once for the agent with OnSkip. A change that merges the
  // skip path with the ordinary end path would shift these counts.
  EXPECT_EQ(skip_buttons(rig, VGE_MESSAGE_RemoveSkipButton, "without"), 2u);
  EXPECT_FALSE(rig.sound_agent("with_skip").sound->playing());

  // The clips last 0.6 s, so a late OnSoundEnd from a skipped line would have arrived by now.
  rig.run_until([] { return false; }, 4.0);  // well past the lines' own ends
  EXPECT_EQ(rig.events("with_skip"), std::vector<std::string>{"OnSkip"});
  EXPECT_EQ(rig.events("without").size(), 1u);
  rig.post(VGE_INPUT_DoubleTap);  // nothing plays: nothing to skip
  EXPECT_EQ(rig.events("with_skip").size(), 1u);
}

TEST(SoundAgentLines, DeactivationEndsTheLineWithoutAnEndReport) {
  AgentRig rig;
  rig.add_sound("line_a", 0.4);
  rig.load(MapBuilder().agent("Sound", "speech", 20, 20,
                              marks({"OnSoundEnd", "OnDeactivate"}, line("line_a", Json{{"skippable", true}}))));
  rig.activate("speech");
  // The test keeps its own reference because deactivation clears the agent's sound field; without
  // it there would be nothing left to ask whether playback stopped.
  const std::shared_ptr<Sound> playing = rig.sound_agent("speech").sound;
  ASSERT_TRUE(playing && playing->playing());
  rig.deactivate("speech");
  EXPECT_FALSE(playing->playing());
  EXPECT_FALSE(rig.sound_agent("speech").sound);
  // The line was skippable, so its button has to go even though nobody skipped it.
  EXPECT_EQ(skip_buttons(rig, VGE_MESSAGE_RemoveSkipButton, "speech"), 1u);
  rig.run_until([] { return false; }, 2.0);
  EXPECT_EQ(rig.events("speech"), std::vector<std::string>{"OnDeactivate"});
}

// The agent's sound field holds the intro first and the line afterwards. OnActivate marks the
// change from one to the other, so it must not be seen while the intro still plays.
TEST(SoundAgentLines, AnIntroPlaysBeforeTheAgentActivates) {
  AgentRig rig;
  rig.add_sound("intro_x", 0.3);
  rig.add_sound("line_a", 0.3);
  rig.load(MapBuilder().agent("Sound", "speech", 20, 20,
                              marks({"OnActivate"}, line("line_a", Json{{"introSound", "intro_x"}}))));
  SoundAgent& speech = rig.sound_agent("speech");
  rig.activate("speech");
  ASSERT_TRUE(speech.sound);
  EXPECT_EQ(speech.sound->name(), "intro_x");
  // A few steps are much shorter than the 0.3 s intro, so an OnActivate seen here would have come
  // from the activation itself and not from the intro's end.
  rig.steps(3);
  EXPECT_TRUE(rig.events("speech").empty());
  ASSERT_TRUE(rig.run_until([&] { return !rig.events("speech").empty(); }, 20));
  EXPECT_EQ(speech.sound->name(), "line_a");
  EXPECT_TRUE(speech.sound->playing());
}

// The preload request goes out on activation, while the play request comes later, during the line.
// The two are therefore checked at different moments.
TEST(SoundAgentLines, TheEndMusicIsAskedForOnceBeforeTheLineEnds) {
  AgentRig rig;
  rig.add_sound("farewell", 0.5);
  rig.load(MapBuilder().agent("Sound", "farewell", 20, 20,
                              marks({"OnSoundEnd"}, line("farewell", Json{{"preloadEndMusic", true}}))));
  rig.activate("farewell");
  EXPECT_EQ(rig.count(VGE_MESSAGE_PreloadEndMusic), 1u);
  ASSERT_TRUE(rig.run_until([&] { return !rig.events("farewell").empty(); }, 20));
  // This must be an ASSERT, since the next line indexes the first such message.
  ASSERT_EQ(rig.count(VGE_MESSAGE_PlayEndMusic), 1u);
  EXPECT_LT(rig.heard(VGE_MESSAGE_PlayEndMusic)[0].at, rig.heard(VGE_MESSAGE_Vibrate)[0].at);

  // Played again, the line asks for the end music no more.
  rig.deactivate("farewell");
  rig.activate("farewell");
  // Events add up across activations, so the second run's OnSoundEnd makes the size 2. Waiting for
  // it means the whole line has played again before the count is taken.
  ASSERT_TRUE(rig.run_until([&] { return rig.events("farewell").size() == 2; }, 20));
  EXPECT_EQ(rig.count(VGE_MESSAGE_PlayEndMusic), 1u);
}

// --- priorities -------------------------------------------------------------------------

TEST(SoundAgentPriority, AHigherLineSilencesLowerOnesAndAnEqualOneIsDropped) {
  AgentRig rig;
  // Three seconds is long enough that no line runs out during the checks below, so a line found
  // stopped was stopped by another one.
  for (const char* name : {"low_line", "same_line", "high_line", "plain_line"}) rig.add_sound(name, 3.0);
  rig.load(MapBuilder()
               .agent("Sound", "low", 20, 20, marks({"OnSoundEnd"}, line("low_line", Json{{"soundPriority", 2}})))
               .agent("Sound", "same", 20, 20, marks({"OnSoundEnd"}, line("same_line", Json{{"soundPriority", 2}})))
               .agent("Sound", "high", 20, 20, marks({"OnSoundEnd"}, line("high_line", Json{{"soundPriority", 3}})))
               .agent("Sound", "plain", 20, 20, marks({"OnSoundEnd"}, line("plain_line"))));
  rig.activate("plain");
  rig.activate("low");
  ASSERT_TRUE(rig.sound_agent("low").sound->playing());
  // Two lines are playing but only one was announced, because the plain agent has no priority.
  EXPECT_EQ(rig.count(VGE_MESSAGE_StartedSoundWithPriority), 1u);
  EXPECT_EQ(rig.level().highest_priority_playing_sound(), 2);

  // Not above what plays: dropped, its end reported at once, nothing announced.
  rig.activate("same");
  EXPECT_EQ(rig.events("same"), std::vector<std::string>{"OnSoundEnd"});
  EXPECT_FALSE(rig.sound_agent("same").sound);
  EXPECT_EQ(rig.count(VGE_MESSAGE_StartedSoundWithPriority), 1u);
  EXPECT_TRUE(rig.sound_agent("low").sound->playing());

  // Above it: the lower line stops with its own end report; the agent stays
  // active, and a line without priority is left alone.
  rig.activate("high");
  // An ASSERT because the next line reads the second message by index.
  ASSERT_EQ(rig.count(VGE_MESSAGE_StartedSoundWithPriority), 2u);
  const Params started = rig.heard(VGE_MESSAGE_StartedSoundWithPriority)[1].params;
  EXPECT_EQ(*started.find_text("name"), "high");
  // std::get throws if the value is held as another type, so this also pins the priority as an
  // integer and not text.
  EXPECT_EQ(std::get<std::int64_t>(started.get("priority")), 3);
  EXPECT_TRUE(rig.sound_agent("high").sound->playing());
  EXPECT_FALSE(rig.sound_agent("low").sound->playing());
  EXPECT_EQ(rig.events("low"), std::vector<std::string>{"OnSoundEnd"});
  EXPECT_TRUE(rig.sound_agent("low").active);
  EXPECT_TRUE(rig.sound_agent("plain").sound->playing());
  EXPECT_TRUE(rig.events("plain").empty());

  // Once the louder line is gone, the lower agent plays again when asked.
  rig.deactivate("high");
  // The silenced agent stayed active, so it has to be deactivated before a new activation can
  // start its line. The high agent goes first, as its priority of 3 would otherwise cause this
  // line of priority 2 to be dropped.
  rig.deactivate("low");
  rig.activate("low");
  EXPECT_TRUE(rig.sound_agent("low").sound->playing());
  rig.bank->stop_all();
}

// --- which sound a line plays ----------------------------------------------------------------

TEST(SoundAgentLines, BlindListenersHearTheirVariantAndSuppressedLinesAreSkipped) {
  // Each row gives the listener's settings, the name in the agent's sound list and the name of the
  // sound that must play. The bank holds L1, blind_L1, L2 and L3_take_a: L2 falls back to itself
  // because there is no blind_L2, and L3 resolves to L3_take_a because only the prefix matches.
  const struct {
    const char* what;
    bool voice_over;
    bool always_blind;
    const char* line;
    const char* heard;
  } cases[] = {
      {"sighted listener", false, false, "L1", "L1"},
      {"blind listener, variant exists", true, false, "L1", "blind_L1"},
      {"blind listener, no variant", true, false, "L2", "L2"},
      {"always blind line", false, true, "L1", "blind_L1"},
      {"no exact name: by prefix", false, false, "L3", "L3_take_a"},
  };
  // A new rig per row keeps the level's flags and the playing sounds of one case out of the next.
  for (const auto& c : cases) {
    AgentRig rig;
    for (const char* name : {"L1", "blind_L1", "L2", "L3_take_a"}) rig.add_sound(name, 1.0);
    rig.load(MapBuilder().agent("Sound", "speech", 20, 20, line(c.line)));
    // The level flags are set after loading and before activation, so the variant has to be chosen
    // when the line starts and not when the agent is built.
    rig.level().voice_over = c.voice_over;
    if (c.always_blind) rig.level().always_blind.insert(c.line);
    rig.activate("speech");
    ASSERT_TRUE(rig.sound_agent("speech").sound) << c.what;
    EXPECT_EQ(rig.sound_agent("speech").sound->name(), c.heard) << c.what;
    rig.bank->stop_all();
  }

  AgentRig rig;
  rig.add_sound("L1", 1.0);
  rig.load(MapBuilder().agent("Sound", "speech", 20, 20, marks({"OnSoundEnd"}, line("L1"))));
  rig.level().suppressed_lines.insert("L1");
  // A suppressed line plays nothing yet still reports its end, so whatever the level hangs on
  // OnSoundEnd goes on. A line missing from the bank, tested next, reports no end.
  rig.activate("speech");
  EXPECT_FALSE(rig.sound_agent("speech").sound);
  EXPECT_EQ(rig.events("speech"), std::vector<std::string>{"OnSoundEnd"});
}

TEST(SoundAgentLines, ALineTheBankLacksLeavesTheAgentActiveAndSilent) {
  AgentRig rig;
  // This sound is in the bank and listed by the second agent, so that agent's silence later can
  // only come from its list being cleared.
  rig.add_sound("some_line", 1.0);
  rig.load(MapBuilder()
               .agent("Sound", "speech", 20, 20, marks({"OnSoundEnd", "OnActivate"}, line("missing")))
               .agent("Sound", "emptied", 20, 20, line("some_line")));
  rig.activate("speech");
  rig.run(1.0);
  EXPECT_TRUE(rig.sound_agent("speech").active);
  EXPECT_EQ(rig.events("speech"), std::vector<std::string>{"OnActivate"});

  // A sound list set to nothing names no sound (not every sound by prefix).
  rig.post(VGE_MESSAGE_ChangeSoundListOnAgentWithName, Params{{"name", "emptied"}});
  // The list was cleared before this activation. An empty name is a prefix of every name, so a
  // plain prefix search would have found some_line.
  rig.activate("emptied");
  EXPECT_TRUE(rig.sound_agent("emptied").active);
  EXPECT_FALSE(rig.sound_agent("emptied").sound);
}

// --- gains ----------------------------------------------------------------------------------------

TEST(SoundAgentGain, AFadeInRisesEveryMonitorPeriodUntilTheFinalGain) {
  AgentRig rig;
  rig.add_sound("hum", 3.0);
  rig.load(MapBuilder().agent(
      "Sound", "hum", 20, 20,
      line("hum", Json{{"gain", 0}, {"finalGain", 1}, {"fadeInTime", 2}, {"looping", true}, {"spatialized", true}})));
  SoundAgent& hum = rig.sound_agent("hum");
  rig.activate("hum");
  ASSERT_TRUE(hum.sound);
  // The gain rises by 1 over a fade time of 2, in 200 increments: 1 / 200 = 0.005.
  EXPECT_FLOAT_EQ(hum.fade_in_step, 0.005f);
  EXPECT_TRUE(hum.sound->spatialized());
  EXPECT_EQ(hum.sound->planar().x, 20.0);
  // Each step adds one increment, so 40 steps give 40 * 0.005 = 0.2.
  rig.steps(40);
  EXPECT_NEAR(hum.sound->gain(), 0.2, 1e-4);
  // That makes 240 steps in all, past the 200 the fade needs. The tolerance of 0.01 leaves room
  // for the last increment to land slightly off the final gain.
  rig.steps(200);
  EXPECT_FALSE(hum.needs_fade_in);
  EXPECT_NEAR(hum.sound->gain(), 1.0, 0.01);
  const double settled = hum.sound->gain();
  rig.steps(20);
  // Exact equality is intended: once needs_fade_in is cleared, no further step may touch the gain.
  EXPECT_EQ(hum.sound->gain(), settled);
  rig.bank->stop_all();
}

TEST(SoundAgentGain, AFadeOutLowersTheGainEveryTickThenStopsAndRestoresIt) {
  AgentRig rig;
  rig.add_sound("music", 5.0);
  rig.load(MapBuilder().agent("Sound", "music", 20, 20,
                              marks({"OnSoundEnd"}, line("music", Json{{"looping", true}, {"gain", 0.8}}))));
  rig.activate("music");
  const std::shared_ptr<Sound> music = rig.sound_agent("music").sound;
  ASSERT_TRUE(music);
  // The gain is moved away from the configured 0.8 so that the value restored after the fade can
  // be told from the value the fade began with.
  music->set_gain(1.0);
  rig.post(VGE_MESSAGE_FadeOutAgentWithName, Params{{"name", "music"}, {"duration", "1"}});
  // The step comes from the current gain and not the configured one: 1.0 spread over 20 steps of
  // 0.05 s is 0.05, where 0.8 would give 0.04.
  EXPECT_FLOAT_EQ(rig.sound_agent("music").fade_reduce_step, 0.05f);
  // Read between the 0.05 s steps: 4 steps by 0.23 s, 14 by 0.73 s.
  rig.run(0.23);
  EXPECT_NEAR(music->gain(), 0.8, 1e-5);
  // At 0.73 s, 14 steps have taken 14 * 0.05 = 0.7 from the gain of 1.0.
  rig.run(0.5);
  EXPECT_NEAR(music->gain(), 0.3, 1e-5);
  EXPECT_TRUE(music->playing());
  // The total is now 1.03 s, just past the 20th step, which brings the gain to zero and stops the
  // sound.
  rig.run(0.3);
  EXPECT_FALSE(music->playing());
  EXPECT_DOUBLE_EQ(music->gain(), 0.8);
  // A fade stops the line without reporting an end, unlike being silenced by a higher priority.
  EXPECT_TRUE(rig.events("music").empty());

  // A negative duration fades over one second.
  rig.deactivate("music");
  rig.activate("music");
  rig.post(VGE_MESSAGE_FadeOutAgentWithName, Params{{"name", "music"}, {"duration", "-3"}});
  // The restarted line begins at its configured gain, so one second in 20 steps gives 0.8 / 20 =
  // 0.04.
  EXPECT_FLOAT_EQ(rig.sound_agent("music").fade_reduce_step, 0.04f);
  // The two runs bracket the one-second mark: still playing at 0.95 s, stopped by 1.05 s. The
  // pointer from the first activation still serves, as the bank hands out the same instance.
  rig.run(0.95);
  EXPECT_TRUE(music->playing());
  rig.run(0.1);
  EXPECT_FALSE(music->playing());
}

// The bank's instance is shared: a line started again while a fade of it runs
// (by the fading agent itself, or by another agent) is a new line, which the
// fade's steps and its stop leave alone; it plays to its end and reports it.
class FadeThenPlayAgain : public ::testing::TestWithParam<const char*> {};

// The parameter names the agent that starts the second line. With "music" the fading agent
// restarts itself; with "echo" another agent takes over the shared sound while the first one is
// still active and fading.
TEST_P(FadeThenPlayAgain, TheNewLinePlaysOnAndReportsItsEnd) {
  const std::string again = GetParam();
  AgentRig rig;
  rig.add_sound("music", 2.0);
  rig.load(MapBuilder()
               .agent("Sound", "music", 20, 20, marks({"OnSoundEnd"}, line("music", Json{{"gain", 0.8}})))
               .agent("Sound", "echo", 20, 20, marks({"OnSoundEnd"}, line("music", Json{{"gain", 0.8}}))));
  rig.activate("music");
  const std::shared_ptr<Sound> music = rig.sound_agent("music").sound;
  ASSERT_TRUE(music && music->playing());
  rig.post(VGE_MESSAGE_FadeOutAgentWithName, Params{{"name", "music"}, {"duration", "1"}});
  rig.run(0.5);
  // Makes sure the fade has really begun; otherwise the gain check further down would prove
  // nothing.
  ASSERT_LT(music->gain(), 0.8);
  // Only the fading agent is already active and must be deactivated before it can start again. For
  // "echo" the old fade is deliberately left running.
  if (again == "music") rig.deactivate("music");
  rig.activate(again);
  // The case depends on both agents holding the same instance. With separate instances the old
  // fade could not disturb the new line.
  ASSERT_EQ(rig.sound_agent(again).sound, music);
  ASSERT_TRUE(music->playing());
  // This reaches 1.3 s after a one-second fade began, but only 0.8 s into the new 2 s line, so a
  // stop seen here would be the fade's doing.
  rig.run(0.8);  // past the fade's end
  EXPECT_TRUE(music->playing()) << again;
  EXPECT_NEAR(music->gain(), 0.8, 1e-6) << again;
  EXPECT_TRUE(rig.run_until([&] { return rig.events_of(again, "OnSoundEnd") == 1; }, 20)) << again;
}

INSTANTIATE_TEST_SUITE_P(SoundAgentGain, FadeThenPlayAgain, ::testing::Values("music", "echo"));

// Tiled writes a blank introSound as "": that is no intro, not an intro the
// bank lacks (which would hold the agent back for good).
class EmptyIntro : public ::testing::TestWithParam<const char*> {};

// The same data is given to three agent types, and each must activate without waiting for an
// intro. Only the Sound agent is also checked for playing its line.
TEST_P(EmptyIntro, AnEmptyIntroIsNoIntro) {
  const std::string type = GetParam();
  AgentRig rig;
  rig.add_sound("line_a", 0.3);
  rig.add_sound("waddle", 1.0);
  rig.load(MapBuilder().agent(type, "speaker", 20, 20,
                              marks({"OnActivate"}, line("line_a", Json{{"introSound", ""}, {"chaseSound", "waddle"}}))));
  GameAgent& speaker = rig.agent("speaker");
  EXPECT_FALSE(speaker.intro_sound) << type;
  rig.activate("speaker");
  // Shorter than the 0.3 s line, so line_a must still be playing when it is checked below.
  rig.run(0.1);
  EXPECT_EQ(rig.events("speaker"), std::vector<std::string>{"OnActivate"}) << type;
  if (type == "Sound") {
    ASSERT_TRUE(speaker.sound);
    EXPECT_EQ(speaker.sound->name(), "line_a");
    EXPECT_TRUE(speaker.sound->playing());
  }
  rig.bank->stop_all();
}

INSTANTIATE_TEST_SUITE_P(Agents, EmptyIntro, ::testing::Values("Sound", "Monster", "Follower"));

// --- repeats, rails, pauses ------------------------------------------------------------------------

TEST(SoundAgentRepeat, ALoopWithAGapPlaysWaitsAndPlaysAgainUntilDeactivated) {
  AgentRig rig;
  rig.add_sound("prompt", 0.2);
  rig.load(MapBuilder().agent("Sound", "prompt", 20, 20, marks({"OnSoundEnd"}, line("prompt", Json{{"looping", true}}))));
  SoundAgent& prompt = rig.sound_agent("prompt");
  // The gap is set on the agent directly, before activation. With it, the looping flag no longer
  // loops the sound itself; the agent starts single passes one after another.
  prompt.repeat_gap = 1.0;
  rig.activate("prompt");
  const std::shared_ptr<Sound> s = prompt.sound;
  ASSERT_TRUE(s && s->playing());
  EXPECT_FALSE(s->looping());  // one pass at a time

  ASSERT_TRUE(rig.run_until([&] { return !s->playing(); }, 20));
  // The gap is measured from the moment the stop is noticed to the next start, and the tolerance
  // of 0.05 absorbs the delay in noticing either.
  const double ended = rig.now();
  ASSERT_TRUE(rig.run_until([&] { return s->playing(); }, 5));
  EXPECT_NEAR(rig.now() - ended, 1.0, 0.05);
  EXPECT_TRUE(rig.events("prompt").empty());  // a looping line never ends by itself

  // Waiting for a second pass to end puts the deactivation inside a gap, when no sound is playing
  // and only the pending repeat is left to cancel.
  ASSERT_TRUE(rig.run_until([&] { return !s->playing(); }, 20));
  rig.deactivate("prompt");  // in the gap: the repeat is cancelled
  // Three times the gap, so a repeat that survived the deactivation would have started by now.
  rig.run_until([] { return false; }, 3.0);
  EXPECT_FALSE(s->playing());
}

// Three agents at the same spot separate the conditions: active on the x rail, inactive on the y
// rail, and inactive on the y rail but with onInactiveRail set.
TEST(SoundAgentRails, ARailAgentKeepsItsOffsetFromThePlayerAlongItsAxis) {
  AgentRig rig;
  rig.load(MapBuilder()
               .agent("Sound", "x_rail", 40, 60, line("", Json{{"onXrail", true}, {"active", true}}))
               .agent("Sound", "idle_rail", 40, 60, line("", Json{{"onYrail", true}}))
               .agent("Sound", "always_rail", 40, 60, line("", Json{{"onYrail", true}, {"onInactiveRail", true}})));
  rig.steps(1);
  rig.move_player(10, 10, false);  // the first known position: nothing to follow yet
  EXPECT_EQ(rig.agent("x_rail").position(), (Point{40, 60}));
  // The player moves by (5, 2). The x rail takes only the 5, going from 40 to 45, and the y rail
  // takes only the 2, going from 60 to 62.
  rig.move_player(15, 12, false);
  EXPECT_EQ(rig.agent("x_rail").position(), (Point{45, 60}));
  EXPECT_EQ(rig.agent("idle_rail").position(), (Point{40, 60}));  // inactive
  EXPECT_EQ(rig.agent("always_rail").position(), (Point{40, 62}));
}

// The rails follow the player's moves wherever they are: on an axis, across
// one, from the origin. Only the first report has nothing before it.
struct RailCase {
  // Also used as the name of the generated test, so it must be unique and hold only letters,
  // digits and underscores.
  const char* what;
  // Positions reported to the level in this order. The first one only sets the reference, so the
  // agent's total shift is the last x minus the first x.
  std::vector<Point> moves;
  Point at;  // where the x-rail agent, starting at (40, 60), ends
};

class RailOnAxes : public ::testing::TestWithParam<RailCase> {};

// A coordinate of zero is an ordinary position here and must not be taken for "no position yet".
TEST_P(RailOnAxes, TheRailFollowsEveryMoveAfterTheFirstReport) {
  const RailCase& c = GetParam();
  AgentRig rig;
  rig.load(MapBuilder().agent("Sound", "x_rail", 40, 60, line("", Json{{"onXrail", true}, {"active", true}})));
  rig.steps(1);
  for (const Point& p : c.moves) rig.move_player(p.x, p.y, false);
  EXPECT_EQ(rig.agent("x_rail").position(), c.at) << c.what;
}

// Traced by x: 10 to 20 shifts the agent by 10 to 50; -5 to 5 through zero also gives 50; 0 to 5
// gives 45; a single report leaves it at 40.
INSTANTIATE_TEST_SUITE_P(
    SoundAgentRails, RailOnAxes,
    ::testing::Values(RailCase{"along_the_x_axis", {{10, 0}, {15, 0}, {20, 0}}, {50, 60}},
                      RailCase{"across_the_y_axis", {{-5, 10}, {0, 10}, {5, 10}}, {50, 60}},
                      RailCase{"from_the_origin", {{0, 0}, {5, 0}}, {45, 60}},
                      RailCase{"first_report_only", {{10, 10}}, {40, 60}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SoundAgentPause, SoundAgentsIgnoreAgentPauses) {
  AgentRig rig;
  rig.add_sound("loop", 2.0);
  // The data explicitly asks for a pausable agent, and the checks below expect a Sound agent to
  // come out unpausable all the same.
  rig.load(MapBuilder().agent("Sound", "loop", 20, 20, line("loop", Json{{"looping", true}, {"unpausable", false}})));
  rig.activate("loop");
  rig.post(VGE_MESSAGE_PauseAgents);
  EXPECT_TRUE(rig.sound_agent("loop").unpausable);
  EXPECT_FALSE(rig.sound_agent("loop").paused);
  EXPECT_TRUE(rig.sound_agent("loop").sound->playing());
  rig.bank->stop_all();
}

}  // namespace
}  // namespace vh2
