// The menu audio on its own clock: the atmosphere's fades, end music, UI sound
// spacing, and the atmosphere that follows a fail narration.
#include <gtest/gtest.h>

#include "core/message_names.h"
#include "tests/game/game_rig.h"

namespace vh2 {
namespace {

using test::GameRig;

class MenuAudioTest : public ::testing::Test {
 protected:
  GameRig rig;
};

TEST_F(MenuAudioTest, TheAtmosphereFadesInToFullGainOverThreeSeconds) {
  auto atmos = rig.add_menu_sound("menu_death_atmos", 2.0);
  Game& game = rig.make();
  game.play_menu_atmos();
  EXPECT_TRUE(atmos->playing());
  EXPECT_TRUE(atmos->looping());
  EXPECT_FALSE(atmos->spatialized());
  EXPECT_EQ(atmos->gain(), 0.0);
  rig.menu_run(1.5);
  EXPECT_NEAR(atmos->gain(), 0.25, 1e-9);
  rig.menu_run(1.5);
  EXPECT_NEAR(atmos->gain(), 0.5, 1e-9);
  EXPECT_FALSE(game.menu_audio().fade());
  rig.menu_run(1.0);
  EXPECT_NEAR(atmos->gain(), 0.5, 1e-9);
}

TEST_F(MenuAudioTest, AFadeOutLowersFromTheLoudestGainAndStopsAtItsEnd) {
  auto atmos = rig.add_menu_sound("menu_death_atmos", 2.0);
  Game& game = rig.make();
  // Nothing playing: nothing to fade.
  rig.post(VGE_MESSAGE_FadeOutMenuAtmos);
  EXPECT_FALSE(game.menu_audio().fade());

  game.play_menu_atmos();
  rig.menu_run(3.0);
  atmos->set_gain(0.3);
  rig.post(VGE_MESSAGE_FadeOutMenuAtmos);
  rig.menu_run(1.0);
  EXPECT_NEAR(atmos->gain(), 0.15, 1e-9);
  EXPECT_TRUE(atmos->playing());
  rig.menu_run(0.99);
  EXPECT_TRUE(atmos->playing());
  rig.menu_run(0.01);
  EXPECT_NEAR(atmos->gain(), 0.0, 1e-9);
  EXPECT_FALSE(atmos->started());
  EXPECT_TRUE(game.menu_audio().atmos().empty());
}

TEST_F(MenuAudioTest, EndMusicFallsBackToTheSecondLevelsAndReplacesTheAtmosphere) {
  auto fallback = rig.add_menu_sound("vh2_2_end_music_loop", 2.0);
  auto own = rig.add_menu_sound("vh2_3_end_music_loop", 2.0);
  auto atmos = rig.add_menu_sound("menu_death_atmos", 2.0);
  rig.write_level("vh2_3");
  rig.write_level("vh2_7");
  Game& game = rig.make();
  game.play_menu_atmos();
  game.load("vh2_7");
  rig.post(VGE_MESSAGE_PlayEndMusic);
  EXPECT_TRUE(fallback->playing());
  EXPECT_TRUE(fallback->looping());
  EXPECT_NEAR(fallback->gain(), 0.4, 1e-12);
  EXPECT_FALSE(game.menu_audio().fade());
  EXPECT_EQ(game.menu_audio().atmos(), std::vector<std::shared_ptr<Sound>>{fallback});
  EXPECT_TRUE(atmos->playing());  // dropped from the list, not stopped
  game.load("vh2_3");
  game.play_end_music();
  EXPECT_TRUE(own->playing());
}

TEST_F(MenuAudioTest, TwoUISoundsTooCloseTogetherPlayOnlyTheFirst) {
  auto a = rig.add_menu_sound("menu_move", 0.5);
  auto b = rig.add_menu_sound("menu_select", 0.5);
  Game& game = rig.make();
  EXPECT_TRUE(game.play_ui_sound("menu_move"));
  rig.ui_now += 0.05;
  EXPECT_FALSE(game.play_ui_sound("menu_select"));
  EXPECT_FALSE(b->started());
  rig.ui_now += 0.06;
  EXPECT_TRUE(game.play_ui_sound("menu_select"));
  // A sound still playing, or a missing one, is ignored without moving the clock.
  rig.ui_now += 0.2;
  EXPECT_FALSE(game.play_ui_sound("menu_select"));
  EXPECT_FALSE(game.play_ui_sound("no_such_sound"));
  a->stop();
  EXPECT_TRUE(game.play_ui_sound("menu_move"));
  // A clock that went backwards counts by the absolute difference.
  rig.ui_now -= 0.05;
  a->stop();
  EXPECT_FALSE(game.play_ui_sound("menu_move"));
}

TEST_F(MenuAudioTest, AFailNarrationIsFollowedByTheAtmosphereAfterItEnds) {
  auto narration = rig.add_menu_sound("vh2_1_fail_a", 0.15);
  auto atmos = rig.add_menu_sound("menu_death_atmos", 2.0);
  rig.write_level("vh2_1");
  Game& game = rig.make();
  game.load("vh2_1");
  rig.post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", "vh2_1"}});
  EXPECT_TRUE(narration->playing());
  EXPECT_FALSE(narration->spatialized());
  EXPECT_EQ(game.menu_audio().atmos(), std::vector<std::shared_ptr<Sound>>{narration});
  // The null output plays in real time: wait for the narration's end.
  for (int i = 0; i < 300 && !narration->ended(); ++i) rig.menu_run(0.01, true);
  ASSERT_TRUE(narration->ended());
  rig.menu_run(0.02);  // the monitor reports the end and sets the timer
  EXPECT_EQ(game.menu_audio().pending_timers(), 1u);
  rig.menu_run(0.66);
  EXPECT_FALSE(atmos->started());
  rig.menu_run(0.05);
  EXPECT_TRUE(atmos->playing());
  EXPECT_EQ(game.menu_audio().atmos(), std::vector<std::shared_ptr<Sound>>{atmos});
}

TEST_F(MenuAudioTest, MissingMenuSoundsAreSkippedSilently) {
  Game& game = rig.make();
  game.play_menu_atmos();
  game.play_end_music();
  game.play_whoosh();
  EXPECT_FALSE(game.play_ui_sound("click_button"));
  EXPECT_TRUE(game.menu_audio().atmos().empty());
  EXPECT_FALSE(game.menu_audio().fade());
}

}  // namespace
}  // namespace vh2
