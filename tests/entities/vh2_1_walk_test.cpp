// The demo episode's first level walked on foot through the game object: from
// the player's start, a small turn and then feet pressed through the game's
// move interpreter at a walking tempo, along the gravel path into the well,
// which ends the level as a loss by the well.
//
// Only the player is registered here: the level's narration agents are left
// out, so the walking gate that the opening narration's end would open is
// opened by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "assets/level_loader.h"
#include "audio/sound_bank.h"
#include "core/game.h"
#include "core/message_names.h"
#include "entities/player.h"
#include "entities/register_player.h"
#include "tests/core/game_rig.h"

namespace vh2 {
namespace {

constexpr double FRAME = 0.01;

class Vh2_1Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = EntityFactory::shared();
    EntityFactory::shared() = EntityFactory{};
    register_player(EntityFactory::shared());
  }
  void TearDown() override { EntityFactory::shared() = saved_; }

  // One frame: the press is handled at the frame's game time, then the bus delivers.
  static void frames(Game& game, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) game.update(FRAME);
  }
  static bool foot(Game& game, std::string_view which) {
    MoveInterpretor& m = game.interpreter();
    const bool accepted = m.foot_pressed(which) && m.foot_released(which);
    game.bus().update(game.now());
    return accepted;
  }

 private:
  EntityFactory saved_;
};

TEST_F(Vh2_1Walk, FromTheStartIntoTheWellIsALossByTheWell) {
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(level_path(bundle, "vh2_1"))) << "the episode bundle is not built";
  test::GameRig rig;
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

  // The player's OnLoad closes the walking gate until the opening narration ends.
  frames(game, 0.5);
  EXPECT_FALSE(foot(game, "L"));
  game.bus().post(VGE_MESSAGE_EnableWalk);
  game.bus().update(game.now());

  // The start lies on the level's x axis, where a step straight east never
  // glides (a next position with a zero coordinate counts as none): a small
  // turn to the left first, which still leads along the path into the well.
  const Point start = player->position();
  EXPECT_EQ(start.y, 0.0);
  ASSERT_TRUE(game.interpreter().rotate_by(2.0 * 3.14159265358979323846 / 180.0));
  game.bus().update(game.now());

  int steps = 0;
  bool on_gravel = false;
  // Until the well takes the feet away (its kill closes the walking gate).
  for (int press = 0; press < 80 && game.interpreter().player_can_walk(); ++press) {
    if (foot(game, steps % 2 == 0 ? "L" : "R")) ++steps;
    if (player->footsteps_prefix() == std::optional<std::string>("gravel")) on_gravel = true;
    frames(game, 0.5);
  }
  EXPECT_FALSE(game.interpreter().player_can_walk());
  EXPECT_TRUE(on_gravel);
  EXPECT_GT(steps, 20);
  EXPECT_GT(player->position().x, start.x + 100);
  EXPECT_EQ(player->level_trip_times(), 0);
  EXPECT_EQ(player->level_wall_times(), 0);
  EXPECT_EQ(rumbles, 0);

  // The well's fall plays out on the null output, in real time, before the
  // level asks to be loaded again: a loss.
  for (int i = 0; i < 3000 && !game.finished(); ++i) {
    game.update(FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(game.finished());
  EXPECT_EQ(*game.outcome(), (Outcome{"lose", "vh2_1", std::string("well")}));
  EXPECT_EQ(rig.progress->failed_count("vh2_1"), 1);
  game.unload();
  menu.stop_all();
}

}  // namespace
}  // namespace vh2
