// The demo episode's first level walked on foot: from the player's start, feet
// pressed through the move interpreter at a walking tempo after a small turn,
// along the gravel path into the well, which ends the level as a loss by the well.
//
// The level runs on the episode bundle's own level file and sounds, driven as
// the game drives it: every 10 ms of game time the monitors advance, every
// fifth step the level ticks, then the bus delivers.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/level_loader.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "tests/entities/player_rig.h"

namespace vh2 {
namespace {

TEST(EpisodeWalk, Vh2_1FromTheStartIntoTheWellIsALossByTheWell) {
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  test::PlayerRig r;
  r.rig.bank = std::make_unique<SoundBank>(*r.rig.engine, bundle);
  ASSERT_GT(r.rig.bank->load_playlist("vh2_1"), 0);
  Level& level = r.rig.load(load_level(bundle / "levels" / "vesperhollow2" / "vh2_1.json", "vh2_1"));
  Player& p = r.player();
  // The player's OnLoad locks the feet until the opening narration has been heard.
  r.rig.run(0.5);
  EXPECT_FALSE(r.foot("L"));

  // The narration agent's OnSoundEnd is what opens the feet in play.
  r.rig.post(VGE_MESSAGE_EnableWalk);
  const Point start = p.position();
  // The start lies on the level's x axis, where a step straight east never
  // glides (a next position with a zero coordinate counts as none): a small turn
  // to the left first, which still leads along the path into the well.
  EXPECT_EQ(start.y, 0.0);
  ASSERT_TRUE(r.turn_degrees(2));
  int steps = 0;
  bool on_gravel = false;
  // Until the well takes the feet away (its kill closes the walking gate).
  for (int press = 0; press < 80 && r.interpreter.player_can_walk(); ++press) {
    if (r.foot(steps % 2 == 0 ? "L" : "R")) ++steps;
    if (p.footsteps_prefix() == std::optional<std::string>("gravel")) on_gravel = true;
    r.rig.run(0.5);
  }
  EXPECT_FALSE(r.interpreter.player_can_walk());
  // The well's fall plays out (in real time on the null output) before the level is loaded again.
  ASSERT_TRUE(r.rig.run_until([&] { return r.rig.count(VGE_MESSAGE_LoadLevelWithName) > 0; }, 30.0));

  EXPECT_TRUE(on_gravel);
  EXPECT_GT(steps, 20);
  EXPECT_GT(p.position().x, start.x + 100);
  EXPECT_GT(p.position().y, start.y);
  EXPECT_EQ(p.level_trip_times(), 0);
  EXPECT_EQ(p.level_wall_times(), 0);
  bool passed_the_approach = false;
  for (const test::Heard& h : r.rig.heard(VGE_MESSAGE_PlayerWalkedOnSurfaceWithId))
    if (const std::string* name = h.params.find_text("name"); name && *name == "well_approach") passed_the_approach = true;
  EXPECT_TRUE(passed_the_approach);

  const auto load = r.rig.heard(VGE_MESSAGE_LoadLevelWithName);
  ASSERT_EQ(load.size(), 1u);
  EXPECT_EQ(*load[0].params.find_text("name"), level.name());
  EXPECT_EQ(*load[0].params.find_text("deathCause"), "well");
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_ShutDownLevel), 1u);
}

}  // namespace
}  // namespace vh2
