#pragma once
// The one place where a level's agents and player are made.
//
// The world knows agents and the player only through LevelAgent and
// LevelPlayer; the classes themselves live above it. The entity layer fills
// this in with a maker per agent class and one for the player, and the level
// asks it while loading. A level never builds something that has no maker: an
// agent whose class is not registered is left out, and a level without a
// player maker has no player.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/message_bus.h"
#include "core/random.h"
#include "world/level_agent.h"
#include "world/level_player.h"

namespace vh2 {

class Level;
class SoundBank;
class GameProgress;
struct LevelObject;

// Agent classes by map type: the named types have classes of their own, every
// other built agent type is a plain game agent.
inline constexpr std::string_view SOUND_AGENT_CLASS = "SoundAgent";
inline constexpr std::string_view COLLECTIBLE_CLASS = "Collectible";
inline constexpr std::string_view ENEMY_CLASS = "Enemy";
inline constexpr std::string_view FOLLOWER_CLASS = "Follower";
inline constexpr std::string_view GAME_AGENT_CLASS = "GameAgent";
std::string_view agent_class_for(std::string_view map_type);

struct EntityFactory {
  using AgentMaker = std::function<std::unique_ptr<LevelAgent>(MessageBus&, Level&, const LevelObject&, Rng&)>;
  using PlayerMaker =
      std::function<std::unique_ptr<LevelPlayer>(MessageBus&, Level&, SoundBank&, GameProgress*, Rng&)>;

  // By class name (agent_class_for).
  std::map<std::string, AgentMaker, std::less<>> agents;
  PlayerMaker player;

  // The agent for the object, or null when its class has no maker.
  std::unique_ptr<LevelAgent> make_agent(MessageBus& bus, Level& level, const LevelObject& object, Rng& rng) const;

  // The factory levels use unless they are given another; the entity layer
  // registers its classes here at start-up.
  static EntityFactory& shared();
};

}  // namespace vh2
