// The demo episode's first level walked on foot through the game object, built
// as the game builds it (the real agent classes and the real player): the
// opening narration opens the walking gate, then feet pressed through the
// game's move interpreter at a walking tempo go straight ahead from the start,
// along the gravel path, past the well's warning (which closes the gate while
// it speaks) and into the well, which ends the level as a loss by the well.
//
// The mix is rendered on demand, a frame's 10 ms at a time, so the lines end
// in game time and nothing waits on the wall clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/level_loader.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "entities/player.h"
#include "game/game.h"
#include "tests/game/game_rig.h"
#include "tests/support/entity_factory_scope.h"

namespace vh2 {
namespace {

constexpr double FRAME = 0.01;

class Vh2_1Walk : public ::testing::Test {
 protected:
  // First, so that it is given back last.
  test::EntityFactoryScope entity_factory_;

  // Frames of game time.
  static void frames(Game& game, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) game.update(FRAME);
  }
  static bool playing(const LevelAgent* agent) {
    return agent && agent->current_sound() && agent->current_sound()->playing();
  }
  // One press: handled at the frame's game time, then the bus delivers.
  static bool foot(Game& game, std::string_view which) {
    MoveInterpretor& m = game.interpreter();
    const bool accepted = m.foot_pressed(which) && m.foot_released(which);
    game.bus().update(game.now());
    return accepted;
  }

};

TEST_F(Vh2_1Walk, FromTheStartIntoTheWellIsALossByTheWell) {
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(level_path(bundle, "vh2_1"))) << "the episode bundle is not built";
  test::GameRig rig("render:");
  ASSERT_TRUE(rig.engine->renders_on_demand());
  SoundBank menu(*rig.engine, bundle);
  ASSERT_GT(menu.load_playlist(Game::MENU_PLAYLIST), 0);
  int rumbles = 0;
  Game game(
      bundle, *rig.progress, *rig.settings,
      [&](const std::string& name) {
        auto bank = std::make_unique<SoundBank>(*rig.engine, bundle);
        bank->load_playlist(name);
        return bank;
      },
      &menu, {}, [&] { ++rumbles; }, rig.engine.get(), {}, Rng(5));

  Level& level = game.load("vh2_1");
  auto* player = dynamic_cast<Player*>(level.player());
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->vibrate_fn);  // the game's rumble reaches the player

  // The player's OnLoad closes the walking gate; the opening narration's end opens it.
  frames(game, 0.5);
  EXPECT_FALSE(foot(game, "L"));
  const LevelAgent* intro = level.agent("intro");
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(playing(intro));
  for (int i = 0; i < 1200 && !game.interpreter().player_can_walk(); ++i) frames(game, 0.1);
  ASSERT_TRUE(game.interpreter().player_can_walk()) << "the opening narration never opened the walk";
  EXPECT_FALSE(playing(intro));

  // The start lies just off the level's x axis: a step whose next position
  // has a zero coordinate does not glide, so a start on the axis facing east
  // would never move. Straight ahead from the start leads into the well.
  const Point start = player->position();
  EXPECT_NE(start.y, 0.0);
  EXPECT_EQ(player->player_angle(), 0.0);

  const LevelAgent* warning = level.agent("well_warning");
  ASSERT_NE(warning, nullptr);
  int steps = 0;
  int refused_while_warned = 0;
  bool on_gravel = false;
  bool warned = false;
  std::optional<double> warned_at_x;
  int refused_in_a_row = 0;
  // Until the well takes the feet away: its kill closes the walking gate for good.
  for (int press = 0; press < 200 && !game.finished(); ++press) {
    const bool accepted = foot(game, steps % 2 == 0 ? "L" : "R");
    if (accepted) ++steps;
    if (playing(warning)) {
      warned = true;
      if (!warned_at_x) warned_at_x = player->position().x;
      if (!accepted) ++refused_while_warned;
    }
    if (player->footsteps_prefix() == std::optional<std::string>("gravel")) on_gravel = true;
    // Refused for two seconds with nothing speaking: the well has the player.
    refused_in_a_row = accepted || playing(warning) ? 0 : refused_in_a_row + 1;
    if (refused_in_a_row == 4) break;
    frames(game, 0.5);
  }
  EXPECT_FALSE(game.interpreter().player_can_walk());
  // The approach to the well warns, and nobody walks on while it speaks.
  EXPECT_TRUE(warned);
  EXPECT_GT(refused_while_warned, 0);
  ASSERT_TRUE(warned_at_x.has_value());
  EXPECT_LT(*warned_at_x, player->position().x);
  EXPECT_TRUE(on_gravel);
  EXPECT_GT(steps, 20);
  EXPECT_GT(player->position().x, start.x + 100);
  EXPECT_EQ(player->level_trip_times(), 0);
  EXPECT_EQ(player->level_wall_times(), 0);
  EXPECT_EQ(rumbles, 0);

  // The well's fall plays out before the level asks to be loaded again: a loss.
  for (int i = 0; i < 3000 && !game.finished(); ++i) game.update(FRAME);
  ASSERT_TRUE(game.finished());
  EXPECT_EQ(*game.outcome(), (Outcome{"lose", "vh2_1", std::string("well")}));
  EXPECT_EQ(rig.progress->failed_count("vh2_1"), 1);
  game.unload();
  menu.stop_all();
}

}  // namespace
}  // namespace vh2
