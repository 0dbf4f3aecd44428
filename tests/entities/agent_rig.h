#pragma once
// Levels whose agents are the real entity classes, on the world's level rig.
//
// Level data in these tests marks what an agent's triggers do by sending
// `Vibrate:event=<trigger type>`: `events(agent)` then lists, in order, which
// triggers of that agent fired and were delivered.
#include <stdexcept>
#include <string>
#include <vector>

#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "entities/game_agent.h"
#include "entities/register_entities.h"
#include "entities/sound_agent.h"
#include "tests/world/level_rig.h"

namespace vh2::test {

// Properties where each named trigger type reports itself.
inline Json marks(std::initializer_list<const char*> types, Json properties = Json::object()) {
  for (const char* type : types) properties[type] = std::string("Vibrate:event=") + type;
  return properties;
}

class AgentRig : public LevelRig {
 public:
  explicit AgentRig(const std::string& audio_output = "null") : LevelRig(audio_output) {
    register_agent_classes(entities);
  }

  GameAgent& agent(const std::string& name) {
    auto* found = dynamic_cast<GameAgent*>(level().agent(name));
    if (!found) throw std::runtime_error("no agent " + name);
    return *found;
  }
  SoundAgent& sound_agent(const std::string& name) {
    auto* found = dynamic_cast<SoundAgent*>(level().agent(name));
    if (!found) throw std::runtime_error("no sound agent " + name);
    return *found;
  }

  // The trigger types of that agent that have reported themselves, in order.
  std::vector<std::string> events(const std::string& agent) const {
    std::vector<std::string> out;
    for (const Heard& h : heard(VGE_MESSAGE_Vibrate)) {
      const std::string* sender = h.params.find_text("senderName");
      const std::string* event = h.params.find_text("event");
      if (sender && event && *sender == agent) out.push_back(*event);
    }
    return out;
  }
  std::size_t events_of(const std::string& agent, const std::string& type) const {
    std::size_t n = 0;
    for (const std::string& e : events(agent)) n += e == type;
    return n;
  }

  void activate(const std::string& name) { post(VGE_MESSAGE_ActivateAgentWithName, Params{{"name", name}}); }
  void deactivate(const std::string& name, Params extra = {}) {
    extra.set("name", name);
    post(VGE_MESSAGE_DeactivateAgentWithName, extra);
  }
  void face(double x, double y) {
    post(VGE_MESSAGE_PlayerDidRotateToFixedAngle, Params{{"orientationVector", Point{x, y}}});
  }
};

}  // namespace vh2::test
