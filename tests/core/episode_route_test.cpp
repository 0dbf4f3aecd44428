// The demo episode won level by level by a scripted player. Each level is
// loaded as the game loads it (the real agent and creature classes, the real
// player) and played from its start by the goals of its route file in
// tests/core/routes, fed as presses to the game's move interpreter; the level
// must then end the way the episode goes on. Each level prints the route's
// length in presses and the game time it took to win.
#include <gtest/gtest.h>

#include <iostream>

#include "assets/level_loader.h"
#include "audio/sound_bank.h"
#include "core/game.h"
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "tests/core/game_rig.h"
#include "tests/core/route_runner.h"

namespace vh2 {
namespace {

// --- route files -----------------------------------------------------------------------

TEST(RouteFile, ReadsEveryKindOfGoal) {
  // Sixteen lines give fifteen goals: the comment line yields none, and the walk appears twice,
  // once without and once with its optional distance.
  const auto goals = test::parse_route(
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
  // Fatal, because the checks below index up to goals[14].
  ASSERT_EQ(goals.size(), 15u);
  using G = test::RouteGoal;
  const std::vector<G::Kind> kinds{G::WAIT_LINE_END, G::WAIT_LINE_START, G::WAIT_WALK, G::WAIT_SECONDS, G::WALK_TO,
                                   G::WALK_TO,       G::TURN_TO,         G::FACE,      G::STEP,         G::HAND,
                                   G::CLAP,          G::JUMP,            G::SHAKE,     G::SKIP,         G::PHONE};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(goals[i].kind, kinds[i]) << goals[i].text;
  EXPECT_EQ(goals[0].name, "A_UOS");
  EXPECT_EQ(goals[0].line, 2);
  EXPECT_EQ(goals[3].seconds, 2.5);
  EXPECT_EQ(goals[4].x, 130.0);
  // A walk without "within" leaves the field at 0, while the next one carries its 20.
  EXPECT_EQ(goals[4].within, 0.0);
  EXPECT_EQ(goals[5].x, -4.5);
  EXPECT_EQ(goals[5].y, 7.0);
  EXPECT_EQ(goals[5].within, 20.0);
  EXPECT_EQ(goals[6].degrees, -90.0);
  // The parser stores sides as "L" and "R", and further down "sideways" as "landscape", so later
  // code compares these forms and not the words of the file.
  EXPECT_EQ(goals[8].name, "L");
  EXPECT_EQ(goals[9].name, "R");
  EXPECT_EQ(goals[14].name, "landscape");
}

TEST(RouteFile, AWrongLineIsNamedWithItsNumber) {
  struct Case {
    std::string line;
    std::string says;
  };
  // Each wrong line is paired with a piece of the message it must produce, so a line refused for
  // another reason fails the test as well.
  for (const Case& c : std::vector<Case>{{"walk 130,90", "walk to X,Y"},
                                         {"walk to 130", "not a point"},
                                         {"walk to 1x,2", "not a number"},
                                         {"wait 2", "wait N s"},
                                         {"wait -1 s", "negative"},
                                         {"hand up", "neither left nor right"},
                                         {"phone flat", "phone upright"},
                                         {"clap twice", "takes 0 word"},
                                         {"dance", "not a goal"}}) {
    try {
      // The wrong line follows a goal and a blank line, so the "x.route:3" expected below also
      // shows that blank lines are counted.
      test::parse_route("clap\n\n" + c.line + "\n", "x.route");
      // Reached only when the parser accepts the line, since a refusal leaves through the
      // exception.
      ADD_FAILURE() << c.line << " was read as a goal";
    } catch (const test::RouteError& e) {
      EXPECT_NE(std::string(e.what()).find("x.route:3"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // A missing file raises the same error type as a bad line, so a caller needs just one catch.
  EXPECT_THROW(test::read_route(std::filesystem::path(ROUTES_DIR) / "no_such_level.route"), test::RouteError);
}

// --- the episode -------------------------------------------------------------------------

struct EpisodeLevel {
  std::string name;
  std::string kind;                 // how it ends: a win, or the episode's end
  std::optional<std::string> next;  // the level a win leads to
};

// GoogleTest finds this function by argument-dependent lookup and prints the level's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const EpisodeLevel& l, std::ostream* os) { *os << l.name; }

// Swaps the contents of the shared entity factory for the length of one test. SetUp saves a copy,
// empties the factory and registers the real classes; TearDown puts the copy back, even after a
// fatal assertion, so other tests in the process see their own registrations.
class EpisodeRoute : public ::testing::TestWithParam<EpisodeLevel> {
 protected:
  void SetUp() override {
    saved_ = EntityFactory::shared();
    EntityFactory::shared() = EntityFactory{};
    register_agent_classes(EntityFactory::shared());
    register_player(EntityFactory::shared());
  }
  void TearDown() override { EntityFactory::shared() = saved_; }

 private:
  EntityFactory saved_;
};

TEST_P(EpisodeRoute, TheRouteWinsTheLevel) {
  const EpisodeLevel& level = GetParam();
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  ASSERT_TRUE(std::filesystem::exists(level_path(bundle, level.name))) << "the episode bundle is not built";
  const auto goals = test::read_route(std::filesystem::path(ROUTES_DIR) / (level.name + ".route"));

  test::GameRig rig;
  // Declared before the game, which is given a pointer to it: locals end in reverse order, so the
  // game goes first, then this bank, then the rig with the engine.
  SoundBank menu(*rig.engine, bundle);
  ASSERT_GT(menu.load_playlist(Game::MENU_PLAYLIST), 0);
  // The bank callback builds a fresh bank for the requested playlist and hands it over to its
  // caller. It captures rig and bundle by reference, so both must outlive the game. The generator
  // gets a fixed seed, which a scripted route relies on to meet the same random choices each run.
  Game game(
      bundle, *rig.progress, *rig.settings,
      [&](const std::string& name) {
        auto bank = std::make_unique<SoundBank>(*rig.engine, bundle);
        bank->load_playlist(name);
        return bank;
      },
      &menu, {}, [] {}, rig.engine.get(), {}, Rng(15));
  game.load(level.name);
  ASSERT_NE(game.level()->player(), nullptr);

  // The level file is read a second time here, only for the mid value that the runner needs.
  const LevelData data = load_level(level_path(bundle, level.name), level.name);
  test::RouteRunner runner(game, data.mid, rig.settings->turn_rate());
  runner.trace = &std::cout;
  // Taken after loading, so the reported time covers play alone.
  const double start = game.now();
  try {
    runner.run(goals);
  } catch (const test::RouteFailed& e) {
    FAIL() << level.name << ".route " << e.what();
  }
  // The last line of the level plays out before it moves on.
  ASSERT_TRUE(runner.run_until_finished(120.0)) << level.name << ": the route ends but the level does not ("
                                                << runner.whereabouts() << ")";
  const double took = game.now() - start;
  ASSERT_TRUE(game.outcome().has_value());
  // Flattens an outcome to one line, such as "win vh2_1 vh2_2" or "end vh2_Epilogue -", so that
  // one comparison covers kind, level and successor and a mismatch prints legibly.
  const auto told = [](const Outcome& o) { return o.kind + " " + o.level + " " + o.other.value_or("-"); };
  std::string heard;
  // Gathered for the failure message only; it does not affect the result.
  for (const auto& [sound, times] : runner.lines_started()) heard += " " + sound + " x" + std::to_string(times);
  EXPECT_EQ(told(*game.outcome()), told(Outcome{level.kind, level.name, level.next}))
      << runner.whereabouts() << "; sounds heard:" << heard;
  std::cout << "[ route ] " << level.name << ": " << runner.presses() << " presses, ended in " << took
            << " s of game time\n";
  RecordProperty("presses", runner.presses());
  // Adding 0.5 before the cast rounds to the nearest second, so 41.6 is recorded as 42.
  RecordProperty("game_seconds", static_cast<int>(took + 0.5));
  game.unload();
  menu.stop_all();
}

// Each level's successor is the next entry in the list, which makes the seven separate tests cover
// one unbroken chain; the last has no successor. The level names double as test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DemoEpisode, EpisodeRoute,
                         ::testing::Values(EpisodeLevel{"vh2_Intro", "win", "vh2_1"},
                                           EpisodeLevel{"vh2_1", "win", "vh2_2"},
                                           EpisodeLevel{"vh2_2", "win", "vh2_3"},
                                           EpisodeLevel{"vh2_3", "win", "vh2_4"},
                                           EpisodeLevel{"vh2_4", "win", "vh2_5"},
                                           EpisodeLevel{"vh2_5", "win", "vh2_Epilogue"},
                                           EpisodeLevel{"vh2_Epilogue", "end", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vh2
