// Which floor is under a point, where the player may walk, and what moving
// onto a floor does, on levels built from small maps.
#include <gtest/gtest.h>

#include "core/message_names.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using test::Json;
using test::LevelRig;
using test::MapBuilder;

// Room 400 by 300: level coordinates from (-200, -150) to (200, 150).
MapBuilder lookup_map() {
  return MapBuilder(400, 300)
      .surface("flat", -100, 40, 50, 50)  // z 0: level with the room, never above it
      .surface("a", 0, 0, 100, 100, {{"z", 1}})
      .surface("b", 50, 50, 100, 100, {{"z", 1}})  // overlaps a at the same height
      .surface("c", 120, 120, 20, 20, {{"z", 2}})
      .surface("circle", -180, -100, 100, 40, {{"z", 1}, {"isCircle", "YES"}})
      .surface("off", 0, -100, 50, 50, {{"z", 3}, {"active", "NO"}});
}

std::string floor_at(Level& level, double x, double y) {
  const Surface* s = level.surface_for_position(x, y);
  return s ? s->name() : "(none)";
}

TEST(FloorLookup, HighestSwitchedOnFloorWinsAndTiesGoToTheEarlierOne) {
  LevelRig rig;
  Level& level = rig.load(lookup_map(), "vh2_test");
  struct Case {
    double x, y;
    const char* floor;
  };
  const Case cases[] = {
      {-90, 50, "vh2_test"},     // a floor at the room's own z is not above it
      {10, 10, "a"},
      {0, 0, "a"},               // left and bottom edges are inside
      {100, 10, "vh2_test"},     // the right edge is outside
      {10, 100, "vh2_test"},     // so is the top edge
      {60, 60, "a"},             // equal z: the earlier floor
      {120, 60, "b"},
      {125, 125, "c"},           // higher z inside b
      {-85, -80, "circle"},      // 45 right of the centre, radius 50
      {-130, -55, "vh2_test"},   // 25 above the centre is outside the rectangle
      {-178, -62, "vh2_test"},   // inside the rectangle, outside the circle
      {10, -90, "vh2_test"},     // a switched-off floor is not found
      {-200, -150, "vh2_test"},  // the room's lower-left corner
      {200, 0, "(none)"},        // the room's right edge
      {300, 0, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(floor_at(level, c.x, c.y), c.floor);
  }
}

TEST(FloorLookup, SwitchingTheRoomOffLeavesNoFloorAndUncoversFloorsAtItsHeight) {
  LevelRig rig;
  Level& level = rig.load(lookup_map(), "vh2_test");
  rig.post(VGE_MESSAGE_DeactivateAgentWithName, Params{{"name", std::string("vh2_test")}});
  ASSERT_FALSE(level.active());
  EXPECT_EQ(floor_at(level, -150, 100), "(none)");
  EXPECT_EQ(floor_at(level, -90, 50), "flat");
  EXPECT_EQ(floor_at(level, 10, 10), "a");
}

TEST(FloorLookup, NegativeSizesAreTurnedAround) {
  const Rect r{10, 10, -10, -20};
  EXPECT_TRUE(rect_contains(r, 0, -10));
  EXPECT_TRUE(rect_contains(r, 9.5, 9.5));
  EXPECT_FALSE(rect_contains(r, 10, 0));
  EXPECT_FALSE(rect_contains(r, 5, 10));
}

TEST(FloorMoves, MovingBetweenTheRoomAndAFloorFiresEnterExitAndStep) {
  LevelRig rig;
  rig.use_recording_entities();
  auto map = MapBuilder(400, 300, {{"OnEnter", "RoomEntered"}, {"OnExit", "RoomLeft"}})
                 .surface("mud", 0, 0, 50, 50,
                          {{"z", 1},
                           {"OnEnter", "MudEntered"},
                           {"OnExit", "MudLeft"},
                           {"OnStep", "MudStep"},
                           {"footstepsPrefix", "squelch"},
                           {"tripBPM", 300},
                           {"runBPM", 150},
                           {"shuffleSound", "mud_shuffle"},
                           {"isUnderwater", "YES"}})
                 .player(-100, -100);
  Level& level = rig.load(map);
  // The player class answers its placement with its first move report; here the test sends it.
  rig.move_player(-100, -100, false);
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomEntered"), 1u);
  EXPECT_EQ(level.current_floor(), &level);

  rig.move_player(10, 10, true);
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomLeft"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_MudEntered"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_MudStep"), 1u);
  ASSERT_NE(level.current_floor(), nullptr);
  EXPECT_EQ(level.current_floor()->name(), "mud");
  EXPECT_FALSE(level.player_is_on_surface());

  // What the floor hands to the player on entering.
  auto* player = rig.player();
  EXPECT_EQ(player->prefix, "squelch");
  EXPECT_EQ(player->trip_bpm, 300);
  EXPECT_EQ(player->run_bpm, 150);
  EXPECT_EQ(player->shuffle, "mud_shuffle");
  EXPECT_TRUE(player->underwater);

  // A step on the same floor fires OnStep only; a glide without a step fires nothing.
  rig.move_player(12, 10, true);
  rig.move_player(14, 10, false);
  EXPECT_EQ(rig.count("VGE_MESSAGE_MudStep"), 2u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_MudEntered"), 1u);

  // Back on the room: mud fires OnExit; the room's OnEnter fired once already.
  const int resets = player->underwater_resets;
  rig.move_player(-100, -100, true);
  EXPECT_EQ(rig.count("VGE_MESSAGE_MudLeft"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomEntered"), 1u);
  EXPECT_FALSE(player->underwater);
  EXPECT_EQ(player->underwater_resets, resets + 1);
  EXPECT_EQ(player->shuffle, "");
  EXPECT_EQ(player->trip_bpm, 280);  // the room's own default
  EXPECT_EQ(level.current_floor(), &level);

  // Every move reports the floor's id and name.
  const auto reports = rig.heard(VGE_MESSAGE_PlayerWalkedOnSurfaceWithId);
  ASSERT_GE(reports.size(), 5u);
  EXPECT_EQ(std::get<std::int64_t>(reports[1].params.get("id")), 1);
  EXPECT_EQ(*reports[1].params.find_text("name"), "mud");
  EXPECT_EQ(std::get<std::int64_t>(reports.back().params.get("id")), 0);
}

TEST(FloorMoves, EnteringAgainFiresOnlyWithMultipleOnEnter) {
  LevelRig rig;
  auto map = MapBuilder()
                 .surface("once", 0, 0, 20, 20, {{"z", 1}, {"OnEnter", "OnceIn"}, {"OnExit", "OnceOut"}})
                 .surface("every", 40, 0, 20, 20,
                          {{"z", 1}, {"multipleOnEnter", true}, {"OnEnter", "EveryIn"}, {"OnExit", "EveryOut"}});
  rig.load(map);
  for (int i = 0; i < 3; ++i) {
    rig.move_player(5, 5);
    rig.move_player(-50, -50);
    rig.move_player(45, 5);
    rig.move_player(-50, -50);
  }
  EXPECT_EQ(rig.count("VGE_MESSAGE_OnceIn"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_OnceOut"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_EveryIn"), 3u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_EveryOut"), 3u);
}

TEST(FloorMoves, FromTheSwitchedOffRoomToNoFloorCountsAsStayingOnFloorZero) {
  LevelRig rig;
  auto map = MapBuilder(400, 300, {{"OnExit", "RoomLeft"}, {"OnStep", "RoomStep"}});
  Level& level = rig.load(map, "vh2_test");
  rig.move_player(0, 0);
  rig.post(VGE_MESSAGE_DeactivateAgentWithName, Params{{"name", std::string("vh2_test")}});
  rig.move_player(5, 0);
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomLeft"), 0u);
  EXPECT_EQ(level.current_floor(), &level);  // switching off leaves the player's flag alone
  const auto last = rig.heard(VGE_MESSAGE_PlayerWalkedOnSurfaceWithId).back();
  EXPECT_EQ(std::get<std::int64_t>(last.params.get("id")), 0);
  EXPECT_FALSE(last.params.contains("name"));
  // No floor under the point, so the step goes nowhere.
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomStep"), 1u);
}

TEST(Walls, WalledFloorsCannotBeCrossedEitherWay) {
  LevelRig rig;
  auto map = MapBuilder(400, 300)
                 .surface("pen", -50, -50, 40, 40, {{"z", 1}, {"isWalled", "YES"}})
                 .surface("rug", 50, 50, 40, 40, {{"z", 1}});
  Level& level = rig.load(map);
  struct Case {
    const char* from_floor;
    double fx, fy;
    double tx, ty;
    bool allowed;
  };
  const Case cases[] = {
      {"pen", -30, -30, -25, -30, true},   // within the walled floor
      {"pen", -30, -30, 0, 0, false},      // from it onto the room
      {"pen", -30, -30, 60, 60, false},    // from it onto another floor
      {"room", 0, 0, -30, -30, false},     // from the room into it
      {"room", 0, 0, 60, 60, true},        // onto an unwalled floor
      {"room", 0, 0, 10, 10, true},        // within the room
      {"room", 0, 0, 250, 0, false},       // out of the room
      {"rug", 60, 60, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from_floor << " to (" << c.tx << ", " << c.ty << ")");
    rig.move_player(c.fx, c.fy);
    EXPECT_EQ(level.can_player_move_to_position(c.tx, c.ty), c.allowed);
  }
}

}  // namespace
}  // namespace vh2
