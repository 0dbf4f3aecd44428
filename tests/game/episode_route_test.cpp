// The demo episode won level by level by a scripted player. Each level is
// loaded as the game loads it (the real agent and creature classes, the real
// player) and played from its start by the goals of its route file in
// tests/game/routes, fed as presses to the game's move interpreter; the level
// must then end the way the episode goes on (one more route checks a way to
// lose). Each level prints the route's length in presses and the game time it
// took to win. The mix is rendered on demand, so no route waits on the wall
// clock.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "assets/level_loader.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "entities/game_agent.h"
#include "game/game.h"
#include "tests/game/game_rig.h"
#include "game/route_runner.h"
#include "tests/support/entity_factory_scope.h"

namespace vh2 {
namespace {

// --- route files -----------------------------------------------------------------------

TEST(RouteFile, ReadsEveryKindOfGoal) {
  const auto goals = parse_route(
      "# opening\n"
      "wait for line A_UOS to end\n"
      "wait for line B\n"
      "wait for walk\n"
      "wait 2.5 s\n"
      "walk to 130,90   # the memory\n"
      "walk to -4.5,7 within 20\n"
      "turn to -90\n"
      "face 220,168\n"
      "step left\n"
      "hand right\n"
      "clap\njump\nshake\nskip\n"
      "phone sideways\n");
  ASSERT_EQ(goals.size(), 15u);
  using G = RouteGoal;
  const std::vector<G::Kind> kinds{G::WAIT_LINE_END, G::WAIT_LINE_START, G::WAIT_WALK, G::WAIT_SECONDS, G::WALK_TO,
                                   G::WALK_TO,       G::TURN_TO,         G::FACE,      G::STEP,         G::HAND,
                                   G::CLAP,          G::JUMP,            G::SHAKE,     G::SKIP,         G::PHONE};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(goals[i].kind, kinds[i]) << goals[i].text;
  EXPECT_EQ(goals[0].name, "A_UOS");
  EXPECT_EQ(goals[0].line, 2);
  EXPECT_EQ(goals[3].seconds, 2.5);
  EXPECT_EQ(goals[4].x, 130.0);
  EXPECT_EQ(goals[4].within, 0.0);
  EXPECT_EQ(goals[5].x, -4.5);
  EXPECT_EQ(goals[5].y, 7.0);
  EXPECT_EQ(goals[5].within, 20.0);
  EXPECT_EQ(goals[6].degrees, -90.0);
  EXPECT_EQ(goals[8].name, "L");
  EXPECT_EQ(goals[9].name, "R");
  EXPECT_EQ(goals[14].name, "landscape");
}

TEST(RouteFile, ReadsTheGoalsOfAPlayerByEar) {
  const auto goals = parse_route(
      "turn left 90\n"
      "turn right 30\n"
      "turn right until memory_hum_1 ahead\n"
      "walk towards memory_hum_1 within 20\n"
      "walk towards gramophone_loop until wall\n"
      "walk towards gramophone_loop until line LAWN_UOS\n"
      "walk 4 steps\n");
  ASSERT_EQ(goals.size(), 7u);
  using G = RouteGoal;
  EXPECT_EQ(goals[0].kind, G::TURN_BY);
  EXPECT_EQ(goals[0].degrees, 90.0);
  EXPECT_EQ(goals[1].degrees, -30.0);
  EXPECT_EQ(goals[2].kind, G::TURN_UNTIL_AHEAD);
  EXPECT_EQ(goals[2].name, "memory_hum_1");
  EXPECT_EQ(goals[2].degrees, -1.0);
  EXPECT_EQ(goals[3].kind, G::WALK_TOWARDS);
  EXPECT_EQ(goals[3].within, 20.0);
  EXPECT_FALSE(goals[3].until_wall);
  EXPECT_TRUE(goals[4].until_wall);
  EXPECT_EQ(goals[5].until_line, "LAWN_UOS");
  EXPECT_EQ(goals[5].name, "gramophone_loop");
  EXPECT_EQ(goals[6].kind, G::WALK_STEPS);
  EXPECT_EQ(goals[6].steps, 4);
  for (const G& g : goals) EXPECT_TRUE(g.by_ear()) << g.text;
  // The map's points and the compass are not heard.
  for (const G& g : parse_route("walk to 1,2\nface 3,4\nturn to 90\n")) EXPECT_FALSE(g.by_ear()) << g.text;
  for (const G& g : parse_route("wait 1 s\nwait for line A\nclap\nhand left\nphone upright\nstep left\n"))
    EXPECT_TRUE(g.by_ear()) << g.text;
}

TEST(RouteFile, AWrongLineIsNamedWithItsNumber) {
  struct Case {
    std::string line;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{{"walk 130,90", "walk to X,Y"},
                                         {"walk to 130", "not a point"},
                                         {"walk to 1x,2", "not a number"},
                                         {"wait 2", "wait N s"},
                                         {"wait -1 s", "negative"},
                                         {"hand up", "neither left nor right"},
                                         {"phone flat", "phone upright"},
                                         {"clap twice", "takes 0 word"},
                                         {"dance", "not a goal"},
                                         {"turn left", "turn left|right DEGREES"},
                                         {"turn right -20", "above 0"},
                                         {"turn left until hum", "until NAME ahead"},
                                         {"walk towards hum", "walk towards NAME within R"},
                                         {"walk towards hum within 0", "above 0"},
                                         {"walk towards hum until door", "until wall"},
                                         {"walk 2.5 steps", "not a number of steps"},
                                         {"walk 0 steps", "not a number of steps"}}) {
    try {
      parse_route("clap\n\n" + c.line + "\n", "x.route");
      ADD_FAILURE() << c.line << " was read as a goal";
    } catch (const RouteError& e) {
      EXPECT_NE(std::string(e.what()).find("x.route:3"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(read_route(std::filesystem::path(ROUTES_DIR) / "no_such_level.route"), RouteError);
}

// Every level of the episode can be won by a player who has only their ears:
// its "_by_ear" route (played below), or its own route when that already
// holds nothing but what a player hears.
TEST(RouteFile, EveryLevelHasARouteByEar) {
  for (const char* level : {"vh2_Intro", "vh2_1", "vh2_2", "vh2_3", "vh2_4", "vh2_5", "vh2_Epilogue"}) {
    const auto dir = std::filesystem::path(ROUTES_DIR);
    const auto by_ear = dir / (std::string(level) + "_by_ear.route");
    const auto goals = read_route(std::filesystem::exists(by_ear) ? by_ear : dir / (std::string(level) + ".route"));
    for (const auto& goal : goals) EXPECT_TRUE(goal.by_ear()) << level << ": " << goal.text;
  }
}

// --- the episode -------------------------------------------------------------------------

struct EpisodeLevel {
  std::string name;
  std::string route;                // the route file's name, without ".route"
  std::string kind;                 // how it ends: a win, the episode's end, or a loss
  std::optional<std::string> next;  // the level a win leads to, or the cause of a loss
};

// The suffix of the routes that steer only by what the player hears.
constexpr std::string_view BY_EAR = "_by_ear";

void PrintTo(const EpisodeLevel& l, std::ostream* os) { *os << l.route; }

class EpisodeRoute : public ::testing::TestWithParam<EpisodeLevel> {
 protected:
  // First, so that it is given back last.
  test::EntityFactoryScope entity_factory_;

};

// The rig every episode route plays on: the mix rendered on demand, so game
// time runs as fast as the processor allows and lines end by their samples.
std::unique_ptr<test::GameRig> render_rig() { return std::make_unique<test::GameRig>("render:"); }

// The game as the episode runs it, on the rig's output.
std::unique_ptr<Game> episode_game(test::GameRig& rig, SoundBank& menu, const std::filesystem::path& bundle) {
  return std::make_unique<Game>(
      bundle, *rig.progress, *rig.settings,
      [&rig, bundle](const std::string& name) {
        auto bank = std::make_unique<SoundBank>(*rig.engine, bundle);
        bank->load_playlist(name);
        return bank;
      },
      &menu, Game::Say(), [] {}, rig.engine.get(), TutorialLines(), Rng(15));
}

TEST_P(EpisodeRoute, TheRouteEndsTheLevelAsExpected) {
  const EpisodeLevel& level = GetParam();
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(level_path(bundle, level.name))) << "the episode bundle is not built";
  const auto goals = read_route(std::filesystem::path(ROUTES_DIR) / (level.route + ".route"));
  // A route played by ear holds nothing a player without the map could not do.
  if (level.route.ends_with(BY_EAR)) {
    for (const auto& goal : goals) {
      ASSERT_TRUE(goal.by_ear()) << level.route << ".route:" << goal.line << " " << goal.text;
    }
  }

  const auto rig_owned = render_rig();
  test::GameRig& rig = *rig_owned;
  ASSERT_TRUE(rig.engine->renders_on_demand());
  SoundBank menu(*rig.engine, bundle);
  ASSERT_GT(menu.load_playlist(Game::MENU_PLAYLIST), 0);
  const auto owned = episode_game(rig, menu, bundle);
  Game& game = *owned;
  game.load(level.name);
  ASSERT_NE(game.level()->player(), nullptr);

  const LevelData data = load_level(level_path(bundle, level.name), level.name);
  RouteRunner runner(game, data.mid, rig.settings->turn_rate(), /*real_time=*/false);
  runner.trace = &std::cout;
  const double start = game.now();
  try {
    runner.run(goals);
  } catch (const RouteFailed& e) {
    FAIL() << level.route << ".route " << e.what();
  }
  // The last line of the level plays out before it moves on.
  ASSERT_TRUE(runner.run_until_finished(120.0)) << level.name << ": the route ends but the level does not ("
                                                << runner.whereabouts() << ")";
  const double took = game.now() - start;
  ASSERT_TRUE(game.outcome().has_value());
  const auto told = [](const Outcome& o) { return o.kind + " " + o.level + " " + o.other.value_or("-"); };
  std::string heard;
  for (const auto& [sound, times] : runner.lines_started()) heard += " " + sound + " x" + std::to_string(times);
  EXPECT_EQ(told(*game.outcome()), told(Outcome{level.kind, level.name, level.next}))
      << runner.whereabouts() << "; sounds heard:" << heard;
  std::cout << "[ route ] " << level.route << ": " << runner.presses() << " presses, ended in " << took
            << " s of game time\n";
  RecordProperty("presses", runner.presses());
  RecordProperty("game_seconds", static_cast<int>(took + 0.5));
  game.unload();
  menu.stop_all();
}

INSTANTIATE_TEST_SUITE_P(DemoEpisode, EpisodeRoute,
                         ::testing::Values(EpisodeLevel{"vh2_Intro", "vh2_Intro", "win", "vh2_1"},
                                           EpisodeLevel{"vh2_Intro", "vh2_Intro_by_ear", "win", "vh2_1"},
                                           EpisodeLevel{"vh2_1", "vh2_1", "win", "vh2_2"},
                                           EpisodeLevel{"vh2_1", "vh2_1_by_ear", "win", "vh2_2"},
                                           EpisodeLevel{"vh2_2", "vh2_2", "win", "vh2_3"},
                                           EpisodeLevel{"vh2_2", "vh2_2_by_ear", "win", "vh2_3"},
                                           EpisodeLevel{"vh2_3", "vh2_3", "win", "vh2_4"},
                                           EpisodeLevel{"vh2_3", "vh2_3_by_ear", "win", "vh2_4"},
                                           // From the start straight ahead along the room's
                                           // middle line into the air pocket's memory.
                                           EpisodeLevel{"vh2_3", "vh2_3_straight_into_the_air_pocket", "win", "vh2_4"},
                                           EpisodeLevel{"vh2_4", "vh2_4", "win", "vh2_5"},
                                           EpisodeLevel{"vh2_4", "vh2_4_by_ear", "win", "vh2_5"},
                                           EpisodeLevel{"vh2_5", "vh2_5", "win", "vh2_Epilogue"},
                                           EpisodeLevel{"vh2_5", "vh2_5_by_ear", "win", "vh2_Epilogue"},
                                           EpisodeLevel{"vh2_Epilogue", "vh2_Epilogue", "end", std::nullopt},
                                           // Once the key is taken the boards behind have given
                                           // way: going back onto them is a fall.
                                           EpisodeLevel{"vh2_4", "vh2_4_back_over_the_boards", "lose", "boards"}),
                         [](const auto& info) { return info.param.route; });

// vh2_4's Listener, sent to a place where the player is not, finds nobody
// there and takes up its round again rather than standing guard at home.
using Vh2_4Listener = EpisodeRoute;
TEST_F(Vh2_4Listener, GoesBackToItsRoundAfterLosingThePlayer) {
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(level_path(bundle, "vh2_4"))) << "the episode bundle is not built";
  const auto rig_owned = render_rig();
  test::GameRig& rig = *rig_owned;
  SoundBank menu(*rig.engine, bundle);
  ASSERT_GT(menu.load_playlist(Game::MENU_PLAYLIST), 0);
  const auto game = episode_game(rig, menu, bundle);
  game->load("vh2_4");
  auto* listener = dynamic_cast<GameAgent*>(game->level()->agent("listener"));
  ASSERT_NE(listener, nullptr) << "the Listener is not built";
  RouteRunner runner(*game, load_level(level_path(bundle, "vh2_4"), "vh2_4").mid, 120.0, /*real_time=*/false);
  runner.frames(1.0);
  ASSERT_TRUE(listener->has_path);
  ASSERT_EQ(listener->state, 1);

  // Heard something 25 px south of where it walks; the player stands far off.
  const Point at = listener->position();
  game->bus().post(VGE_MESSAGE_AlertAllEnemies,
                   Params{{"to", std::string("agent")},
                          {"position", "{" + std::to_string(at.x) + ", " + std::to_string(at.y - 25.0) + "}"}});
  game->bus().update(game->now());
  EXPECT_NE(listener->state, 1);
  bool left = false;
  for (int i = 0; i < 4000 && !(left && listener->state == 1); ++i) {
    left = left || listener->state != 1;
    runner.frame();
  }
  EXPECT_EQ(listener->state, 1) << "the Listener stands still at " << listener->position().x << ","
                                << listener->position().y;
  ASSERT_NE(listener->path, nullptr);
  EXPECT_EQ(listener->path->name, "listener_round");
  EXPECT_FALSE(game->finished());
  // It walks again: a few seconds on, it has moved.
  const Point then = listener->position();
  runner.frames(3.0);
  EXPECT_GT(std::hypot(listener->position().x - then.x, listener->position().y - then.y), 5.0);
  game->unload();
  menu.stop_all();
}

}  // namespace
}  // namespace vh2
