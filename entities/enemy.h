#pragma once
// Every creature that stands, patrols, hears the player, chases, attacks, and
// can be shot or stabbed (map type Monster).
//
// A state machine runs once per level tick. Alerts arrive as broadcasts: the
// player's steps within an enemy's hearing radius and its trips, and level
// triggers. Each state announces itself with a sound of its own; where the
// enemy must wait for a sound to finish (its aware shout, its "not there"
// grumble) it enters WAITING and a timed state change, scheduled for the
// sound's duration, moves it on. Timed changes are never cancelled: a second
// alert during a wait leads to a second change, and both arrive.
//
// The proximity loop is a flat sound whose gain rises steeply as the player
// comes within its radius, so a blind player hears a creature close in.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "entities/game_agent.h"

namespace vh2 {

class Enemy : public GameAgent {
 public:
  static constexpr std::int64_t AGENT_TYPE = 200;
  static constexpr double CHASE_SPEED = 15.0;
  static constexpr double PATROL_SPEED = 10.0;
  static constexpr const char* AWARE_SOUND = "hey_SPA";
  static constexpr const char* SHOT_SOUND = "agony_SPA";
  static constexpr const char* BEATEN_SOUND = "stab_and_death";
  // Within the square root of this of home counts as home.
  static constexpr float HOME_SQUARED = 10.0f;

  enum State : std::int64_t {
    DEACTIVATED = -1,
    STILL = 0,
    PATROLLING = 1,
    ALERTED_TO_PLAYER = 2,
    CHASING = 3,
    ALERTED_TO_PLACE = 4,
    GOING_TO_GOAL = 5,
    NOT_THERE = 6,
    ATTACKING = 7,
    ALERTED_TO_AGENT = 8,
    GOING_HOME = 9,
    WAITING = 10,
  };

  Enemy(MessageBus& bus, Level& level, Rng& rng);

  void build(const LevelObject& object) override;
  bool set_tweak(std::string_view field, const TweakValue& value) override;

  // --- settings ------------------------------------------------------------------
  double patrol_speed = PATROL_SPEED;
  std::optional<std::string> aware_sound = std::string(AWARE_SOUND);
  std::optional<std::string> still_sound;
  std::optional<std::string> patrol_sound;
  std::optional<std::string> chase_sound;
  std::optional<std::string> not_there_sound;
  std::optional<std::string> attack_sound;
  std::optional<std::string> shot_sound = std::string(SHOT_SOUND);
  std::optional<std::string> beaten_sound = std::string(BEATEN_SOUND);
  double proximity_sound_radius = 0.0;
  bool invincible = false;
  bool invincible_when_moving = false;
  std::optional<std::string> proximity_sound;
  // Only the per-level tweaks set these.
  bool chase_during_intro = false;
  double intro_lead = 0.0;

  // --- state ---------------------------------------------------------------------
  // The name last asked of play_sound_looping.
  std::optional<std::string> current_sound_name;
  std::shared_ptr<Sound> proximity_sound_instance;
  float squared_distance_from_goal = std::numeric_limits<float>::infinity();
  Point wanted_position;
  bool has_wanted_position = false;
  bool delayed_alerted = false;
  bool waiting_for_intro = false;

  void activate() override;
  void deactivate() override;
  void update(double dt) override;
  void collides_with_player() override;
  void was_shot() override;
  void was_beaten() override;

  void change_state_to(std::int64_t value) { state = value; }
  // Moves to that state once `delay` seconds of game time have passed.
  void change_state_after(double delay, std::int64_t value);
  bool is_still() const { return state == STILL || state == NOT_THERE || state == WAITING; }
  // Keeps a sound of that name that is playing; otherwise starts a random one
  // with that prefix. The duration of the sound kept or started, 0 for none.
  double play_sound_looping(const std::optional<std::string>& name, bool looping);
  double play_sound(const std::optional<std::string>& name) { return play_sound_looping(name, true); }
  void activate_delayed_sound();
  // Heads for the point and keeps the squared distance as the goal's.
  void find_direction_to(Point goal);
  void set_proximity_sound(const std::string& name);
  void adjust_proximity_sound_gain();

 private:
  void on_alert(const Params& params);
  void on_send_home(const Params& params);
  // The aware shout, then `next` once it has been heard out.
  void shout_then(std::int64_t next);
  float squared_distance_to(Point p) const;
  void stop_own_sound();
  void die_with(const std::shared_ptr<Sound>& death, const char* end_trigger);
  void deactivate_later(const char* end_trigger);
};

}  // namespace vh2
