#pragma once
// What the player asks of an agent beyond what the level knows of every agent:
// whether a shot can hit it and how it takes one, whether a hand has a use for
// it, and whether a line it has the player speak is placed at it. The agent
// classes implement it next to LevelAgent; the player finds it with a
// dynamic_cast, and an agent without it is never shot and never places a line.
#include <string_view>

namespace vh2 {

class PlayerTarget {
 public:
  static constexpr std::string_view ENEMY = "enemy";
  static constexpr std::string_view FOLLOWER = "follower";

  virtual ~PlayerTarget() = default;

  // "agent", "sound", "collectible", "enemy" or "follower".
  virtual std::string_view target_kind() const = 0;
  virtual bool is_dead() const { return false; }
  virtual double target_radius() const = 0;
  // The facing cone: the cosine a shot must beat, and how far it reaches.
  virtual double target_cone_dot() const = 0;
  virtual double target_range() const = 0;
  // The nearest target of a shot is shot; the others in the cone are missed.
  virtual void was_shot() = 0;
  virtual void was_missed() = 0;
  // A collectible that a hand press within reach collects.
  virtual bool collected_by_hand() const { return false; }
  // False for a sound agent that is not spatialised and for a collectible with
  // neither a loop nor an intro sound: their lines play flat.
  virtual bool places_lines() const { return true; }
};

}  // namespace vh2
