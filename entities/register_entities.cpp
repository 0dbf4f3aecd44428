#include "entities/register_entities.h"

#include "entities/game_agent.h"
#include "entities/sound_agent.h"

namespace vh2 {

void register_agent_classes(EntityFactory& factory) {
  factory.agents[std::string(SOUND_AGENT_CLASS)] = [](MessageBus& bus, Level& level, const LevelObject& object,
                                                      Rng& rng) -> std::unique_ptr<LevelAgent> {
    return make_agent<SoundAgent>(bus, level, object, rng);
  };
  factory.agents[std::string(GAME_AGENT_CLASS)] = [](MessageBus& bus, Level& level, const LevelObject& object,
                                                     Rng& rng) -> std::unique_ptr<LevelAgent> {
    return make_agent<GameAgent>(bus, level, object, rng);
  };
}

}  // namespace vh2
