/*
 * Sets the factory's single player maker; each call builds a new Player and passes its ownership
 * to the caller.
 */
#include "entities/register_player.h"

#include <memory>

#include "entities/player.h"

namespace vh2 {

void register_player(EntityFactory& factory) {
  factory.player = [](MessageBus& bus, Level& level, SoundBank& bank, GameProgress* progress,
                      Rng& rng) -> std::unique_ptr<LevelPlayer> {
    return std::make_unique<Player>(bus, level, bank, progress, rng);
  };
}

}  // namespace vh2
