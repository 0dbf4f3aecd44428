#pragma once
// What a level needs of each of its agents. Every agent class derives from this;
// the level holds its agents through it, updates them in load order, and asks
// them about the sounds they play.
//
// An agent's subscriptions, delayed calls, blocks and sound monitors must be
// made with owner() as their owner: that is what the level cancels, forgets
// and removes when the agent is freed by name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/message_bus.h"
#include "core/trigger_host.h"

namespace vh2 {

class Sound;

// A value of the per-level agent tweaks.
using TweakValue = std::variant<bool, double>;

class LevelAgent : public TriggerHost {
 public:
  using TriggerHost::TriggerHost;

  // Set by the level right after construction.
  std::int64_t agent_id = -1;
  std::string playlist_name;

  // The identity the agent's bus and monitor registrations are made under.
  Owner owner() const { return static_cast<const LevelAgent*>(this); }

  virtual bool is_active() const = 0;
  // The agent's current sound, or null.
  virtual const std::shared_ptr<Sound>& current_sound() const = 0;
  virtual std::int64_t sound_priority() const = 0;
  // Whether the agent's line counts as narration that a skip may cut short;
  // only sound agents can be.
  virtual bool is_skippable() const { return false; }

  virtual void set_active(bool value) = 0;
  virtual void update(double dt) = 0;
  // Silences the agent without firing its deactivation triggers.
  virtual void deactivate_with_no_callback() = 0;
  // Sets one field named by the per-level tweak table (for example
  // "collide_radius"); false when the agent has no such field.
  virtual bool set_tweak(std::string_view field, const TweakValue& value) = 0;

  // Set when the level has freed the agent by name: it stays alive (blocks it
  // queued may still name it) but is no longer updated.
  bool left_level() const { return left_level_; }

 private:
  friend class Level;
  bool left_level_ = false;
};

}  // namespace vh2
