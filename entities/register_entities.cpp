/*
 * Fills the factory's table of agent makers, keyed by class name, with one template instance per
 * class, so calling an entry builds that concrete agent and returns it as a LevelAgent the caller
 * owns.
 */
#include "entities/register_entities.h"

#include "entities/collectible.h"
#include "entities/enemy.h"
#include "entities/follower.h"
#include "entities/game_agent.h"
#include "entities/sound_agent.h"

namespace vh2 {

namespace {

template <class T>
EntityFactory::AgentMaker maker() {
  return [](MessageBus& bus, Level& level, const LevelObject& object, Rng& rng) -> std::unique_ptr<LevelAgent> {
    return make_agent<T>(bus, level, object, rng);
  };
}

}  // namespace

void register_agent_classes(EntityFactory& factory) {
  // Assigning by key means a repeated call overwrites these entries instead of adding duplicates.
  factory.agents[std::string(SOUND_AGENT_CLASS)] = maker<SoundAgent>();
  factory.agents[std::string(COLLECTIBLE_CLASS)] = maker<Collectible>();
  factory.agents[std::string(ENEMY_CLASS)] = maker<Enemy>();
  factory.agents[std::string(FOLLOWER_CLASS)] = maker<Follower>();
  factory.agents[std::string(GAME_AGENT_CLASS)] = maker<GameAgent>();
}

}  // namespace vh2
