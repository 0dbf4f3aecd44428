// The route runner's goals that steer by ear, on a small level with the real
// player: a looping beacon placed in the world, a wall, a line started by the
// test. Game time runs without waiting for the wall clock.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/sound_bank.h"
#include "tests/game/game_rig.h"
#include "game/route_runner.h"
#include "tests/support/entity_factory_scope.h"

namespace vh2 {
namespace {

using test::MapBuilder;

class ByEar : public ::testing::Test {
 protected:
  // First, so that it is given back last.
  test::EntityFactoryScope entity_factory_;
  void TearDown() override {
    if (rig.engine && game_) game_->unload();
  }

  // The player at the room's centre facing east, the beacon looping at `at`.
  RouteRunner& start(Point at, MapBuilder map = MapBuilder()) {
    map.player(0, 0, {{"startAngle", 0.0}});
    rig.write_level("vh2_1", map);
    game_ = &rig.make();
    game_->load("vh2_1");
    rig.add_level_sound("hitwall", 0.2);
    beacon = rig.add_level_sound("beacon", 2.0, true);
    beacon->set_looping(true);
    beacon->set_planar(at.x, at.y);
    beacon->play();
    runner = std::make_unique<RouteRunner>(*game_, Point{200, 150}, 120.0, false);
    runner->frames(0.1);
    return *runner;
  }
  void run(const std::string& route) { runner->run(parse_route(route, "t.route")); }
  Point where() const { return game_->level()->player()->position(); }
  double heading() const { return game_->level()->player()->bearing_degrees(); }
  double distance_to(Point p) const { return std::hypot(where().x - p.x, where().y - p.y); }

  test::GameRig rig;
  Game* game_ = nullptr;
  std::shared_ptr<Sound> beacon;
  std::unique_ptr<RouteRunner> runner;

};

double folded(double degrees) { return std::remainder(degrees, 360.0); }

TEST_F(ByEar, HearsASoundOnItsSideAndTurnsUntilItIsAhead) {
  auto& r = start({0, 60});
  ASSERT_TRUE(r.heard("beacon"));
  EXPECT_NEAR(r.heard("beacon")->bearing, 90.0, 0.5);  // on the left
  EXPECT_NEAR(r.heard("beacon")->distance, 60.0, 0.5);
  EXPECT_FALSE(r.heard("no_such_sound"));
  // Told to turn right, the player goes the long way round to it.
  run("turn right until beacon ahead\n");
  EXPECT_NEAR(folded(heading() - 90.0), 0.0, RouteRunner::TURN_TOLERANCE + 0.01);
  EXPECT_NEAR(r.heard("beacon")->bearing, 0.0, RouteRunner::TURN_TOLERANCE + 0.01);
  run("turn left 45\n");
  EXPECT_NEAR(folded(heading() - 135.0), 0.0, RouteRunner::TURN_TOLERANCE + 0.01);
  EXPECT_NEAR(r.heard("beacon")->bearing, -45.0, 1.5);
  run("turn right 180\n");
  EXPECT_NEAR(folded(heading() + 45.0), 0.0, RouteRunner::TURN_TOLERANCE + 0.01);
}

TEST_F(ByEar, WalksTowardsASoundUntilItIsClose) {
  const Point at{90, -50};
  start(at);
  run("walk towards beacon within 15\n");
  EXPECT_LE(distance_to(at), 15.0);
  EXPECT_GT(distance_to(at), 5.0);  // it stopped there, not on the beacon
}

TEST_F(ByEar, WalksTowardsASoundUntilAWallStopsIt) {
  // A walled block across the way, 40 px east of the start.
  const Point at{120, 0};
  start(at, MapBuilder().surface("block", 40, -30, 20, 60, {{"isWalled", true}, {"z", 1}}));
  run("walk towards beacon until wall\n");
  EXPECT_EQ(runner->thuds(), 1);
  EXPECT_LT(where().x, 40.0);
  EXPECT_GT(where().x, 20.0);
}

TEST_F(ByEar, WalksTowardsASoundUntilALineStarts) {
  const Point at{150, 0};
  start(at);
  auto line = rig.add_level_sound("line", 1.0);
  game_->bus().call_after(3.0, [line] { line->play(); });
  const Point from = where();
  run("walk towards beacon until line line\n");
  const double walked = std::hypot(where().x - from.x, where().y - from.y);
  EXPECT_GT(walked, 10.0);
  EXPECT_LT(walked, 60.0);  // stopped at the line, well short of the beacon
  EXPECT_EQ(runner->lines_started().at("line"), 1);
}

TEST_F(ByEar, WalksStraightOnForSteps) {
  start({0, 100});
  const Point from = where();
  run("walk 1 steps\n");
  const double one = where().x - from.x;
  ASSERT_GT(one, 1.0);
  run("walk 3 steps\n");
  EXPECT_NEAR(where().x - from.x, 4 * one, 0.5);
  EXPECT_NEAR(where().y, from.y, 0.01);  // not steered towards the beacon
}

TEST_F(ByEar, ASoundNeverHeardFailsTheGoal) {
  start({50, 0});
  EXPECT_THROW(run("turn left until silence ahead\n"), RouteFailed);
  EXPECT_THROW(run("walk towards silence within 10\n"), RouteFailed);
}

}  // namespace
}  // namespace vh2
