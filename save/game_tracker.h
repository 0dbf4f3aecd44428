#pragma once
// Counts, while one level is played, what the level achievements ask about:
// steps, trips, claps, shots, throws, kills, alerts, beats, collected memories
// and the level's time. It lives for the whole run, subscribed outside any
// level's scope, so it hears each message before the level and its objects.
// The counters start again from zero when a level finishes loading.
#include <cstdint>

#include "core/bus_client.h"
#include "core/message_bus.h"

namespace vh2 {

class GameTracker {
 public:
  explicit GameTracker(MessageBus& bus);
  GameTracker(const GameTracker&) = delete;
  GameTracker& operator=(const GameTracker&) = delete;

  // A memory was collected.
  void increment_collectibles();
  // A follower died: one more penguin, and one more enemy besides its death message.
  void increment_penguin_kills();
  // Every counter to zero, the clock to 0.0.
  void reset();

  std::int64_t nb_steps = 0;
  std::int64_t nb_trips = 0;
  std::int64_t nb_claps = 0;
  std::int64_t nb_shoots = 0;
  std::int64_t nb_throws = 0;
  std::int64_t nb_enemies_killed = 0;
  std::int64_t nb_penguins_killed = 0;
  std::int64_t enemies_alerted = 0;
  std::int64_t nb_beats = 0;
  std::int64_t collectibles_collected = 0;
  // Advanced by the level's tick, +0.05 s in single precision: the time limits
  // of the achievements were set against this sum.
  float time_elapsed = 0.0f;

 private:
  BusClient bus_;
};

}  // namespace vh2
