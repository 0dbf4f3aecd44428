// The tracker's counters, fed by the bus, and their reset when a level is inited.
#include <gtest/gtest.h>

#include "core/message_bus.h"
#include "core/message_names.h"
#include "save/game_tracker.h"

namespace vh2 {
namespace {

TEST(GameTracker, EachMessageMovesItsCounter) {
  MessageBus bus;
  GameTracker t(bus);
  struct Case {
    std::string_view message;
    int times;
  };
  // Every count differs from the others, so a message wired to the wrong counter shows up as a
  // wrong number, not as a lucky match.
  const Case cases[] = {
      {VGE_MESSAGE_PlayerMovedToPosition, 3}, {VGE_MESSAGE_PlayerDidTrip, 2}, {VGE_ACTION_HandsClapped, 4},
      {VGE_MESSAGE_PlayerDidShoot, 5},        {VGE_MESSAGE_PlayerDidThrow, 6}, {VGE_MESSAGE_AgentDidDie, 1},
      {VGE_MESSAGE_AlertAllEnemies, 7},       {VGE_MESSAGE_PlayerDidBeat, 8},
  };
  for (const Case& c : cases)
    for (int i = 0; i < c.times; ++i) bus.post(c.message);
  EXPECT_EQ(t.nb_steps, 3);
  EXPECT_EQ(t.nb_trips, 2);
  EXPECT_EQ(t.nb_claps, 4);
  EXPECT_EQ(t.nb_shoots, 5);
  EXPECT_EQ(t.nb_throws, 6);
  EXPECT_EQ(t.nb_enemies_killed, 1);
  EXPECT_EQ(t.enemies_alerted, 7);
  EXPECT_EQ(t.nb_beats, 8);
}

TEST(GameTracker, AFollowersDeathCountsTwoEnemyKills) {
  MessageBus bus;
  GameTracker t(bus);
  bus.post(VGE_MESSAGE_FollowerDidDie);
  // The message and this call together add two to nb_enemies_killed but only one to
  // nb_penguins_killed. Only the totals are checked, not which of the two steps adds what.
  t.increment_penguin_kills();
  EXPECT_EQ(t.nb_enemies_killed, 2);
  EXPECT_EQ(t.nb_penguins_killed, 1);
}

TEST(GameTracker, ALevelInitedStartsEveryCounterAndTheClockAgain) {
  MessageBus bus;
  GameTracker t(bus);
  bus.post(VGE_MESSAGE_PlayerMovedToPosition);
  bus.post(VGE_MESSAGE_PlayerDidBeat);
  t.increment_collectibles();
  t.increment_penguin_kills();
  t.time_elapsed = 12.5f;
  bus.post(VGE_MESSAGE_LevelInited);
  // One sum stands for five checks: as long as no counter goes below zero, it is 0 only when each
  // of them is.
  EXPECT_EQ(t.nb_steps + t.nb_beats + t.collectibles_collected + t.nb_penguins_killed + t.nb_enemies_killed, 0);
  EXPECT_EQ(t.time_elapsed, 0.0f);
  // The reset must leave the tracker listening: a step after it counts as 1, where a lost
  // subscription would give 0 and a kept count 2.
  bus.post(VGE_MESSAGE_PlayerMovedToPosition);
  EXPECT_EQ(t.nb_steps, 1);
}

}  // namespace
}  // namespace vh2
