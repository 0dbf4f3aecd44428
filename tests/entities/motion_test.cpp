// Agents moving: patrols along the level's paths, moves to a position, paths
// followed while inactive, and the tick of a paused agent.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/entities/agent_rig.h"
#include "world/path.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;

// One level tick (the rig ticks every fifth 10 ms step).
void tick(AgentRig& rig, int n = 1) { rig.steps(5 * n); }

TEST(AgentMotion, APatrolFiresOnPathEndAsItTurnsFromTheLastPointToTheFirst) {
  AgentRig rig;
  const std::vector<Point> loop{{20, 10}, {20, 20}, {10, 20}};
  // 20 pixels a second: exactly one pixel a tick, so the guard lands on each point.
  rig.load(MapBuilder()
               .path("loop", loop)
               .agent("Fireworks", "guard", 10, 10,
                      marks({"OnPathEnd"}, Json{{"active", true},
                                                {"collideRadius", 0},
                                                {"speed", 20},
                                                {"OnActivate", "FollowPathWithName:name=loop"}})));
  GameAgent& guard = rig.agent("guard");
  tick(rig);
  ASSERT_TRUE(guard.has_path);
  EXPECT_EQ(guard.state, 1);

  std::vector<Point> heading{guard.wanted_patrol_point};
  std::vector<std::size_t> ends_at_turn;
  std::size_t ends = 0;
  for (int i = 0; i < 70; ++i) {
    const Point before = guard.wanted_patrol_point;
    tick(rig);
    const std::size_t now_ends = rig.events_of("guard", "OnPathEnd");
    if (!(guard.wanted_patrol_point == before)) {
      heading.push_back(guard.wanted_patrol_point);
      if (before == loop[2] && guard.wanted_patrol_point == loop[0]) ends_at_turn.push_back(now_ends - ends);
      const Point at = guard.position();
      const double from_point = std::hypot(at.x - before.x, at.y - before.y);
      if (heading.size() <= 3) {
        // The straight legs end exactly on their points: the next point is
        // taken on that tick and the step already heads for it.
        EXPECT_DOUBLE_EQ(from_point, 1.0) << "turning at tick " << i;
      } else {
        // After the diagonal leg it overshoots by up to one step, then steps on.
        EXPECT_LE(from_point, 2.0 + 1e-9) << "turning at tick " << i;
      }
    } else {
      EXPECT_EQ(now_ends, ends) << "OnPathEnd away from the turn, tick " << i;
    }
    ends = now_ends;
  }
  EXPECT_EQ(heading, (std::vector<Point>{loop[0], loop[1], loop[2], loop[0], loop[1], loop[2], loop[0]}));
  EXPECT_EQ(ends_at_turn, (std::vector<std::size_t>{1, 1}));
}

TEST(AgentMotion, HeadingForAPointArrivesAtTheAgentsSpeed) {
  AgentRig rig;
  rig.load(MapBuilder()
               .path("to_door", {{50, 10}})
               .agent("Fireworks", "walker", -50, 10,
                      Json{{"active", true}, {"speed", 20}, {"OnActivate", "FollowPathWithName:name=to_door"}}));
  GameAgent& walker = rig.agent("walker");
  tick(rig);  // activation; the first step comes with the first tick after it
  const Point start = walker.position();
  tick(rig, 50);
  EXPECT_NEAR(walker.position().x - start.x, 50.0, 1e-9);  // 20 px/s for 2.5 s
  EXPECT_NEAR(walker.position().y, 10.0, 1e-9);
  tick(rig, 100 - 50 - static_cast<int>(start.x + 50));
  EXPECT_NEAR(walker.position().x, 50.0, 1e-9);
}

TEST(AgentMotion, MovingToAPositionPlacesTheAgentAndMakesEveryAgentTestItsReach) {
  AgentRig rig;
  rig.load(MapBuilder()
               .agent("Fireworks", "near", 40, 40, marks({"OnCollide"}, Json{{"active", true}, {"collideRadius", 5}}))
               .agent("Fireworks", "on_axis", 0, 40, marks({"OnCollide"}, Json{{"active", true}, {"collideRadius", 5}}))
               .agent("Fireworks", "mover", -60, -60, marks({"OnCollide"}, Json{{"active", true}, {"collideRadius", 5}})));
  tick(rig);
  rig.move_player(30, 40, false);
  EXPECT_TRUE(rig.events("near").empty());

  // Their reach grows without a move of the player: only a move message tests it.
  rig.agent("near").collide_radius = 20;
  rig.agent("on_axis").collide_radius = 40;
  rig.post(VGE_MESSAGE_MoveAgentToPosition, Params{{"name", "mover"}, {"x", "30"}, {"y", "41"}});
  EXPECT_EQ(rig.agent("mover").position(), (Point{30, 41}));
  EXPECT_EQ(rig.events("near"), std::vector<std::string>{"OnCollide"});
  // Standing on an axis is standing somewhere: tested like the others.
  EXPECT_EQ(rig.events("on_axis"), std::vector<std::string>{"OnCollide"});
  EXPECT_TRUE(rig.events("mover").empty());    // the moved agent is not tested after its move
  tick(rig);
  EXPECT_TRUE(rig.events("mover").empty());  // it does not move by itself either
  rig.move_player(30, 40.5, false);
  EXPECT_EQ(rig.events("mover"), std::vector<std::string>{"OnCollide"});
}

TEST(AgentMotion, AnInactiveAgentThatFollowsItsPathMovesSilently) {
  AgentRig rig;
  rig.load(MapBuilder()
               .path("line", {{60, 30}, {-60, 30}})
               .agent("Fireworks", "bird", -60, 30,
                      marks({"OnCollide", "OnEnteringShootRange"},
                            Json{{"followPathWhenInactive", true}, {"speed", 40}, {"OnLoad", "FollowPathWithName:name=line"}}))
               .agent("Fireworks", "stone", -60, 30,
                      Json{{"speed", 40}, {"OnLoad", "FollowPathWithName:name=line"}}));
  rig.move_player(0, 30.5, false);
  rig.face(-1, 0);
  tick(rig, 60);
  GameAgent& bird = rig.agent("bird");
  EXPECT_FALSE(bird.active);
  EXPECT_GT(bird.position().x, -60.0 + 1.0);
  EXPECT_EQ(rig.agent("stone").position(), (Point{-60, 30}));
  EXPECT_TRUE(rig.events("bird").empty());
  EXPECT_FALSE(bird.in_collide_range);
  EXPECT_FALSE(bird.is_in_shooting_range);
}

TEST(AgentMotion, APausedAgentHoldsStillButItsDelayedTriggersStillFire) {
  AgentRig rig;
  rig.load(MapBuilder()
               .path("line", {{80, 30}})
               .agent("Fireworks", "cart", -60, 30,
                      Json{{"active", true},
                           {"speed", 20},
                           {"OnActivate", "FollowPathWithName:name=line|Vibrate:event=late;afterDelay=0.5"}}));
  tick(rig);
  rig.post(VGE_MESSAGE_PauseAgents);
  GameAgent& cart = rig.agent("cart");
  EXPECT_TRUE(cart.paused);
  const Point held = cart.position();
  tick(rig, 12);
  EXPECT_EQ(cart.position(), held);
  EXPECT_EQ(rig.events("cart"), std::vector<std::string>{"late"});
  rig.post(VGE_MESSAGE_UnpauseAgents);
  tick(rig);
  EXPECT_GT(cart.position().x, held.x);
}

TEST(AgentMotion, StoppingKeepsThePathAndAnotherPathStartsWhereTheIndexLeftOff) {
  AgentRig rig;
  rig.load(MapBuilder()
               .path("a", {{10, 10}, {20, 10}, {30, 10}})
               .path("b", {{10, 50}, {20, 50}, {30, 50}})
               .agent("Fireworks", "ghost", -60, 30, Json{{"active", true}, {"speed", 10}}));
  tick(rig);
  GameAgent& ghost = rig.agent("ghost");
  const auto follow = [&](const char* path) {
    rig.post(VGE_MESSAGE_FollowPathWithName, Params{{"senderName", "ghost"}, {"name", path}});
  };
  rig.post(VGE_MESSAGE_FollowPathWithName, Params{{"senderName", "someone"}, {"name", "a"}});
  EXPECT_FALSE(ghost.has_path);  // only the agent's own trigger steers it

  follow("a");
  EXPECT_EQ(ghost.wanted_patrol_point, (Point{10, 10}));
  EXPECT_EQ(ghost.path_current_point, 1u);

  rig.post(VGE_MESSAGE_StopFollowingPath, Params{{"senderName", "ghost"}});
  EXPECT_FALSE(ghost.has_path);
  EXPECT_EQ(ghost.state, 0);
  EXPECT_EQ(ghost.orientation_vector, (Point{}));
  const Point stopped = ghost.position();
  tick(rig, 3);
  EXPECT_EQ(ghost.position(), stopped);

  follow("a");  // still held: ignored
  EXPECT_FALSE(ghost.has_path);
  follow("b");  // starts at the index the old path left off
  EXPECT_TRUE(ghost.has_path);
  EXPECT_EQ(ghost.wanted_patrol_point, (Point{20, 50}));
  EXPECT_EQ(ghost.path_current_point, 2u);

  // A path the level lacks (a misspelt name) stops the walk where the agent
  // is: kept heading on, it would pass through the walls.
  follow("nowhere");
  EXPECT_EQ(ghost.path, nullptr);
  EXPECT_FALSE(ghost.has_path);
  EXPECT_EQ(ghost.state, 0);
  EXPECT_EQ(ghost.orientation_vector, (Point{}));
  const Point halted = ghost.position();
  tick(rig, 5);
  EXPECT_EQ(ghost.position(), halted);
}

// A path's end is told once a lap: a path of one point ends where it is
// reached, and a point the agent stands on exactly is not taken tick after tick.
struct PathEndCase {
  const char* what;
  std::vector<Point> points;
  Point start;
  std::size_t ends;  // OnPathEnd within the ticks
  bool still_following;
};

class PathEnd : public ::testing::TestWithParam<PathEndCase> {};

TEST_P(PathEnd, OnPathEndFiresOnceALap) {
  const PathEndCase& c = GetParam();
  AgentRig rig;
  // 20 pixels a second: one pixel a tick, so the points are reached exactly.
  rig.load(MapBuilder()
               .path("route", c.points)
               .agent("Fireworks", "walker", c.start.x, c.start.y,
                      marks({"OnPathEnd"}, Json{{"active", true},
                                                {"collideRadius", 0},
                                                {"speed", 20},
                                                {"OnActivate", "FollowPathWithName:name=route"}})));
  tick(rig, 45);
  GameAgent& walker = rig.agent("walker");
  EXPECT_EQ(rig.events_of("walker", "OnPathEnd"), c.ends) << c.what;
  EXPECT_EQ(walker.has_path, c.still_following) << c.what;
  if (!c.still_following) {
    EXPECT_EQ(walker.position(), c.points.back()) << c.what;
    EXPECT_EQ(walker.orientation_vector, (Point{})) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AgentMotion, PathEnd,
    ::testing::Values(PathEndCase{"one_point_reached", {{20, 10}}, {10, 10}, 1, false},
                      PathEndCase{"one_point_stood_on", {{10, 10}}, {10, 10}, 1, false},
                      PathEndCase{"one_point_twice", {{20, 10}, {20, 10}}, {10, 10}, 1, false},
                      // 10 ticks a lap, from a start on the first point: 4 laps in 45 ticks.
                      PathEndCase{"a_point_repeated_in_a_lap", {{10, 10}, {15, 10}, {15, 10}, {10, 10}}, {10, 10}, 4,
                                  true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(AgentMotion, TheDirectionToThePlayerIsAUnitVector) {
  AgentRig rig;
  rig.load(MapBuilder().agent("Fireworks", "hound", 10, 10, Json{{"active", true}}));
  tick(rig);
  GameAgent& hound = rig.agent("hound");
  rig.move_player(13, 14, false);
  hound.find_direction_to_player();
  EXPECT_NEAR(hound.orientation_vector.x, 0.6, 1e-7);
  EXPECT_NEAR(hound.orientation_vector.y, 0.8, 1e-7);
  rig.move_player(10, 10, false);
  hound.find_direction_to_player();
  EXPECT_EQ(hound.orientation_vector, (Point{}));
}

}  // namespace
}  // namespace vh2
