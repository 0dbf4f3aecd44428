// The game object: the clock and its step order, loading and unloading, wins,
// losses and the end, skip, pause and the line-ended hook.
#include <gtest/gtest.h>

#include "core/message_names.h"
#include "entities/register_entities.h"
#include "tests/audio/wav.h"
#include "tests/game/game_rig.h"

namespace vh2 {
namespace {

using test::GameRig;
using test::MapBuilder;

// The fixture writes the level files but leaves make() to each test, so that a test can first add
// sounds, level lists or tutorial lines of its own.
class GameTest : public ::testing::Test {
 protected:
  // Two plain levels are enough for most tests: one to play, and a different one to win towards or
  // to load next.
  GameTest() {
    rig.write_level("vh2_1");
    rig.write_level("vh2_2");
  }
  // Level ticks so far, read from the tracker's level clock.
  int ticks() { return static_cast<int>(std::lround(rig.game().tracker().time_elapsed / 0.05f)); }
  // Names in the order of their delivery, from all the subscriptions made through listen().
  std::vector<std::string> heard;
  void listen(std::string_view name) {
    // Call it after make(), since the bus belongs to the game. To catch a message sent during a
    // load it has to come before that load.
    rig.game().bus().subscribe(name, [this](std::string_view n, const Params&) { heard.emplace_back(n); });
  }

  GameRig rig;
};

TEST_F(GameTest, FramesAdvanceTimeInWhole10msStepsCarryingTheRest) {
  Game& game = rig.make();
  // Two steps fit into 0.025 s and 0.005 s is left over. The next frame makes that 0.030 s, good
  // for three steps, so the clock reads 0.05 and not 0.04.
  game.update(0.025);
  EXPECT_NEAR(game.now(), 0.02, 1e-12);
  game.update(0.025);
  EXPECT_NEAR(game.now(), 0.05, 1e-12);
  game.update(-1.0);  // never backwards
  EXPECT_NEAR(game.now(), 0.05, 1e-12);
  EXPECT_EQ(game.bus().now(), game.now());
}

TEST_F(GameTest, TheTickAccumulatorSurvivesALoad) {
  Game& game = rig.make();
  game.load("vh2_1");
  // A level tick takes 0.05 s, five steps of 10 ms, so four steps leave it just short.
  for (int step = 1; step <= 4; ++step) game.update(0.01);
  EXPECT_EQ(ticks(), 0);
  game.update(0.01);
  EXPECT_EQ(ticks(), 1);  // the first level ticks first on the fifth step
  for (int step = 1; step <= 7; ++step) game.update(0.01);  // 12 steps: two ticks and 0.02 s left
  EXPECT_EQ(ticks(), 2);
  game.load("vh2_2");
  EXPECT_EQ(ticks(), 0);
  // The 0.02 s left from the first level still counts: with this frame it makes 0.04 s, and one
  // more step completes the tick. Had the load cleared the remainder, the new level would need
  // five steps.
  game.update(0.02);
  EXPECT_EQ(ticks(), 0);
  game.update(0.01);  // the third step after the load completes the tick
  EXPECT_EQ(ticks(), 1);
}

TEST_F(GameTest, EachStepRunsMonitorsThenTheTickThenTheMenuAudioThenTheBus) {
  std::vector<std::string> log;
  auto& factory = EntityFactory::shared();
  // The factory is shared by the whole process, so its agent table is kept here and put back once
  // the level is built.
  const auto saved = factory.agents;
  // Stands in for a sound agent and writes down each level tick. It holds a reference to the
  // test's log, which is declared before the game's level is built and outlives its use.
  struct LogAgent : test::RecordingAgent {
    LogAgent(MessageBus& b, const LevelObject& o, Rng& r, std::vector<std::string>& log)
        : RecordingAgent(b, o, r), log(log) {}
    void update(double) override { log.push_back("tick"); }
    std::vector<std::string>& log;
  };
  factory.agents[std::string(SOUND_AGENT_CLASS)] = [&log](MessageBus& b, Level&, const LevelObject& o, Rng& r) {
    return std::make_unique<LogAgent>(b, o, r, log);
  };
  rig.write_level("vh2_3", MapBuilder().agent("Sound", "logger", 0, 0));
  Game& game = rig.make();
  game.load("vh2_3");
  // Agents are created during the load, so the table can go back right after it; the agent already
  // built keeps its own behaviour.
  factory.agents = saved;
  ASSERT_EQ(game.level()->agents().size(), 1u);

  auto loop = rig.add_level_sound("loop", 5.0);
  loop->set_looping(true);
  loop->play();
  // Returning false keeps the monitor registered, so it reports in each step. The sound loops so
  // that it doesn't end under the monitor.
  game.level()->monitors().add(loop, [&log](double, double) {
    log.push_back("monitor");
    return false;
  });
  // The timer arms itself again with no delay each time it fires. It comes due once in each step,
  // which leaves one entry per step in the log.
  std::function<void()> menu_timer = [&] {
    log.push_back("menu");
    game.menu_audio().call_after(0.0, menu_timer);
  };
  game.menu_audio().call_after(0.0, menu_timer);
  // The same self-renewing trick on the bus, to mark the moment at which the bus is served.
  std::function<void()> bus_call = [&] {
    log.push_back("bus");
    game.bus().call_after(0.0, bus_call);
  };
  game.bus().call_after(0.0, bus_call);
  // Drops whatever was logged while setting up, so that the log holds this one frame alone.
  log.clear();

  game.update(0.05);
  std::vector<std::string> expected;
  // One frame of 0.05 s is cut into five steps. Monitors, menu and bus run in all five, the
  // level's tick only in the fifth, between the monitors and the menu.
  for (int i = 1; i <= 5; ++i) {
    expected.push_back("monitor");
    if (i == 5) expected.push_back("tick");
    expected.insert(expected.end(), {"menu", "bus"});
  }
  EXPECT_EQ(log, expected);
}

TEST_F(GameTest, ALoadStartsTheLevelAndRecordsItAsPlayed) {
  Game& game = rig.make();
  listen(VGE_MESSAGE_LevelInited);
  Level& level = game.load("vh2_1");
  EXPECT_EQ(game.level(), &level);
  EXPECT_EQ(game.level_name(), "vh2_1");
  EXPECT_EQ(level.tracker, &game.tracker());
  // The save keeps a played level and a heard narration in the same way, as the name plus
  // "_played", so the narration query can answer for a level too.
  EXPECT_TRUE(rig.progress->has_played_level_end_sound("vh2_1"));  // "vh2_1_played"
  EXPECT_EQ(rig.progress->last_played_level(), "vh2_1");
  EXPECT_EQ(heard, std::vector<std::string>{std::string(VGE_MESSAGE_LevelInited)});
  EXPECT_FALSE(game.interpreter().player_can_walk());
  EXPECT_TRUE(game.has_level("vh2_1"));
  EXPECT_FALSE(game.has_level("vh2_9"));
  // A level that the level list doesn't name is called by its file name.
  EXPECT_EQ(game.title("vh2_9"), "vh2_9");
}

TEST_F(GameTest, SkipExplanationSettingsChooseSuppressedOrBlindLines) {
  struct Case {
    bool skip_explanation, blind_intro;
    bool suppressed, always_blind;
  };
  // With explanations wanted, both forms of the skip line are suppressed whatever blindIntro says.
  // With explanations skipped nothing is suppressed, and the blind form is forced only if
  // blindIntro is off, since otherwise voice-over is already on.
  const Case cases[] = {{false, true, true, false}, {false, false, true, false}, {true, false, false, true},
                        {true, true, false, false}};
  // One game serves all four cases, which also shows that the settings are read anew at each load.
  Game& game = rig.make();
  for (const Case& c : cases) {
    rig.settings->set("skipExplanation", c.skip_explanation);
    rig.settings->set("blindIntro", c.blind_intro);
    Level& level = game.load("vh2_1");
    EXPECT_EQ(level.suppressed_lines.count("vh2_skip_tuto") + level.suppressed_lines.count("blind_vh2_skip_tuto"),
              c.suppressed ? 2u : 0u);
    EXPECT_EQ(level.always_blind.count("vh2_skip_tuto"), c.always_blind ? 1u : 0u);
    EXPECT_EQ(level.voice_over, c.blind_intro);
  }
}

TEST_F(GameTest, AMissingOrBrokenLevelFileFailsTheLoadWithTheOldLevelGone) {
  Game& game = rig.make();
  game.load("vh2_1");
  // The old level is taken down before the new file is read, so a failed load leaves no level at
  // all rather than the previous one.
  EXPECT_THROW(game.load("vh2_missing"), std::exception);
  EXPECT_EQ(game.level(), nullptr);
  rig.dir.write("levels/vesperhollow2/vh2_broken.json", "{ not json");
  EXPECT_THROW(game.load("vh2_broken"), std::exception);
  EXPECT_EQ(game.level(), nullptr);
  // A failed load does no lasting harm: the same game can load a good level straight afterwards.
  EXPECT_NO_THROW(game.load("vh2_2"));
}

TEST_F(GameTest, UnloadStopsTheLevelsSoundsAndClearsTheBusButKeepsTheOutcome) {
  Game& game = rig.make();
  game.load("vh2_1");
  auto line = rig.add_level_sound("line", 5.0);
  line->play();
  int later = 0;
  // A timed message and a timed call, both due in a second, stand for work that a level leaves
  // behind on the bus.
  game.bus().post_after(1.0, VGE_MESSAGE_PlayEndMusic);
  game.bus().call_after(1.0, [&] { ++later; });
  game.bus().enqueue(VGE_MESSAGE_PlayEndMusic);
  // Delivered at once, so the win is recorded before the unload. Otherwise the unload would throw
  // the message away with the rest.
  rig.post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", "vh2_2"}});
  game.unload();
  EXPECT_FALSE(line->playing());
  EXPECT_EQ(game.level(), nullptr);
  EXPECT_EQ(game.bank(), nullptr);
  EXPECT_EQ(game.bus().pending(), 0u);
  EXPECT_EQ(game.bus().scheduled(), 0u);
  // Two seconds take the clock past the moment at which the timed call was due. It also shows that
  // the game can be stepped without a level.
  rig.run(2.0);
  EXPECT_EQ(later, 0);
  ASSERT_TRUE(game.outcome());
  EXPECT_EQ(game.outcome()->kind, "win");
  EXPECT_EQ(game.level_name(), "vh2_1");
  // The run-long subscriptions stay.
  rig.post(VGE_MESSAGE_ShowSkipButton);
  // The button answers with no level loaded, so this subscription belongs to the game and survives
  // the clearing of the bus. Clearing the subscribers along with the messages would leave the next
  // level without a skip button.
  EXPECT_TRUE(game.skip_button());
}

TEST_F(GameTest, ANameOtherThanTheCurrentLevelIsAWinTheCurrentOneALoss) {
  struct Case {
    const char* target;
    const char* death_cause;
    Outcome outcome;
  };
  const Case cases[] = {
      {"vh2_2", nullptr, {"win", "vh2_1", "vh2_2"}},
      {"vh2_9", nullptr, {"win", "vh2_1", "vh2_9"}},  // no level file: still a win
      {"vh2_1", "fall", {"lose", "vh2_1", "fall"}},
      {"vh2_1", nullptr, {"lose", "vh2_1", ""}},  // a restart is a loss too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A rig for each case, because the totals and marks in the save would otherwise add up from
    // one case to the next.
    GameRig r;
    r.write_level("vh2_1");
    Game& game = r.make();
    game.load("vh2_1");
    r.post(VGE_MESSAGE_PlayerMovedToPosition);  // one step for the totals
    Params p{{"name", c.target}};
    // Without a cause the outcome holds an empty string, not a missing value, so a plain restart
    // compares equal to "".
    if (c.death_cause) p.set("deathCause", c.death_cause);
    r.post(VGE_MESSAGE_LoadLevelWithName, p);
    ASSERT_TRUE(game.finished());
    EXPECT_EQ(*game.outcome(), c.outcome);
    const bool win = c.outcome.kind == "win";
    EXPECT_EQ(r.progress->is_level_completed("vh2_1"), win);
    // The target is unlocked by a win even if it has no level file. In the losing cases the target
    // is the level itself, which merely loading it doesn't unlock.
    EXPECT_EQ(r.progress->is_level_unlocked(c.target), win);
    EXPECT_EQ(r.progress->failed_count("vh2_1"), win ? 0 : 1);
    // Steps count on every outcome; the level's achievement only on a win.
    EXPECT_EQ(r.progress->total_steps(), 1);
    EXPECT_EQ(r.progress->achievement_completed("level_1"), win);
    EXPECT_EQ(r.progress->game_center_percent("act1"), win ? 20 : 0);
  }
}

TEST_F(GameTest, TheLastOfSeveralOutcomesStandsAndEachIsHandledInFull) {
  Game& game = rig.make();
  game.load("vh2_1");
  // All four are queued first and then delivered in order within a single step. The win is saved
  // before the loss arrives, which is why the level ends up both completed and failed once while
  // the outcome tells only of the loss.
  game.bus().enqueue(VGE_MESSAGE_LoadLevelWithName, Params{{"name", "vh2_2"}});
  game.bus().enqueue(VGE_MESSAGE_LoadLevelWithName, Params{{"name", ""}});  // ignored
  game.bus().enqueue(VGE_MESSAGE_LoadLevelWithName, Params{{"name", "vh2_1"}, {"deathCause", "drown"}});
  game.bus().enqueue(VGE_MESSAGE_PresentAdiosVC);  // an outcome is set: ignored
  game.update(0.01);
  ASSERT_TRUE(game.outcome());
  EXPECT_EQ(*game.outcome(), (Outcome{"lose", "vh2_1", "drown"}));
  EXPECT_TRUE(rig.progress->is_level_completed("vh2_1"));
  EXPECT_EQ(rig.progress->failed_count("vh2_1"), 1);
}

TEST_F(GameTest, TheEndOfTheGameSavesNothing) {
  Game& game = rig.make();
  game.load("vh2_1");
  // Taken after the load, because loading itself writes to the save.
  const auto before = rig.progress->values();
  rig.post(VGE_MESSAGE_LoadLevelWithName);  // without a name: ignored
  EXPECT_FALSE(game.finished());
  rig.post(VGE_MESSAGE_PresentAdiosVC);
  EXPECT_EQ(*game.outcome(), (Outcome{"end", "vh2_1", std::nullopt}));
  EXPECT_EQ(rig.progress->values(), before);
  // The next load clears the outcome, so an ended game can be played again.
  game.load("vh2_2");
  EXPECT_FALSE(game.finished());
}

TEST_F(GameTest, SkipPostsTheDoubleTapOnlyWhileTheButtonShows) {
  Game& game = rig.make();
  game.load("vh2_1");
  auto click = rig.add_menu_sound("click_button", 0.5);
  listen(VGE_INPUT_DoubleTap);
  // A refused skip returns false and posts nothing, which lets the caller use the press for
  // something else.
  EXPECT_FALSE(game.skip());
  EXPECT_TRUE(heard.empty());
  rig.post(VGE_MESSAGE_ShowSkipButton);
  EXPECT_TRUE(game.skip());
  EXPECT_EQ(heard.size(), 1u);
  // A skip takes the button away itself, so a second press posts no second double tap until the
  // level shows the button again.
  EXPECT_FALSE(game.skip_button());
  EXPECT_TRUE(click->playing());
  EXPECT_FALSE(game.skip());
}

TEST_F(GameTest, TheSkipPingSoundsASecondAfterTheButtonEvenIfItWentMeanwhile) {
  auto ping = rig.add_menu_sound("skipButtonAppeared", 0.5);
  Game& game = rig.make();
  game.load("vh2_1");
  rig.post(VGE_MESSAGE_ShowSkipButton);
  rig.run(0.5);
  rig.post(VGE_MESSAGE_RemoveSkipButton);
  // Together 0.99 s have passed since the button came, one step short of the ping. The step after
  // that reaches the full second, and the button's removal in between changes nothing.
  rig.run(0.49);
  EXPECT_FALSE(ping->started());
  rig.run(0.01);
  EXPECT_TRUE(ping->playing());
  // Stopped so that started() reads false again; the checks below could not otherwise tell a
  // second ping from this one.
  ping->stop();

  // An unload in between drops it; with the ping switched off nothing is scheduled.
  rig.ui_now += 10;
  rig.post(VGE_MESSAGE_ShowSkipButton);
  game.unload();
  rig.run(2.0);
  EXPECT_FALSE(ping->started());
  game.load("vh2_1");
  // Switched off after the load and still obeyed, so the setting counts when the button appears,
  // not when the level starts.
  rig.settings->set("skipPing", false);
  rig.post(VGE_MESSAGE_ShowSkipButton);
  rig.run(2.0);
  EXPECT_FALSE(ping->started());
}

TEST_F(GameTest, PauseHoldsTheLevelsClockAndSoundsButNotTheMenus) {
  Game& game = rig.make();
  game.load("vh2_1");
  auto line = rig.add_level_sound("line", 5.0);
  auto menu_sound = rig.add_menu_sound("click", 5.0);
  line->play();
  menu_sound->play();
  game.pause();
  // Pauses don't stack: one resume() below undoes both.
  game.pause();
  EXPECT_TRUE(game.level()->paused_game);
  EXPECT_TRUE(line->paused());
  EXPECT_TRUE(menu_sound->playing());
  // This would be four ticks if the level's clock were running.
  rig.run(0.2);
  EXPECT_EQ(ticks(), 0);
  game.resume();
  EXPECT_TRUE(line->playing());
  EXPECT_FALSE(game.level()->paused_game);
  // Exactly one tick follows. Time spent in the pause is not saved up and made good after the
  // resume.
  rig.run(0.05);
  EXPECT_EQ(ticks(), 1);
}

TEST_F(GameTest, TheLineEndedHookSpeaksTheKeyboardInstruction) {
  int asked = 0;
  // A line's text is either fixed or made by a function when the line ends. The function can thus
  // name the keys as they are set at that moment; here it counts its calls.
  TutorialLines lines{{"vh2_1_walk", std::string("Press the left and right foot keys.")},
                      {"vh2_1_turn", std::function<std::string()>([&] { return "Turn " + std::to_string(++asked); })}};
  Game& game = rig.make(lines);
  Level& level = game.load("vh2_1");
  ASSERT_TRUE(level.on_line_ended);
  // The hook is called directly, as the level does when a line ends, so no sound has to play out.
  // The third name has no instruction and adds nothing.
  level.on_line_ended("vh2_1_walk");
  level.on_line_ended("vh2_1_turn");
  level.on_line_ended("vh2_1_other");
  EXPECT_EQ(rig.said, (std::vector<std::string>{"Press the left and right foot keys.", "Turn 1"}));
  // Takes effect on the running level, since the setting is looked up at each line's end.
  rig.settings->set("pcInstructions", false);
  level.on_line_ended("vh2_1_walk");
  EXPECT_EQ(rig.said.size(), 2u);
}

TEST_F(GameTest, TheLastLineHeardPlaysAgainAsACopyThatGivesWayToTheLevel) {
  Game& game = rig.make();
  Level& level = game.load("vh2_1");
  auto line = rig.add_level_sound("1_SPEECH_intro", 1.0);
  auto next = rig.add_level_sound("1_SPEECH_next", 1.0);
  EXPECT_FALSE(game.replay_last_line()) << "nothing heard yet";

  // Reports the line as heard without playing it, which is what lets the check below show that a
  // replay leaves the original unstarted.
  level.on_line_ended("1_SPEECH_intro");
  ASSERT_TRUE(game.replay_last_line());
  const auto replay = game.replay();
  ASSERT_TRUE(replay);
  EXPECT_NE(replay, line) << "the level's own sound is left alone";
  EXPECT_TRUE(replay->playing());
  EXPECT_FALSE(replay->spatialized());
  EXPECT_FALSE(line->started());
  rig.run(0.05);
  EXPECT_TRUE(replay->playing());

  // A line of the level starts: the replay stops, and none starts over it.
  next->play();
  // The game notices the level's line while stepping, so the replay stops within these two steps
  // and not at the call to play().
  rig.run(0.02);
  EXPECT_FALSE(replay->playing());
  EXPECT_TRUE(next->playing());
  EXPECT_FALSE(game.replay_last_line());

  next->stop();
  // With the level silent again the last line can be replayed once more, here so that the pause
  // has something to stop.
  ASSERT_TRUE(game.replay_last_line());
  game.pause();
  EXPECT_FALSE(game.replay()->playing()) << "the pause menu is not talked over";
  game.resume();
  // The unload forgets the last line together with its replay, because both come from the bank
  // that goes with the level.
  game.unload();
  EXPECT_FALSE(game.replay());
  EXPECT_EQ(game.last_line(), "");
}

// A recorded line's words are shown when it starts, each time it starts,
// while captions are on: the level's lines, the replay of one, and the lines
// over the menus. Sounds without words show nothing.
TEST(GameCaptions, ALineShowsItsWordsWhenItStartsWhileCaptionsAreOn) {
  // The real agent classes, so that the level's narrator speaks.
  const EntityFactory saved = EntityFactory::shared();
  EntityFactory::shared() = EntityFactory{};
  register_agent_classes(EntityFactory::shared());
  // Puts the factory back however the test ends, also when an ASSERT returns early. It is declared
  // before the rig, so it runs after the rig and its game are gone, and after the copy it refers
  // to, which must still exist then.
  struct Restore {
    const EntityFactory& saved;
    ~Restore() { EntityFactory::shared() = saved; }
  } restore{saved};
  // The mix is rendered as the game steps, so a line reaches its end by its samples and not by the
  // wall clock. The captions and the replay below depend on that.
  test::GameRig rig("render:");
  // Only names listed under "captions" have words to show. The door is known as an effect and has
  // none.
  rig.dir.write("meta/sounds.json", R"({"kinds": {"1_SPEECH_hello": "speech", "door": "effect"},
    "captions": {"1_SPEECH_hello": "Hello, love. Mind the step.", "vh2_c_fail_fall_1": "Not that way."}})");
  rig.dir.write("meta/AURPlayListModel/vh2_c.AURPlayListModel#0.sexp",
                R"((playlist (name "vh2_c")
                    (sound (bundle (path "sounds") (name "1_SPEECH_hello") (extension "wav")))
                    (sound (bundle (path "sounds") (name "door") (extension "wav")))))");
  std::filesystem::create_directories(rig.dir / "sounds");
  for (const char* name : {"1_SPEECH_hello", "door"}) {
    // A quarter of a second each, 11025 samples: long enough to be caught playing after 0.1 s and
    // over well within the 0.3 s that follow.
    test::write_wav16(rig.dir / "sounds" / (std::string(name) + ".wav"), 1, 44100,
                      std::vector<std::int16_t>(44100 / 4, 800));
  }
  rig.write_level("vh2_c", MapBuilder().agent("Sound", "narrator", 0, 0,
                                             {{"active", true}, {"soundList", "1_SPEECH_hello"}}));
  Game& game = rig.make();
  std::vector<std::string> shown;
  game.set_caption_sink([&shown](const std::string& text) { shown.push_back(text); });
  using Lines = std::vector<std::string>;

  // Off, the default: the line plays and nothing is shown.
  game.load("vh2_c");
  rig.run(0.1);
  ASSERT_TRUE(game.bank()->sound("1_SPEECH_hello")->playing());
  EXPECT_EQ(shown, Lines{});

  rig.settings->set("captions", true);
  game.load("vh2_c");
  rig.run(0.1);
  EXPECT_EQ(shown, Lines{"Hello, love. Mind the step."});
  game.bank()->sound("door")->play();  // an effect has no words
  // With the 0.1 s before it this makes 0.4 s, past the end of the line, which then becomes the
  // last line and can be replayed.
  rig.run(0.3);
  EXPECT_EQ(shown, Lines{"Hello, love. Mind the step."});
  EXPECT_EQ(game.last_line(), "1_SPEECH_hello") << "the line played to its end";

  // Hearing it again shows it again; so does a line over the menus.
  ASSERT_TRUE(game.replay_last_line());
  rig.run(0.02);
  EXPECT_EQ(shown, (Lines{"Hello, love. Mind the step.", "Hello, love. Mind the step."}));
  game.unload();
  // Added only now, yet its words are found, since they are looked up by name and not tied to the
  // level's playlist.
  rig.add_menu_sound("vh2_c_fail_fall_1", 0.2);
  ASSERT_TRUE(game.menu_audio().play_narration("vh2_c_fail_fall_1"));
  // No level is loaded any more, so the menu's own stepping has to notice that the narration has
  // started.
  rig.menu_run(0.02);
  EXPECT_EQ(shown.back(), "Not that way.");

  // Switched off, the next start shows nothing.
  rig.settings->set("captions", false);
  game.menu_audio().play_narration("vh2_c_fail_fall_1");
  rig.menu_run(0.02);
  // Still the three captions from before: the line, its replay and the first narration.
  EXPECT_EQ(shown.size(), 3u);
}

TEST_F(GameTest, TheWhooshFollowsTheShakeSetting) {
  auto whoosh = rig.add_menu_sound("whoosh", 1.0);
  Game& game = rig.make();
  Level& level = game.load("vh2_1");
  // Changed after the load to show that the setting is read at each whoosh.
  rig.settings->set("shakeWhoosh", false);
  level.play_whoosh();
  EXPECT_FALSE(whoosh->started());
  rig.settings->set("shakeWhoosh", true);
  level.play_whoosh();
  EXPECT_TRUE(whoosh->playing());
  EXPECT_FALSE(whoosh->spatialized());
  EXPECT_EQ(whoosh->gain(), 1.0);
}

TEST_F(GameTest, TheReverbFunctionKeepsTheEnginesValuesForAbsentOnes) {
  rig.write_level("vh2_4", MapBuilder(400, 300, {{"reverbRoomSize", 3.0}, {"reverbVolume", 0.5}}));
  Game& game = rig.make();
  game.load("vh2_4");
  // The level gives room size and volume but no dampening, so the engine's 50 stays.
  EXPECT_EQ(rig.engine->reverb_settings(), (ReverbSettings{3.0, 50.0, 0.5}));
  // The value comes as text and is read as a number. Room size and volume are absent from the
  // message and keep what the level set, instead of going back to defaults.
  rig.post(VGE_MESSAGE_ChangeReverbSettings, Params{{"reverbDampening", "20"}});
  EXPECT_EQ(rig.engine->reverb_settings(), (ReverbSettings{3.0, 20.0, 0.5}));
}

TEST_F(GameTest, ThePauseTextComesFromTheLevelListEntry) {
  // Written before make(), so the list is there whenever the game reads it. The entry is found by
  // its fileName, not by its key.
  rig.dir.write("levels/vesperhollow2_hubList.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>one</key>
  <dict>
    <key>fileName</key><string>vh2_1</string>
    <key>title</key><string>The courtyard</string>
    <key>text1</key><string>Find the gate.</string>
  </dict>
</dict>
</plist>
)");
  Game& game = rig.make();
  EXPECT_EQ(game.title("vh2_1"), "The courtyard");
  game.load("vh2_1");
  // The message carries the key of a text in the level's entry, not the text itself. A key that
  // the entry lacks, such as text9 below, empties the pause text instead of leaving the old one.
  rig.post(VGE_MESSAGE_SetPauseText, Params{{"name", "text1"}});
  EXPECT_EQ(game.pause_text(), "Find the gate.");
  rig.post(VGE_MESSAGE_SetPauseText, Params{{"name", "text9"}});
  EXPECT_EQ(game.pause_text(), "");
  // Set once more so that the load has something to clear; the text is already empty after text9.
  rig.post(VGE_MESSAGE_SetPauseText, Params{{"name", "text1"}});
  game.load("vh2_2");  // a load clears it; a level without an entry has none
  EXPECT_EQ(game.pause_text(), "");
  rig.post(VGE_MESSAGE_SetPauseText, Params{{"name", "text1"}});
  EXPECT_EQ(game.pause_text(), "");
}

}  // namespace
}  // namespace vh2
