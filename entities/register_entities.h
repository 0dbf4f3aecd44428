#pragma once
// Makes the entity classes known to the world's construction point. Called
// once at start-up, before the first level loads; tests call it on a factory
// of their own.
#include "world/entity_factory.h"

namespace vh2 {

// Registers every agent class: sound agents, collectibles, enemies, followers,
// and plain game agents for every agent type without a class of its own.
void register_agent_classes(EntityFactory& factory = EntityFactory::shared());

}  // namespace vh2
