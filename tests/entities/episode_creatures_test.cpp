// The demo episode's creatures and keepsakes, built from the level files in
// the source tree by the registered classes: each is made as its own class
// with the level's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "entities/collectible.h"
#include "entities/enemy.h"
#include "entities/follower.h"
#include "tests/entities/agent_rig.h"

namespace vh2 {
namespace {

// Reads the level from the source tree, at the root given by VH2_SOURCE_DIR, so the tests see the
// files as they are now. A file that can't be opened throws with its full path, instead of handing
// empty text to the parser.
LevelData episode_level(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(VH2_SOURCE_DIR) / "content" / "levels" / (name + ".json");
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return parse_level(text.str(), name);
}

struct Creature {
  const char* level;
  const char* agent;
  // Compared with the kind the built object reports, which shows which class the level's type was
  // turned into.
  const char* kind;
};

TEST(EpisodeCreatures, EachIsBuiltAsItsOwnClass) {
  const Creature creatures[] = {
      {"vh2_Intro", "memory1", "collectible"}, {"vh2_1", "memory2", "collectible"},
      {"vh2_1", "memory3", "collectible"},     {"vh2_2", "hush", "follower"},
      {"vh2_3", "memory4", "collectible"},     {"vh2_3", "memory8", "collectible"},
      {"vh2_4", "listener", "enemy"},          {"vh2_4", "keeper_key", "collectible"},
      {"vh2_5", "bell_rope", "collectible"},
  };
  for (const Creature& c : creatures) {
    // A fresh rig for each row, so nothing carries over between levels. A level named in several
    // rows, such as vh2_1, is loaded again each time.
    test::AgentRig rig;
    rig.load(episode_level(c.level));
    auto* agent = dynamic_cast<GameAgent*>(rig.level().agent(c.agent));
    // Null for a name the level lacks as well as for an entity that is no GameAgent. It stops the
    // test, since the next line reads through the pointer; a wrong kind is reported and the loop
    // goes on.
    ASSERT_NE(agent, nullptr) << c.level << " " << c.agent;
    EXPECT_EQ(agent->kind, c.kind) << c.level << " " << c.agent;
  }
}

// The numbers and sound names repeat what the level files say, so a change to one of these
// settings there has to be made here too.
TEST(EpisodeCreatures, TheirSettingsComeFromTheLevelFiles) {
  {
    test::AgentRig rig;
    rig.load(episode_level("vh2_2"));
    // A cast to a reference throws std::bad_cast when the agent is of another class, so no null
    // check is needed for that.
    auto& hush = dynamic_cast<Follower&>(*rig.level().agent("hush"));
    EXPECT_DOUBLE_EQ(hush.chase_speed, 6.0);
    EXPECT_DOUBLE_EQ(hush.small_radius, 25.0);
    EXPECT_DOUBLE_EQ(hush.large_radius, 45.0);
    EXPECT_EQ(hush.scared_sound, "2_hush_flee");
  }
  {
    test::AgentRig rig;
    rig.load(episode_level("vh2_4"));
    auto& listener = dynamic_cast<Enemy&>(*rig.level().agent("listener"));
    EXPECT_DOUBLE_EQ(listener.patrol_speed, 8.0);
    EXPECT_DOUBLE_EQ(listener.collide_radius, 14.0);
    EXPECT_EQ(listener.not_there_sound, "4_listener_lost");
    auto& key = dynamic_cast<Collectible&>(*rig.level().agent("keeper_key"));
    EXPECT_TRUE(key.collect_with_left_hand && key.collect_with_right_hand && key.ignore_loop);
    EXPECT_DOUBLE_EQ(key.collect_gain, 0.75);
  }
  {
    test::AgentRig rig;
    rig.load(episode_level("vh2_5"));
    auto& rope = dynamic_cast<Collectible&>(*rig.level().agent("bell_rope"));
    EXPECT_TRUE(rope.collect_with_shake);
    EXPECT_TRUE(rope.preload_end_music);
  }
}

}  // namespace
}  // namespace vh2
