#pragma once
// Makes the level's player the Player class: the start-up code registers it
// with the factory that levels are built from (tests with one of their own).
// The game hands the player its rumble after each load (vibrate_fn).
#include "world/entity_factory.h"

namespace vh2 {

void register_player(EntityFactory& factory = EntityFactory::shared());

}  // namespace vh2
