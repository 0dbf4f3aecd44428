// Creatures brought back and creatures dying together: an Enemy or a Follower
// deactivated (by a reset or by name) and activated again, with and without an
// intro, and two creatures whose deaths share one sound of the bank.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound.h"
#include "entities/enemy.h"
#include "entities/follower.h"
#include "tests/entities/agent_rig.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;

struct ReturnCase {
  const char* what;
  const char* type;  // "Monster" or "Follower"
  bool intro;
  bool by_reset;  // else deactivated by name
};

class CreatureReturn : public ::testing::TestWithParam<ReturnCase> {};

// Brought back, the creature plays its intro (when it has one) to the end,
// activates and goes after the player again.
TEST_P(CreatureReturn, ItActivatesAgainAndGoesAfterThePlayer) {
  const ReturnCase& c = GetParam();
  AgentRig rig;
  for (const char* loop : {"growl", "waddle", "near"}) rig.add_sound(loop, 1.0);
  rig.add_sound("hey_SPA_1", 0.2);
  rig.add_sound("roar", 0.3);
  Json props = marks({"OnActivate"}, Json{{"chaseSound", c.type == std::string("Monster") ? "growl" : "waddle"},
                                          {"proximitySound", "near"}});
  if (c.intro) props["introSound"] = "roar";
  rig.load(MapBuilder().agent(c.type, "beast", 100, 10, props));
  rig.move_player(-100, 10);
  auto& beast = rig.agent("beast");

  const auto bring_back = [&] {
    rig.activate("beast");
    return rig.run_until([&] { return rig.events_of("beast", "OnActivate") == 1; }, 3);
  };
  ASSERT_TRUE(bring_back()) << c.what << ": the first activation";
  rig.run(0.3);
  if (c.by_reset)
    rig.post(VGE_MESSAGE_ResetAgentWithName, Params{{"name", "beast"}});
  else
    rig.deactivate("beast");
  ASSERT_FALSE(beast.active);
  rig.clear_heard();

  ASSERT_TRUE(bring_back()) << c.what << ": brought back, it never finished activating (state " << beast.state
                            << ")";
  EXPECT_TRUE(beast.active);
  const Point from = beast.position();
  if (auto* enemy = dynamic_cast<Enemy*>(&beast)) {
    EXPECT_FALSE(enemy->waiting_for_intro) << c.what;
    rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
    EXPECT_TRUE(rig.run_until([&] { return enemy->state == Enemy::CHASING; }, 3)) << c.what << ": state "
                                                                                   << enemy->state;
  } else {
    EXPECT_TRUE(rig.run_until([&] { return beast.state == Follower::FOLLOWING; }, 3)) << c.what;
  }
  rig.run(1.0);
  EXPECT_LT(beast.position().x, from.x - 5.0) << c.what << ": it does not come after the player";
  rig.bank->stop_all();
}

INSTANTIATE_TEST_SUITE_P(
    Creatures, CreatureReturn,
    ::testing::Values(ReturnCase{"enemy_with_intro_after_a_reset", "Monster", true, true},
                      ReturnCase{"enemy_with_intro_after_a_deactivation", "Monster", true, false},
                      ReturnCase{"enemy_without_intro_after_a_reset", "Monster", false, true},
                      ReturnCase{"enemy_without_intro_after_a_deactivation", "Monster", false, false},
                      ReturnCase{"follower_with_intro_after_a_reset", "Follower", true, true},
                      ReturnCase{"follower_with_intro_after_a_deactivation", "Follower", true, false},
                      ReturnCase{"follower_without_intro_after_a_reset", "Follower", false, true},
                      ReturnCase{"follower_without_intro_after_a_deactivation", "Follower", false, false}),
    [](const auto& info) { return std::string(info.param.what); });

struct DeathsCase {
  const char* what;
  const char* type;
  bool stabbed;          // else shot
  const char* end_mark;  // the trigger each fires when its death sound ends; none for followers
};

class SharedDeath : public ::testing::TestWithParam<DeathsCase> {};

// The bank hands both creatures the same death sound; the second death starts
// it again while the first still plays. Each hears the end and goes.
TEST_P(SharedDeath, TwoDeathsOverlappingBothEndAndDeactivate) {
  const DeathsCase& c = GetParam();
  AgentRig rig;
  rig.add_sound("agony_SPA_1", 0.5);
  rig.add_sound("stab_and_death_1", 0.5);
  rig.add_sound("penguin_death", 0.5);
  MapBuilder map;
  for (const char* name : {"first", "second"}) {
    Json props{{"active", true}, {"collideRadius", 3}, {"shotSound", "agony_SPA"}};
    if (c.type == std::string("Follower")) props = Json{{"active", true}, {"shotSound", "penguin_death"},
                                                        {"beatenSound", "penguin_death"}};
    if (c.end_mark) props = marks({c.end_mark}, props);
    map.agent(c.type, name, name == std::string("first") ? 100 : -100, 60, props);
  }
  rig.load(map);
  rig.move_player(0, -100);
  rig.run(0.1);
  GameAgent& first = rig.agent("first");
  GameAgent& second = rig.agent("second");
  const auto kill = [&](GameAgent& a) { c.stabbed ? a.was_beaten() : a.was_shot(); };

  kill(first);
  rig.run(0.2);
  kill(second);
  ASSERT_TRUE(first.active);
  ASSERT_TRUE(second.active);
  EXPECT_TRUE(rig.run_until([&] { return !first.active && !second.active; }, 3))
      << c.what << ": first " << (first.active ? "still active" : "gone") << ", second "
      << (second.active ? "still active" : "gone");
  if (c.end_mark) {
    EXPECT_EQ(rig.events_of("first", c.end_mark), 1u) << c.what;
    EXPECT_EQ(rig.events_of("second", c.end_mark), 1u) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Creatures, SharedDeath,
                         ::testing::Values(DeathsCase{"two_enemies_shot", "Monster", false, "OnShotSoundEnd"},
                                           DeathsCase{"two_enemies_stabbed", "Monster", true, "OnBeatenSoundEnd"},
                                           DeathsCase{"two_followers_shot", "Follower", false, nullptr}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vh2
