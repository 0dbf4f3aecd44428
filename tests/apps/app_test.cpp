// The App over a small data root of its own: real SDL events on the dummy video
// driver, OpenAL Soft's null output, levels written in code and menu sounds
// written as WAV files.
#include "apps/app.h"

#include <gtest/gtest.h>

#include <cmath>

#include "apps/flow.h"
#include "apps/update_flow.h"
#include "update/version.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "tests/audio/wav.h"
#include "tests/input/sdl_session.h"
#include "tests/support/temp_dir.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using test::Later;
using test::push_key;
using test::push_quit;

// A press and its release, both put in the event queue at once.
void tap(SDL_Keycode key) {
  push_key(key, true);
  push_key(key, false);
}

// Gives each test a data root, a recording reporter and, once it calls make(), an App over them.
// Files that the App reads as it starts, such as the level list or the saved keys, have to be
// written before make(). The helpers that reach into the app need it to exist already.
class AppRig : public test::SdlSession {
 protected:
  void SetUp() override {
    SdlSession::SetUp();
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    // A value inherited from the environment would silence the listener in every test here.
    unsetenv("VH2_SILENT");
    dir.write("levels/vesperhollow2/vh2_a.json", test::MapBuilder().text());
    dir.write("levels/vesperhollow2/vh2_b.json", test::MapBuilder().text());
  }
  void TearDown() override {
    // The app goes first, while the SDL session it runs on is still up.
    app.reset();
    SdlSession::TearDown();
  }

  // Every path lies in the test's own folder, so no settings or saves of the player are touched. A
  // second call would build the new App before the old one is destroyed, so a test that needs
  // several resets app in between.
  App& make() {
    AppOptions options;
    options.bundle = dir.path();
    options.config_dir = dir / "config";
    options.engine.config_file = dir / "alsoft.ini";
    options.engine.volume_file = dir / "audio.json";
    options.engine.want_reverb = false;
    app = std::make_unique<App>(reporter, options);
    return *app;
  }

  // Writes a mono 16-bit file of constant samples, so only its length matters: 3.0 seconds make
  // 132300 samples. The sound goes into the bank of the current app.
  void add_menu_sound(const std::string& name, double seconds) {
    const auto path = dir / (name + ".wav");
    test::write_wav16(path, 1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 800));
    app->menu_bank->add_file(name, path, false);
  }

  // The cast holds because the reporter below is made with a NullSpeech. The list grows over the
  // whole test, across more than one app.
  const std::vector<std::string>& spoken() { return static_cast<NullSpeech&>(reporter.backend()).spoken; }
  // Compares whole lines, so a menu's title and its first row must be given together, as they are
  // spoken.
  bool said(const std::string& text) {
    return std::find(spoken().begin(), spoken().end(), text) != spoken().end();
  }

  // Counts a message on the game's bus.
  int* count(std::string_view name) {
    // The fixture and the subscription share the number, so the returned pointer stays good until
    // the fixture goes, and a late message still has somewhere to count.
    auto counter = std::make_shared<int>(0);
    counters.push_back(counter);
    app->game->bus().subscribe(name, [counter](std::string_view, const Params&) { ++*counter; });
    return counter.get();
  }

  test::TempDir dir{"vh2app"};
  Reporter reporter{std::make_unique<NullSpeech>()};
  std::unique_ptr<App> app;
  std::vector<std::shared_ptr<int>> counters;
};

TEST_F(AppRig, PausePressDropsTheRestOfItsPoll) {
  make();
  int* shakes = count(VGE_ACTION_Shake);
  // One poll: Escape (pause), then Control (shake). The pause menu takes the
  // frame; after Escape resumes, the shake must not arrive.
  push_key(SDLK_ESCAPE, true);
  push_key(SDLK_LCTRL, true);
  // The delays set the order of the script: Escape resumes at 0.3 seconds, a fresh shake comes at
  // 0.6 and the quit at 0.9 ends play().
  Later resume([] { tap(SDLK_ESCAPE); }, 0.3);
  Later then_shake([] { tap(SDLK_RCTRL); }, 0.6);
  Later quit([] { push_quit(); }, 0.9);
  play(*app, "vh2_a");
  EXPECT_TRUE(said("Pause. Continue game."));
  EXPECT_EQ(*shakes, 1) << "only the shake pressed after the pause menu closed";
}

TEST_F(AppRig, VolumeKeysSpeakTheNewLevel) {
  make();
  // A gain of 1.0 is 0 decibels, so one step of 2 is said as +2. The level can thus go above 1.0.
  app->engine_->set_master_volume(1.0, false);
  push_key(SDLK_PAGEUP, true);
  Later quit([] { push_quit(); }, 0.3);
  play(*app, "vh2_a");
  EXPECT_TRUE(said("Volume +2 decibels.")) << testing::PrintToString(spoken());
}

TEST_F(AppRig, SplashEndsAtItsLimitOrAtOnceWithoutItsSound) {
  make();
  auto start = monotonic_seconds();
  splash(*app, 0.4);
  // The limit is 0.4 seconds, so a return within 0.2 shows that the splash did not wait for it.
  EXPECT_LT(monotonic_seconds() - start, 0.2) << "no splash sound in the menu bank";
  EXPECT_EQ(spoken().front(), "Developed by Lantern Row");

  add_menu_sound(SPLASH_SOUND, 3.0);
  start = monotonic_seconds();
  splash(*app, 0.4);
  const double took = monotonic_seconds() - start;
  EXPECT_GE(took, 0.4);
  // The sound lasts 3 seconds, so ending before 1.5 means that the limit cut it short; the check
  // below makes sure it was also stopped.
  EXPECT_LT(took, 1.5);
  EXPECT_FALSE(app->menu_bank->sound(SPLASH_SOUND)->playing());
  EXPECT_EQ(SPLASH_LIMIT, 15.0);
}

TEST_F(AppRig, SplashEndsOnAKey) {
  make();
  add_menu_sound(SPLASH_SOUND, 3.0);
  Later press([] { tap(SDLK_RETURN); }, 0.2);
  const auto start = monotonic_seconds();
  splash(*app);
  // Neither the 3-second sound nor the default limit could end the splash this early; only the key
  // at 0.2 seconds can.
  EXPECT_LT(monotonic_seconds() - start, 1.5);
}

TEST_F(AppRig, AWinWhoseNextLevelHasNoFileOffersNoNextLevel) {
  make();
  start_level(*app, "vh2_a");
  // Wins the level without running the frame loop: the message is posted, and the bus update up to
  // the game's present time delivers it.
  app->game->bus().post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", std::string("vh2_nofile")}});
  app->game->bus().update(app->game->now());
  ASSERT_TRUE(app->game->finished());
  // The menu waits for a choice, so the quit is what ends it, and leaving this way gives no level.
  Later quit([] { push_quit(); }, 0.3);
  EXPECT_EQ(after_level(*app), std::nullopt);
  EXPECT_TRUE(said("Level complete. Play this again.")) << testing::PrintToString(spoken());
}

TEST_F(AppRig, AWinWithANextLevelOffersItAndContinues) {
  make();
  start_level(*app, "vh2_a");
  app->game->bus().post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", std::string("vh2_b")}});
  app->game->bus().update(app->game->now());
  ASSERT_TRUE(app->game->finished());
  // Return takes the row the menu opens on, which is Continue when there is a next level.
  Later choose([] { tap(SDLK_RETURN); }, 0.3);
  EXPECT_EQ(after_level(*app), "vh2_b");
  EXPECT_TRUE(said("Level complete. Continue.")) << testing::PrintToString(spoken());
  EXPECT_TRUE(app->progress->is_level_unlocked("vh2_a"));
}

TEST_F(AppRig, SilentRunsSilenceTheListenerForGood) {
  setenv("VH2_SILENT", "1", 1);
  make();
  // The variable is gone before the checks, so the silence must come from what the app read while
  // it was made.
  unsetenv("VH2_SILENT");
  EXPECT_EQ(app->engine_->listener_gain(), 0.0);
  // Turning the volume up must not bring the sound back.
  app->engine_->adjust_master_volume(2);
  EXPECT_EQ(app->engine_->listener_gain(), 0.0);
}

TEST_F(AppRig, MainMenuQuitEndsTheShell) {
  make();
  // The menu opens on its first row, so one step up wraps round to the last, which is Quit.
  Later up([] { tap(SDLK_UP); }, 0.2);
  Later choose([] { tap(SDLK_RETURN); }, 0.4);
  EXPECT_EQ(shell(*app), std::nullopt);
  EXPECT_TRUE(said("Vesper Hollow II. Start the game.")) << testing::PrintToString(spoken());
}

// The first pause is left with Escape. The second goes one row down from Continue game and chooses
// the restart. Each tap comes 0.2 seconds after the one before, so that the screen it is meant for
// is already open.
TEST_F(AppRig, StartRestartAndResumeAreSaid) {
  make();
  Later pause_it([] { tap(SDLK_ESCAPE); }, 0.2);
  Later resume([] { tap(SDLK_ESCAPE); }, 0.4);
  Later pause_again([] { tap(SDLK_ESCAPE); }, 0.6);
  Later to_restart([] { tap(SDLK_DOWN); }, 0.8);
  Later restart([] { tap(SDLK_RETURN); }, 1.0);
  Later quit([] { push_quit(); }, 1.3);
  play(*app, "vh2_a");
  // The level's title (its name without a level list) at the start and at the restart.
  EXPECT_EQ(std::count(spoken().begin(), spoken().end(), "vh2_a"), 2) << testing::PrintToString(spoken());
  EXPECT_TRUE(said("Game continues.")) << testing::PrintToString(spoken());
}

// A level list of two levels whose menu positions count from 0, as the episode's do.
void write_level_list(test::TempDir& dir) {
  // Only Alpha carries the unlocked key, so Beta starts locked. The level menu speaks altName,
  // while the Continue row speaks title.
  dir.write("levels/vesperhollow2_hubList.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>a</key><dict><key>fileName</key><string>vh2_a</string><key>positionInMenu</key><integer>0</integer>
   <key>altName</key><string>Alpha</string><key>title</key><string>The Alpha</string><key>unlocked</key><true/></dict>
 <key>b</key><dict><key>fileName</key><string>vh2_b</string><key>positionInMenu</key><integer>1</integer>
   <key>altName</key><string>Beta</string><key>title</key><string>The Beta</string></dict>
</dict></plist>)");
}

TEST_F(AppRig, ContinueOffersOnlyALevelThisDataRootHas) {
  struct Case {
    const char* what;
    std::vector<std::string> unlocked;  // in order; the last is the save's lastLevelUnlocked
    std::string menu;
    std::string level;
  };
  // In the second case vh2_gone is the last level unlocked but has no file, so the search falls
  // back to vh2_b. In the third nothing saved exists, which leaves the first level of the list.
  const Case cases[] = {
      {"the last level exists", {"vh2_a", "vh2_b"}, "Vesper Hollow II. Continue, The Beta.", "vh2_b"},
      {"an unknown last level: the latest unlocked one that exists", {"vh2_a", "vh2_b", "vh2_gone"},
       "Vesper Hollow II. Continue, The Beta.", "vh2_b"},
      {"nothing of it exists: the first level", {"vh2_gone"}, "Vesper Hollow II. Continue, The Alpha.", "vh2_a"},
  };
  write_level_list(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the save of the case before, whose unlocked levels would otherwise count in this
    // one.
    std::filesystem::remove_all(dir / "config");
    // The reporter outlives each app, and the first two cases expect the same line, so an old one
    // left here would satisfy the second.
    static_cast<NullSpeech&>(reporter.backend()).spoken.clear();
    make();
    for (const auto& level : c.unlocked) app->progress->player_did_unlock_level(level);
    app->progress->synchronize();
    Later choose([] { tap(SDLK_RETURN); }, 0.2);
    EXPECT_EQ(shell(*app), c.level);
    EXPECT_TRUE(said(c.menu)) << testing::PrintToString(spoken());
    EXPECT_EQ(app->progress->last_unlocked_level(), c.unlocked.back()) << "the save keeps what it had";
    app.reset();
  }
}

TEST_F(AppRig, LevelMenuCountsFromOne) {
  write_level_list(dir);
  make();
  Later down([] { tap(SDLK_DOWN); }, 0.2);
  Later levels([] { tap(SDLK_RETURN); }, 0.35);
  Later next([] { tap(SDLK_DOWN); }, 0.5);
  Later quit([] { push_quit(); }, 0.7);
  EXPECT_EQ(shell(*app), std::nullopt);
  EXPECT_TRUE(said("Select Level. Play Level 1: Alpha.")) << testing::PrintToString(spoken());
  // The title is said only as the menu opens; a move within it speaks the row alone.
  EXPECT_TRUE(said("Level 2: Beta; locked")) << testing::PrintToString(spoken());
}

TEST_F(AppRig, SavedKeysThatLockTheMenusGiveWayToTheDefaultsForTheRun) {
  // Down is moved to the up key, which menu_up has by default, so no key is left that moves down.
  const std::string locked = R"({"_version": 1, "menu_down": ["up"], "foot_left": ["z"]})";
  dir.write("config/keys.json", locked);
  make();
  EXPECT_EQ(app->keymap.keys_for("menu_down"), std::vector<std::string>{"down"});
  EXPECT_EQ(app->keymap.keys_for("menu_up"), std::vector<std::string>{"up"});
  EXPECT_TRUE(said("The saved keys left the menus without a way to move, choose or go back, so the default keys are "
                   "used for now."))
      << testing::PrintToString(spoken());
  EXPECT_EQ(test::read_file(dir / "config" / "keys.json"), locked) << "the file is the player's to mend";
  // The menus move again: down reaches Select Level.
  Later down([] { tap(SDLK_DOWN); }, 0.2);
  Later quit([] { push_quit(); }, 0.4);
  EXPECT_EQ(shell(*app), std::nullopt);
  EXPECT_TRUE(said("Select Level")) << testing::PrintToString(spoken());
}

TEST_F(AppRig, CheckForUpdatesSaysThisCopyCannot) {
  make();
  Later up([] { tap(SDLK_UP); }, 0.2);
  // The first Up wraps from the top row to Quit, and the second reaches the row above it, the
  // check for updates.
  Later up_again([] { tap(SDLK_UP); }, 0.35);
  Later choose([] { tap(SDLK_RETURN); }, 0.5);
  Later quit([] { push_quit(); }, 0.8);
  EXPECT_EQ(shell(*app), std::nullopt);
  // The test program runs from the build tree: a development run, which git updates.
  EXPECT_TRUE(said("This copy cannot update itself: this is the source version, which updates with git. It is "
                   "version " +
                   update::text(build_version()) + "."))
      << testing::PrintToString(spoken());
}

}  // namespace
}  // namespace vh2
