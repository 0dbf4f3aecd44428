#pragma once
// Values set on particular agents of particular levels right after they are
// built: corrections that the level files cannot express through properties.
#include <span>
#include <string_view>

#include "world/level_agent.h"

namespace vh2 {

struct AgentTweak {
  std::string_view level;
  std::string_view agent;
  std::string_view field;
  TweakValue value;
};

// Every tweak, in table order.
std::span<const AgentTweak> agent_tweaks();

// Applies the tweaks of (level, agent's name) to the agent; the number it accepted.
int apply_agent_tweaks(std::string_view level, LevelAgent& agent);

}  // namespace vh2
