#pragma once
// What a level needs of its player. The player class derives from this; the
// level places it, ticks it, and tells it about the floor under it.
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "core/trigger_host.h"

namespace vh2 {

struct LevelObject;

class LevelPlayer : public TriggerHost {
 public:
  using TriggerHost::TriggerHost;

  // Reads the level file's player object (after the level has placed it).
  virtual void apply(const LevelObject& object) = 0;
  virtual void update(double dt) = 0;

  // What the floor under the player hands over on entering it.
  virtual const std::optional<std::string>& footsteps_prefix() const = 0;
  virtual void set_footsteps_prefix(const std::string& prefix) = 0;
  virtual void set_trip_bpm(double value) = 0;
  virtual void set_run_bpm(double value) = 0;
  virtual void set_shuffle_sound(const std::string& name) = 0;
  virtual void set_is_underwater(bool value) = 0;
  virtual void reset_underwater_duration() = 0;
  virtual void increase_underwater_duration(double dt) = 0;

  // The hands' reload gate, which every agent that one hand press reaches
  // reads before any of them restarts it: the time since the last accepted
  // press and the least time between two, in seconds (single precision). A
  // player without hands never holds a press back.
  virtual float hands_reload_timer() const { return std::numeric_limits<float>::infinity(); }
  virtual float hands_reload_time() const { return 0.0f; }
  virtual void restart_hands_reload_timer() {}
  // Set by an agent that a beat reaches, whatever the agent made of it.
  virtual void set_shot_touched_a_target(bool) {}

  // The facing in degrees, counter-clockwise from +X: the game turns the audio
  // listener by it after every update.
  virtual double bearing_degrees() const = 0;
  // The controller's rumble, handed over by the game after the load; absent on
  // the keyboard alone and in tests.
  std::function<void()> vibrate_fn;
};

}  // namespace vh2
