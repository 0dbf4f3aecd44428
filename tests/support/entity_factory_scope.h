#pragma once
// For the life of a test: the shared entity factory knows exactly the game's
// agent classes and the player (whatever an earlier test registered is set
// aside), and gets its old contents back afterwards.
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "world/entity_factory.h"

namespace vh2::test {

class EntityFactoryScope {
 public:
  EntityFactoryScope() : saved_(EntityFactory::shared()) {
    EntityFactory::shared() = EntityFactory{};
    register_agent_classes(EntityFactory::shared());
    register_player(EntityFactory::shared());
  }
  ~EntityFactoryScope() { EntityFactory::shared() = saved_; }
  EntityFactoryScope(const EntityFactoryScope&) = delete;
  EntityFactoryScope& operator=(const EntityFactoryScope&) = delete;

 private:
  EntityFactory saved_;
};

}  // namespace vh2::test
