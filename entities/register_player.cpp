#include "entities/register_player.h"

#include <memory>
#include <utility>

namespace vh2 {

void register_player(EntityFactory& factory, PlayerHooks hooks) {
  factory.player = [hooks = std::move(hooks)](MessageBus& bus, Level& level, SoundBank& bank, GameProgress* progress,
                                              Rng& rng) -> std::unique_ptr<LevelPlayer> {
    return std::make_unique<Player>(bus, level, bank, progress, rng, hooks);
  };
}

}  // namespace vh2
