#pragma once
// Makes the level's player the Player class: the start-up code registers it
// with the factory that levels are built from, handing over the hooks that
// reach above the entities (the controller's rumble, the progress counters).
#include "entities/player.h"
#include "world/entity_factory.h"

namespace vh2 {

void register_player(EntityFactory& factory, PlayerHooks hooks = {});

}  // namespace vh2
