/*
 * Turns bus messages into running counts: the constructor ties each message name to the counter it
 * raises, and the level-inited message sets them all back to zero through reset.
 */
#include "save/game_tracker.h"

#include <string_view>
#include <utility>

#include "core/message_names.h"

namespace vh2 {

GameTracker::GameTracker(MessageBus& bus) : bus_(bus, this) {
  const std::pair<std::string_view, std::int64_t GameTracker::*> counted[] = {
      {VGE_MESSAGE_PlayerMovedToPosition, &GameTracker::nb_steps},
      {VGE_MESSAGE_PlayerDidTrip, &GameTracker::nb_trips},
      {VGE_ACTION_HandsClapped, &GameTracker::nb_claps},
      {VGE_MESSAGE_PlayerDidShoot, &GameTracker::nb_shoots},
      {VGE_MESSAGE_PlayerDidThrow, &GameTracker::nb_throws},
      {VGE_MESSAGE_AgentDidDie, &GameTracker::nb_enemies_killed},
      {VGE_MESSAGE_FollowerDidDie, &GameTracker::nb_enemies_killed},
      {VGE_MESSAGE_AlertAllEnemies, &GameTracker::enemies_alerted},
      {VGE_MESSAGE_PlayerDidBeat, &GameTracker::nb_beats},
  };
  // The handler keeps its own copy of the member pointer, because the table and the loop variable
  // are gone by the time a message arrives.
  for (const auto& [name, field] : counted)
    bus_.subscribe(name, [this, field = field](std::string_view, const Params&) { ++(this->*field); });
  bus_.subscribe(VGE_MESSAGE_LevelInited, [this](std::string_view, const Params&) { reset(); });
}

void GameTracker::increment_collectibles() { ++collectibles_collected; }

void GameTracker::increment_penguin_kills() {
  ++nb_penguins_killed;
  // The two death messages raise this same total, so a FollowerDidDie message plus one call here
  // adds 2 enemies and 1 penguin.
  ++nb_enemies_killed;
}

void GameTracker::reset() {
  nb_steps = nb_trips = nb_claps = nb_shoots = nb_throws = 0;
  nb_enemies_killed = nb_penguins_killed = enemies_alerted = nb_beats = collectibles_collected = 0;
  time_elapsed = 0.0f;
}

}  // namespace vh2
