#pragma once
// The base of every object of a level that is neither a floor, a path nor the
// player: narration and cue carriers, memory fragments, monsters, followers.
//
// An agent never calls another game object. It hears broadcast messages,
// decides for itself whether one concerns it (by its name, by its distance to
// the player, by whether it is active) and answers by firing its own triggers
// and posting messages of its own. It keeps its level for queries: the sound
// bank, the monitors, the player, the paths.
//
// Construction happens in two steps so that a subclass can set its own
// defaults before the level object's properties are read: the constructor
// sets the defaults and subscribes the base's messages (a subclass's
// constructor then subscribes its own after them), and build() reads the
// object. make_agent<T>() does both.
//
// Distances, cones, radii and speeds are compared in single precision at the
// points marked below: the level data is tuned to where 32-bit values land.
// Motion along paths and the per-tick update are in game_agent_motion.cpp.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bus_client.h"
#include "core/params.h"
#include "entities/player_target.h"
#include "world/level_agent.h"

namespace vh2 {

class Level;
class Sound;
struct LevelObject;
struct Path;

class GameAgent : public LevelAgent, public PlayerTarget {
 public:
  static constexpr double COLLIDE_RADIUS = 10.0;
  static constexpr double SPEED = 10.0;
  static constexpr double SHOOT_RANGE = 450.0;
  static constexpr double BEAT_RADIUS = 30.0;
  static constexpr double BEAT_DOT_PROD = 0.92;
  static constexpr double FADE_TICK = 0.05;
  static constexpr double ROTATE_RETRY = 0.8;

  // Sets the defaults and subscribes the base's messages, in a fixed order.
  GameAgent(MessageBus& bus, Level& level, Rng& rng);
  ~GameAgent() override;

  // Takes the object's name and position, adds its triggers and reads its
  // settings. Subclasses read theirs after calling this.
  virtual void build(const LevelObject& object);

  // What the player's hands ask of an agent: its kind, reach and cone.
  std::string_view target_kind() const override { return kind; }
  bool is_dead() const override { return dead; }
  double target_radius() const override { return collide_radius; }
  double target_cone_dot() const override { return beat_dot_prod; }
  double target_range() const override { return shoot_range; }

  // --- settings (read by build; some set by the per-level tweaks) -----------
  double collide_radius = COLLIDE_RADIUS;
  double shoot_range = SHOOT_RANGE;
  double speed = SPEED;
  double chase_speed = 0.0;
  double gain = 1.0;
  double wet_gain = 1.0;
  double dry_gain = 1.0;
  std::int64_t activation_counter = 1;
  double beat_radius = BEAT_RADIUS;
  double beat_dot_prod = BEAT_DOT_PROD;
  bool follow_path_when_inactive = false;
  bool requires_unplug = false;
  bool requires_portrait_picture = false;
  bool requires_landscape_picture = false;
  bool unpausable = false;
  std::optional<std::string> intro_sound;
  std::optional<std::string> pause_sound;
  std::optional<std::string> beat_range_sound;
  // Within this distance the agent is in beating range whichever way the
  // player faces; only the tweaks set it.
  double close_reach = 0.0;

  // Stores the text and splits it on "&" (an empty text is one empty name).
  void set_sound_list(std::string_view list);
  const std::optional<std::string>& sound_list() const { return sound_list_; }
  const std::vector<std::string>& sounds() const { return sounds_; }
  void set_sound_priority(std::int64_t value) { sound_priority_ = value; }

  // --- state -------------------------------------------------------------------
  // "agent", or "sound", "collectible", "enemy", "follower" in the subclasses.
  std::string kind = "agent";
  // 200 for enemies and followers; matched by a deactivation of every agent of a type.
  std::int64_t agent_type = 0;
  std::optional<Point> initial_position;
  bool active = false;
  bool paused = false;
  bool dead = false;
  // Set by deactivation: monitors of this agent's sounds stop reporting.
  bool force_stop_callback = false;
  bool in_collide_range = false;
  bool is_in_shooting_range = false;
  bool is_in_beating_range = false;
  float squared_distance_from_player = 0.0f;
  Point player_position;
  // The player has reported where it stands. Level coordinates put the axes
  // through the middle of every room, so (0, 0) or a zero coordinate is a
  // place like any other: only this flag tells "not placed yet".
  bool player_position_reported = false;
  Point player_orientation_vector;
  std::shared_ptr<Sound> sound;
  std::int64_t state = 0;
  std::int64_t state_at_previous_frame = 0;
  std::shared_ptr<Sound> pause_sound_instance;
  bool sound_was_playing = false;
  float fade_reduce_step = 0.0f;
  bool listening_for_rotation = false;

  // --- motion ------------------------------------------------------------------
  Point orientation_vector;
  const Path* path = nullptr;
  bool has_path = false;
  std::size_t path_current_point = 0;
  Point wanted_patrol_point;
  float squared_distance_from_next_patrol_point = std::numeric_limits<float>::infinity();

  // The first position ever set is remembered as the one a reset goes back to.
  void set_position(Point position);

  // --- LevelAgent ----------------------------------------------------------------
  bool is_active() const override { return active; }
  const std::shared_ptr<Sound>& current_sound() const override { return sound; }
  std::int64_t sound_priority() const override { return sound_priority_; }
  void set_active(bool value) override;
  void update(double dt) override;
  void deactivate_with_no_callback() override;
  bool set_tweak(std::string_view field, const TweakValue& value) override;

  // --- activation ----------------------------------------------------------------
  virtual void activate();
  void try_to_activate_agent();
  virtual void deactivate();
  void send_activity_changed_message();

  // --- the player's reach and the facing cones -------------------------------------
  virtual void check_collisions_with_player();
  // What reaching the player does; the base fires OnCollide.
  virtual void collides_with_player();
  void check_ranges();
  void set_is_in_beating_range(bool value);
  void set_is_in_shooting_range(bool value);

  // --- beats and shots ---------------------------------------------------------------
  void was_shot() override;
  void was_missed() override;
  virtual void was_beaten();
  void trigger_on_shoot();
  void trigger_on_shoot_missed();

  // --- sounds --------------------------------------------------------------------------
  // Dry and wet gains and the reverb mix on the sound (the agent's own when
  // none is given), then the agent's gain.
  void setup_reverb_parameters(const std::shared_ptr<Sound>& target = nullptr);
  // A positioned sound of the agent follows the agent.
  void update_spatialized_sound();
  // Agents post no move report of their own: a move re-evaluates the cones.
  virtual void send_did_move_message();
  void pause_agents();
  void unpause_agents();

  // --- motion (game_agent_motion.cpp) ---------------------------------------------------
  void find_next_patrol_point();
  // Path following ends where the agent stands (state 0, no heading).
  void stop_path_motion();
  void find_direction_to_player();
  // Heads for the point; the distance to it, in single precision.
  float find_direction_to(Point goal);

  Level& level() const { return level_; }

 protected:
  const BusClient& client() const { return client_; }

  // Runs fn on the bus's next drain unless the agent is deactivated (or asked
  // to be) before then: a deferred step of an activation must not revive an
  // agent that something switched off in the meantime.
  void defer_unless_deactivated(std::function<void()> fn);
  // Goes up with every deactivation and deactivation request; a deferred or
  // timed step that saw another value has outlived its reason.
  std::uint64_t activity_generation() const { return activity_generation_; }

  // Handlers that subclasses replace or extend.
  virtual void on_player_moved(const Params& params);
  virtual void on_hand(const Params& params);
  virtual void on_reset(const Params& params);
  // A louder line started elsewhere: silences this agent's sound.
  virtual void silenced_by_priority();

 private:
  void subscribe_base();
  void on_player_rotated(const Params& params);
  void on_deactivate_request(const Params& params);
  void on_rotate_device(const Params& params);
  void stop_listening_for_rotation();
  void on_beat();
  void on_shake();
  void on_route_changed(const Params& params);
  void on_started_sound_with_priority(const Params& params);
  void on_fade_out(const Params& params);
  void fade_step(const std::shared_ptr<Sound>& faded, std::uint64_t pass);
  void on_play_spatial_sound(const Params& params);
  void on_change_sound_list(const Params& params);
  void on_activate_trigger(const Params& params);
  void on_follow_path(const Params& params);
  void on_stop_following_path(const Params& params);
  void on_move_agent_to_position(const Params& params);
  bool shake_sounds_whoosh() const;
  void count_kill();

  Level& level_;
  BusClient client_;
  std::int64_t sound_priority_ = 0;
  std::optional<std::string> sound_list_;
  std::vector<std::string> sounds_;
  Handler rotation_handler_;
  std::uint64_t activity_generation_ = 0;
};

// Builds an agent of class T from a level object: defaults and subscriptions
// first, then the object's settings.
template <class T>
std::unique_ptr<T> make_agent(MessageBus& bus, Level& level, const LevelObject& object, Rng& rng) {
  auto agent = std::make_unique<T>(bus, level, rng);
  agent->build(object);
  return agent;
}

// The number of FADE_TICK steps in a fade of `duration` seconds: the integer
// part of the single-precision quotient, held to the 64-bit range (a duration
// too long to count in steps fades by nothing per step).
std::int64_t fade_step_count(double duration);

// Reads a point parameter: a point value, or its text form "{x, y}"; (0, 0)
// when absent or unreadable.
Point point_param(const Params& params, std::string_view key);

}  // namespace vh2
