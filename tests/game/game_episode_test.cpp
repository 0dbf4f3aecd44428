// The demo episode's first level through the game object, on the null audio
// output: it loads with its own playlist and the menu playlist, runs past its
// menu-atmosphere fade, and unloads leaving nothing playing and nothing on the bus.
#include <gtest/gtest.h>

#include "assets/level_loader.h"
#include "audio/sound.h"
#include "core/message_names.h"
#include "tests/game/game_rig.h"

namespace vh2 {
namespace {

TEST(GameEpisode, TheIntroLoadsTicksAndUnloadsLeavingNothingBehind) {
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(level_path(bundle, "vh2_Intro"))) << "the episode bundle is not built";

  test::GameRig rig;
  // The agents and the player are recording stand-ins, so the whole file is built.
  EntityFactory& shared = EntityFactory::shared();
  const EntityFactory saved = shared;
  for (std::string_view cls : {SOUND_AGENT_CLASS, COLLECTIBLE_CLASS, ENEMY_CLASS, FOLLOWER_CLASS, GAME_AGENT_CLASS})
    shared.agents[std::string(cls)] = [](MessageBus& b, Level&, const LevelObject& o, Rng& r) {
      return std::make_unique<test::RecordingAgent>(b, o, r);
    };
  shared.player = [](MessageBus& b, Level&, SoundBank&, GameProgress*, Rng& r) {
    return std::make_unique<test::RecordingPlayer>(b, r);
  };

  SoundBank menu(*rig.engine, bundle);
  ASSERT_GT(menu.load_playlist(Game::MENU_PLAYLIST), 0);
  Game game(
      bundle, *rig.progress, *rig.settings,
      [&](const std::string& name) {
        auto bank = std::make_unique<SoundBank>(*rig.engine, bundle);
        bank->load_playlist(name);
        return bank;
      },
      &menu, {}, [] {}, rig.engine.get(), {}, Rng(11));
  EXPECT_TRUE(game.has_level("vh2_Intro"));
  EXPECT_NE(game.title("vh2_Intro"), "vh2_Intro");  // the level list names it

  int fades = 0;
  game.bus().subscribe(VGE_MESSAGE_FadeOutMenuAtmos, [&](std::string_view, const Params&) { ++fades; });
  game.play_menu_atmos();
  ASSERT_FALSE(game.menu_audio().atmos().empty());

  Level& level = game.load("vh2_Intro");
  shared = saved;
  EXPECT_FALSE(level.floors().empty());
  EXPECT_FALSE(level.agents().empty());
  ASSERT_NE(level.player(), nullptr);
  EXPECT_TRUE(game.bank()->has("vh2_skip_tuto"));

  for (int i = 0; i < 800; ++i) game.update(0.01);
  EXPECT_EQ(game.tracker().time_elapsed, [] {
    float t = 0.0f;
    for (int i = 0; i < 160; ++i) t += 0.05f;
    return t;
  }());
  // The level asks for the menu atmosphere's fade 5 s in; 2 s later it has stopped.
  EXPECT_EQ(fades, 1);
  EXPECT_TRUE(game.menu_audio().atmos().empty());
  EXPECT_EQ(rig.engine->head_position().x, level.player()->position().x);

  const auto live = game.bank()->live_sounds();
  game.unload();
  for (const auto& sound : live) EXPECT_FALSE(sound->playing()) << sound->name();
  for (const auto& sound : menu.live_sounds()) EXPECT_FALSE(sound->playing()) << sound->name();
  EXPECT_EQ(game.level(), nullptr);
  EXPECT_EQ(game.bus().pending(), 0u);
  EXPECT_EQ(game.bus().scheduled(), 0u);
  EXPECT_FALSE(game.finished());
  EXPECT_TRUE(rig.progress->values().contains("vh2_Intro_played"));
  menu.stop_all();
}

}  // namespace
}  // namespace vh2
