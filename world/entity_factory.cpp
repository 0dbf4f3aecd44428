/*
 * Turns a level object's type into an agent class name, then calls the maker held under that name
 * in agents.
 */
#include "world/entity_factory.h"

#include <array>
#include <utility>

#include "assets/level_data.h"

namespace vh2 {

std::string_view agent_class_for(std::string_view map_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> AGENT_CLASSES = {{
      {"Sound", SOUND_AGENT_CLASS},
      {"Collectible", COLLECTIBLE_CLASS},
      {"Monster", ENEMY_CLASS},
      {"Follower", FOLLOWER_CLASS},
  }};
  for (const auto& [type, cls] : AGENT_CLASSES)
    if (type == map_type) return cls;
  // An unlisted type falls back here, so make_agent() has a class name to look up.
  return GAME_AGENT_CLASS;
}

std::unique_ptr<LevelAgent> EntityFactory::make_agent(MessageBus& bus, Level& level, const LevelObject& object,
                                                      Rng& rng) const {
  const auto maker = agents.find(agent_class_for(object.type));
  // An absent or empty maker yields null, so the caller must check the result.
  if (maker == agents.end() || !maker->second) return nullptr;
  return maker->second(bus, level, object, rng);
}

EntityFactory& EntityFactory::shared() {
  static EntityFactory factory;
  return factory;
}

}  // namespace vh2
