// The player's hands, claps, jumps and the underwater clock, through the move
// interpreter on game time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "entities/player_target.h"
#include "tests/entities/player_rig.h"

namespace vh2 {
namespace {

using test::Json;
using test::MapBuilder;
using test::PlayerRig;
using test::RecordingAgent;

constexpr double X = -150;
constexpr double Y = 20;

// --- the reload time ------------------------------------------------------------------------

TEST(PlayerHands, AHandWithAReloadTimeRefusesASecondShotUntilReloaded) {
  PlayerRig r;
  r.add_sounds({"gun_shot_1"});
  r.load(MapBuilder().player(
      X, Y, {{"rightHandAction", "shoot"}, {"reloadTime", 1.0}, {"shootSound", "gun_shot"}, {"OnShoot", "Bang"}}));
  // Before the player's first tick the timer has not grown: the press is ignored.
  ASSERT_TRUE(r.hand("R"));
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Bang"), 0u);

  r.rig.run(1.2);
  ASSERT_TRUE(r.hand("R"));
  const double first = r.rig.now();
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Bang"), 1u);
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidShoot), 1u);
  EXPECT_TRUE(r.started("gun_shot_1"));

  // Pressing every 10 ms: the next shot goes on the tenth player tick after the first
  // (ten single-precision additions of 0.1 pass 1.0), never earlier.
  double second = -1;
  for (int i = 0; i < 150 && second < 0; ++i) {
    r.rig.steps(1);
    r.hand("R");
    if (r.rig.count("VGE_MESSAGE_Bang") == 2) second = r.rig.now();
  }
  ASSERT_GT(second, 0);
  EXPECT_GT(second - first, 0.9);
  EXPECT_LE(second - first, 1.0 + 1e-9);
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidShoot), 2u);
}

TEST(PlayerHands, WithoutAReloadTimeAPressStillWaitsForOnePlayerTick) {
  PlayerRig r;
  r.add_sounds({"empty_left_1"});
  r.load(MapBuilder().player(X, Y, {{"emptyLeftHandSound", "empty_left"}, {"OnEmptyHand", "Nothing"}}));
  r.rig.run(0.2);
  // Every receiver of the press reads the timer from before it; it restarts at the next drain.
  std::vector<float> seen;
  auto reader = r.rig.bus.subscribe(VGE_ACTION_Hand, [&](std::string_view, const Params&) {
    seen.push_back(r.rig.level().player()->hands_reload_timer());
  });
  ASSERT_TRUE(r.hand("L"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_GT(seen[0], 0.0f);
  EXPECT_EQ(r.player().hands_reload_timer(), 0.0f);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Nothing"), 1u);
  EXPECT_TRUE(r.started("empty_left_1"));
  r.rig.steps(1);
  r.hand("L");
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Nothing"), 1u);
  r.rig.run(0.1);
  r.hand("L");
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Nothing"), 2u);
}

// --- shooting ---------------------------------------------------------------------------------

// A monster that the player can aim at.
class Target : public RecordingAgent, public PlayerTarget {
 public:
  using RecordingAgent::RecordingAgent;
  std::string_view target_kind() const override { return ENEMY; }
  double target_radius() const override { return 10.0; }
  double target_cone_dot() const override { return 0.92; }
  double target_range() const override { return 450.0; }
  void was_shot() override { ++shot; }
  void was_missed() override { ++missed; }
  int shot = 0;
  int missed = 0;
};

TEST(PlayerHands, AShotHitsTheNearestMonsterInTheConeAndMissesTheRest) {
  PlayerRig r;
  r.rig.entities.agents[std::string(ENEMY_CLASS)] = [](MessageBus& b, Level&, const LevelObject& o, Rng& g) {
    return std::make_unique<Target>(b, o, g);
  };
  r.load(MapBuilder()
             .agent("Monster", "far", X + 200, Y, {{"active", "YES"}})
             .agent("Monster", "near", X + 100, Y + 5, {{"active", "YES"}})
             .agent("Monster", "behind", X - 50, Y, {{"active", "YES"}})
             .agent("Monster", "aside", X, Y + 100, {{"active", "YES"}})
             .player(X, Y, {{"leftHandAction", "shoot"}, {"OnShootMissed", "Missed"}}));
  r.rig.run(0.2);
  auto* far = dynamic_cast<Target*>(r.rig.level().agent("far"));
  auto* near = dynamic_cast<Target*>(r.rig.level().agent("near"));
  auto* behind = dynamic_cast<Target*>(r.rig.level().agent("behind"));
  auto* aside = dynamic_cast<Target*>(r.rig.level().agent("aside"));
  ASSERT_TRUE(far && near && behind && aside);

  ASSERT_TRUE(r.hand("L"));
  EXPECT_EQ(near->shot, 1);
  EXPECT_EQ(far->missed, 1);
  EXPECT_EQ(far->shot + behind->shot + behind->missed + aside->shot + aside->missed, 0);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Missed"), 0u);

  // Turned towards nothing, the shot misses.
  r.turn_degrees(-90);
  r.rig.run(0.2);
  ASSERT_TRUE(r.hand("L"));
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Missed"), 1u);
  EXPECT_EQ(near->shot, 1);
}

TEST(PlayerHands, ABeatThatTouchesNothingPlaysTheMissAndFiresOnBeatMissed) {
  PlayerRig r;
  r.add_sounds({"stab_missed"});
  r.load(MapBuilder().player(X, Y, {{"rightHandAction", "stab"}, {"OnBeatMissed", "Whiff"}}));
  r.rig.run(0.2);
  ASSERT_TRUE(r.hand("R"));
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidBeat), 1u);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Whiff"), 1u);
  EXPECT_TRUE(r.started("stab_missed"));

  // An agent answering the beat marks it as touching: no miss.
  auto toucher = r.rig.bus.subscribe(VGE_MESSAGE_PlayerDidBeat, [&](std::string_view, const Params&) {
    r.player().set_shot_touched_a_target(true);
  });
  r.rig.run(0.2);
  ASSERT_TRUE(r.hand("R"));
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidBeat), 2u);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Whiff"), 1u);
}

TEST(PlayerHands, APebbleLandsOnTheEdgeOfADropAheadElseTwoStepsOut) {
  PlayerRig r;
  r.add_sounds({"throw_gravel_1", "throw_sand_1"});
  r.load(MapBuilder()
             .surface("drop", X + 4, 0, 2, 60, {{"z", 2}, {"isLethal", "YES"}, {"OnPebble", "IntoTheDrop"}})
             .surface("gravel", X + 3, 0, 10, 60, {{"z", 1}, {"footstepsPrefix", "gravel"}, {"OnPebble", "OnGravel"}})
             .surface("sand", X - 20, 0, 12, 60, {{"z", 1}, {"footstepsPrefix", "sand"}, {"OnPebble", "OnSand"}})
             .player(X, Y, {{"leftHandAction", "throw"}}));
  r.rig.run(0.2);
  ASSERT_TRUE(r.hand("L"));
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_IntoTheDrop"), 1u);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_OnGravel"), 0u);
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_PlayerDidThrow), 1u);

  // Facing the sand, nothing lethal one step ahead: it lands two steps out.
  r.turn_degrees(180);
  r.rig.run(0.2);
  ASSERT_TRUE(r.hand("L"));
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_OnSand"), 1u);
  EXPECT_TRUE(r.started("throw_sand_1"));
}

TEST(PlayerHands, SixAlternatingEmptyHandsOnTheFirstLevelPlayOneNag) {
  PlayerRig r;
  r.add_sounds({"1_SPEECH_prompt_hands_a", "1_SPEECH_prompt_hands_b"}, 0.1);
  r.load(MapBuilder().player(X, Y), "vh2_1");
  r.rig.run(0.2);
  const auto nag_playing = [&] {
    for (const auto& s : r.rig.bank->live_sounds())
      if (s->name().starts_with("1_SPEECH_prompt_hands") && s->started()) return true;
    return false;
  };
  // L, L: the second L starts a new run, so five more alternating presses are needed.
  for (std::string_view hand : {"L", "L", "R", "L", "R", "L"}) {
    ASSERT_TRUE(r.hand(hand));
    r.rig.run(0.5);
  }
  EXPECT_FALSE(nag_playing());
  ASSERT_TRUE(r.hand("R"));
  EXPECT_TRUE(nag_playing());
}

// --- claps and jumps -----------------------------------------------------------------------------

struct ClapCase {
  double interval;
  std::size_t too_much;
};

class Claps : public ::testing::TestWithParam<ClapCase> {};

TEST_P(Claps, ThreeClapsTooCloseTogetherFireOnClapTooMuch) {
  PlayerRig r;
  r.add_sounds({"clap_1"});
  r.load(MapBuilder().player(X, Y, {{"clapSound", "clap_"}, {"OnClap", "Clapped"}, {"OnClapTooMuch", "TooMuch"}}));
  for (int i = 0; i < 3; ++i) {
    if (i > 0) r.rig.run(GetParam().interval);
    ASSERT_TRUE(r.clap());
  }
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Clapped"), 3u);
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_TooMuch"), GetParam().too_much);
  EXPECT_TRUE(r.started("clap_1"));
}

// 0.8 / 3 is below 0.3; 1.0 / 3 is not.
INSTANTIATE_TEST_SUITE_P(Player, Claps, ::testing::Values(ClapCase{0.4, 1}, ClapCase{0.5, 0}));

TEST(PlayerClaps, ClapsAreRefusedWhileDisabled) {
  PlayerRig r;
  r.add_sounds({"clap_1"});
  r.load(MapBuilder().player(X, Y, {{"clapSound", "clap_"}, {"OnClap", "Clapped"}}));
  r.rig.post(VGE_MESSAGE_DisableClap);
  ASSERT_TRUE(r.clap());  // the interpreter lets it through; the player ignores it
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Clapped"), 0u);
  EXPECT_FALSE(r.started("clap_1"));
  r.rig.post(VGE_MESSAGE_EnableClap);
  r.rig.run(0.2);
  ASSERT_TRUE(r.clap());
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Clapped"), 1u);
}

TEST(PlayerJump, AJumpPlaysTheJumpSound) {
  PlayerRig r;
  r.add_sounds({"jump_land_1"});
  r.load(MapBuilder().player(X, Y, {{"jumpSound", "jump_land"}}));
  r.rig.post(VGE_MESSAGE_EnableJump);
  ASSERT_TRUE(r.interpreter.jump());
  r.rig.bus.update(r.rig.now());
  EXPECT_TRUE(r.started("jump_land_1"));
}

// --- empty sound names ----------------------------------------------------------------------------------

// Tiled writes a blank sound property as "". An empty name names no sound: by
// prefix or by piece it would match every sound of the bank, and the player
// would hear a footstep for a splash, or a throw onto any floor.
struct EmptyNameCase {
  const char* what;
  Json player;
  std::function<void(PlayerRig&)> act;
  std::vector<std::string> heard;  // the sounds that should start
};

class EmptySoundName : public ::testing::TestWithParam<EmptyNameCase> {};

TEST_P(EmptySoundName, NamesNoSound) {
  const EmptyNameCase& c = GetParam();
  PlayerRig r;
  const std::vector<std::string> bank{"footwalk_stone_1", "throw_gravel_1", "hitwall"};
  r.add_sounds(bank, 0.3);
  r.load(MapBuilder()
             .surface("blank", X + 3, 0, 10, 60, {{"z", 1}, {"footstepsPrefix", ""}})
             .surface("pool", X + 100, 0, 20, 60, {{"z", 1}, {"isUnderwater", "YES"}})
             .player(X, Y, c.player));
  r.rig.run(0.2);
  r.rig.post(VGE_MESSAGE_EnableJump);
  c.act(r);
  r.rig.run(0.2);
  for (const std::string& name : bank) {
    const bool wanted = std::find(c.heard.begin(), c.heard.end(), name) != c.heard.end();
    EXPECT_EQ(r.started(name), wanted) << c.what << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlayerSounds, EmptySoundName,
    ::testing::Values(
        EmptyNameCase{"play_sound", Json::object(),
                      [](PlayerRig& r) { r.rig.post(VGE_MESSAGE_PlaySound, Params{{"soundName", std::string()}}); },
                      {}},
        EmptyNameCase{"clap", Json{{"clapSound", ""}}, [](PlayerRig& r) { ASSERT_TRUE(r.clap()); }, {}},
        EmptyNameCase{"jump", Json{{"jumpSound", ""}},
                      [](PlayerRig& r) {
                        ASSERT_TRUE(r.interpreter.jump());
                        r.rig.bus.update(r.rig.now());
                      },
                      {}},
        EmptyNameCase{"empty_hand", Json{{"emptyRightHandSound", ""}}, [](PlayerRig& r) { ASSERT_TRUE(r.hand("R")); },
                      {}},
        EmptyNameCase{"shoot", Json{{"rightHandAction", "shoot"}, {"shootSound", ""}},
                      [](PlayerRig& r) { ASSERT_TRUE(r.hand("R")); }, {}},
        EmptyNameCase{"drowning", Json{{"underwaterMaxDuration", 0.2}, {"drowningSound", ""}},
                      [](PlayerRig& r) {
                        r.rig.post(VGE_MESSAGE_MovePlayerToPosition, Params{{"position", Point{X + 110, Y}}});
                        r.rig.run(0.5);
                        ASSERT_TRUE(r.player().drowning());
                      },
                      {}},
        // A floor with a blank footsteps prefix has none: the pebble sounds as
        // one that lands on no floor of its own.
        EmptyNameCase{"throw_onto_a_blank_floor", Json{{"leftHandAction", "throw"}},
                      [](PlayerRig& r) { ASSERT_TRUE(r.hand("L")); }, {"hitwall"}}),
    [](const auto& info) { return std::string(info.param.what); });

// --- the underwater clock -----------------------------------------------------------------------------

TEST(PlayerWater, TheClockGagsAtThreeQuartersAndDrownsAtItsLimitThenRestarts) {
  PlayerRig r;
  r.add_sounds({"gasp_loop", "drown_gurgle"}, 0.2);
  r.load(MapBuilder()
             .surface("pool", X - 20, 0, 60, 60, {{"z", 1}, {"isUnderwater", "YES"}})
             .player(X, Y,
                     {{"underwaterMaxDuration", 10},
                      {"gaggingSound", "gasp_loop"},
                      {"drowningSound", "gurgle"},
                      {"OnGagging", "Gagging"}}),
         "vh2_deep");
  Player& p = r.player();
  ASSERT_TRUE(p.is_underwater());

  r.rig.run(0.05 * 149);
  EXPECT_FALSE(p.gagging());
  r.rig.run(0.05);  // the 150th tick under water: 7.5 s and a little more in single precision
  EXPECT_TRUE(p.gagging());
  EXPECT_EQ(r.rig.count("VGE_MESSAGE_Gagging"), 1u);
  EXPECT_TRUE(r.rig.bank->sound("gasp_loop")->looping());
  EXPECT_TRUE(r.started("gasp_loop"));

  r.rig.run(0.05 * 49);
  EXPECT_FALSE(p.drowning());
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_ShutDownLevel), 0u);
  r.rig.run(0.05);  // the 200th
  EXPECT_TRUE(p.drowning());
  EXPECT_FALSE(p.gagging());
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_DisableWalk), 2u);  // likewise
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_DisableHands), 2u);  // the player's and the level's on shutdown
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_ShutDownLevel), 1u);
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_LoadLevelWithName), 0u);

  // When the drowning sound has played out, the level starts again as a loss by drowning.
  ASSERT_TRUE(r.rig.run_until([&] { return r.rig.count(VGE_MESSAGE_LoadLevelWithName) > 0; }, 5.0));
  const auto load = r.rig.heard(VGE_MESSAGE_LoadLevelWithName);
  ASSERT_EQ(load.size(), 1u);
  EXPECT_EQ(*load[0].params.find_text("name"), "vh2_deep");
  EXPECT_EQ(*load[0].params.find_text("deathCause"), "drown");
}

TEST(PlayerWater, SurfacingResetsTheClockAndStopsTheGagging) {
  PlayerRig r;
  r.add_sounds({"gasp_loop"}, 0.2);
  r.load(MapBuilder()
             .surface("pool", X - 20, 0, 60, 60, {{"z", 1}, {"isUnderwater", "YES"}})
             .player(X, Y, {{"underwaterMaxDuration", 2}, {"gaggingSound", "gasp_loop"}}));
  Player& p = r.player();
  r.rig.run(1.6);
  ASSERT_TRUE(p.gagging());
  EXPECT_GT(p.underwater_duration(), 1.5f);

  r.rig.post(VGE_MESSAGE_MovePlayerToPosition, Params{{"position", Point{X + 100, Y}}});
  EXPECT_FALSE(p.is_underwater());
  EXPECT_FALSE(p.gagging());
  EXPECT_EQ(p.underwater_duration(), 0.0f);
  EXPECT_FALSE(r.rig.bank->sound("gasp_loop")->playing());
  r.rig.run(3.0);
  EXPECT_FALSE(p.drowning());
  EXPECT_EQ(r.rig.count(VGE_MESSAGE_ShutDownLevel), 0u);

  // Back under water the clock starts from nothing.
  r.rig.post(VGE_MESSAGE_MovePlayerToPosition, Params{{"position", Point{X, Y}}});
  r.rig.run(1.0);
  EXPECT_FALSE(p.gagging());
}

TEST(PlayerWater, WithoutALimitTheFirstTickUnderWaterDrowns) {
  PlayerRig r;
  r.load(MapBuilder().surface("pool", X - 20, 0, 60, 60, {{"z", 1}, {"isUnderwater", "YES"}}).player(X, Y), "vh2_x");
  r.rig.run(0.05);
  EXPECT_TRUE(r.player().drowning());
  EXPECT_FALSE(r.player().gagging());
  // No drowning sound to wait for: the level restarts at once.
  r.rig.steps(1);
  ASSERT_EQ(r.rig.count(VGE_MESSAGE_LoadLevelWithName), 1u);
}

}  // namespace
}  // namespace vh2
