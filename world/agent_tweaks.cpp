/*
 * A fixed table, matched by level and agent name, changes agents through set_tweak(), which may
 * refuse a row.
 */
#include "world/agent_tweaks.h"


namespace vh2 {

namespace {

const AgentTweak AGENT_TWEAKS[] = {
    {"vh2_5a", "intro2_collectible", "collide_radius", 1000.0},
    {"vh2_3", "easter_egg", "ignore_loop", true},
    {"vh2_9", "explosion_large", "spatialized", false},
    {"vh2_9", "explosion_large", "gain", 0.7},
    {"vh2_14", "explosions", "chase_during_intro", true},
    {"vh2_14", "explosions", "intro_lead", 1.5},
    {"vh2_14", "can", "beat_radius", 80.0},
    {"vh2_14", "can", "beat_dot_prod", 0.8},
    {"vh2_14", "can", "close_reach", 10.0},
    {"vh2_15", "real_jump_prompt", "repeat_gap", 15.0},
    {"vh2_18b", "music", "gain", 0.5},
    {"vh2_Intro", "door_closed", "spatialized", true},
    {"vh2_Intro", "door_closed", "final_gain", 36.0},
    {"vh2_Intro", "door_closed", "max_gain", 5.0},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const AgentTweak> agent_tweaks() { return AGENT_TWEAKS; }

int apply_agent_tweaks(std::string_view level, LevelAgent& agent) {
  int accepted = 0;
  // The scan goes on after a match, since one agent may have several rows: explosion_large in
  // vh2_9 has two, giving 2 if both are accepted.
  for (const AgentTweak& tweak : AGENT_TWEAKS)
    if (tweak.level == level && tweak.agent == agent.name() && agent.set_tweak(tweak.field, tweak.value)) ++accepted;
  return accepted;
}

}  // namespace vh2
