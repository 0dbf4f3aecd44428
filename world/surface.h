#pragma once
// A floor of a level: a rectangle or a circle that changes what the player's
// steps sound like and what the player may do there, and that runs level script
// when the player enters it, leaves it, steps, jumps, trips or throws a pebble
// onto it. A floor can be walled, underwater, lethal (at once, after standing
// still, in a timed cycle, or while the follower stays close) and can carry a
// looping sound that follows the player along its edge.
//
// The level itself is a Surface too: the room, id 0, which shares everything
// here but hears fewer messages and counts down twice per level tick.
//
// Which floor the player stands on, and the calls into enter, exit and step,
// are the level's business; trips and pebbles are reported by the player.
// Timers are single precision: level data is tuned to where 32-bit sums land.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/bus_client.h"
#include "core/message_bus.h"
#include "core/params.h"
#include "core/random.h"
#include "core/trigger_host.h"
#include "world/geometry.h"

namespace vh2 {

class Level;
class Sound;
struct LevelObject;

class Surface : public TriggerHost {
 private:
  // What every update reads, kept together at the front of the object so that
  // a level tick over thousands of floors touches little memory per floor.
  bool active_ = true;
  bool paused_ = false;
  bool player_is_on_surface_ = false;
  bool is_follower_close_ = false;
  bool killed_ = false;
  bool is_lethal_ = false;
  float still_timer_ = 0.0f;
  float follower_timer_ = 0.0f;
  float deadly_timer_ = 0.0f;
  float safe_timer_ = 0.0f;
  float still_limit_ = 0.0f;
  float lethal_after_ = 0.0f;
  float deadly_time_ = 0.0f;
  float safe_time_ = 0.0f;
  float follower_time_ = 0.0f;

 public:
  // The floor's sound sits this far inside the rectangle's edges.
  static constexpr double SOUND_INSET = 15.0;
  // A follower timer at or below this is left alone when the follower goes.
  static constexpr float FOLLOWER_ALERT_LINGER = 0.2f;
  static constexpr std::string_view DEFAULT_DEATH_CAUSE = "surface";

  // A floor of `level`; subscribes the floor's messages.
  Surface(MessageBus& bus, Rect rect, int surface_id, int z, bool is_circle, std::string name, Rng& rng, Level& level);
  ~Surface() override;

  // --- geometry ------------------------------------------------------------
  const Rect& rect() const { return rect_; }
  int surface_id() const { return surface_id_; }
  int z() const { return z_; }
  bool is_circle() const { return is_circle_; }
  // The rectangle test (left and bottom edges inside, right and top outside).
  bool contains(double x, double y) const { return rect_contains(rect_, x, y); }
  // The circle centred in the rectangle with radius w/2, in single precision.
  bool circle_contains(double x, double y) const;

  // --- properties ------------------------------------------------------------
  // Adds the object's triggers, then applies its converted properties in a
  // fixed order (later ones may rely on earlier ones).
  void apply(const LevelObject& object);

  double run_bpm = 0.0;
  double trip_bpm = 0.0;
  std::optional<std::string> footsteps_prefix;
  double footsteps_gain = 0.0;
  std::optional<std::string> shuffle_sound;
  bool multiple_on_enter = false;
  bool is_walled = false;
  std::int64_t step_trigger_odds = 100;
  std::int64_t activation_counter = 1;
  double gain = 1.0;
  bool is_underwater = false;
  std::optional<std::string> death_cause;
  std::optional<std::string> death_sound;
  double death_gain = 1.0;
  std::optional<std::string> follower_alert_sound;
  bool follower_not_deadly = false;
  bool not_on4 = false;  // accepted and without effect
  bool unpausable = false;

  // The clock's limits, in seconds (single precision).
  float still_limit() const { return still_limit_; }
  float lethal_after() const { return lethal_after_; }
  float deadly_time() const { return deadly_time_; }
  float safe_time() const { return safe_time_; }
  float follower_time() const { return follower_time_; }
  // Sets the safe phase's length; the safe timer starts 0.1 s short of it.
  void set_safe_time(float value);

  // --- switching on and off --------------------------------------------------
  bool active() const { return active_; }
  // Switching on (also when already on) lets the level re-evaluate where the
  // player stands, checks the lethal flag and starts the floor's sound.
  void set_active(bool value);
  // Switches off, stops and lets go of the floor's sound, fires OnDeactivate.
  void deactivate();

  // --- the player --------------------------------------------------------------
  bool player_is_on_surface() const { return player_is_on_surface_; }
  void set_player_is_on_surface(bool value);
  bool entered() const { return entered_; }
  bool exited() const { return exited_; }
  void trigger_on_enter(bool just_stepped);
  void trigger_on_exit();
  void trigger_on_step();
  void trigger_on_trip();
  void trigger_on_pebble();

  // --- lethal floors ---------------------------------------------------------
  bool is_lethal() const { return is_lethal_; }
  void set_is_lethal(bool value);
  void check_lethal();
  void kill();
  bool killed() const { return killed_; }
  void play_death_sound();
  void restart_level();

  // --- the floor's sound -----------------------------------------------------
  const std::string& sound_name() const { return sound_name_; }
  // Stores the name; the sound starts at the next drain if the floor is on.
  void set_sound(std::string name);
  void initialise_sound();
  // Moves the floor's sound to the point of the inset rectangle nearest (px, py).
  void compute_new_player_position(double px, double py);
  const std::shared_ptr<Sound>& spatial_sound() const { return spatial_sound_; }
  const std::shared_ptr<Sound>& lethal_sound() const { return lethal_sound_; }
  const std::shared_ptr<Sound>& follower_alert() const { return follower_alert_; }

  // --- pause and the follower ------------------------------------------------
  bool paused() const { return paused_; }
  void pause_agents();
  void unpause_agents();
  bool is_follower_close() const { return is_follower_close_; }
  void set_follower_is_close() { is_follower_close_ = true; }
  void set_follower_is_far() { is_follower_close_ = false; }

  // --- level bookkeeping -----------------------------------------------------
  // The level's name for a floor (a death here restarts that level); empty on the room.
  const std::string& level_name() const { return level_name_; }
  void set_level_name(std::string name) { level_name_ = std::move(name); }
  // Called when the floor is switched on; the level re-evaluates the player's floor.
  std::function<void()> on_activated;
  Point last_player_pos() const { return last_player_pos_; }
  const std::deque<double>& jumps_time() const { return jumps_time_; }

  float still_timer() const { return still_timer_; }
  float follower_timer() const { return follower_timer_; }
  float deadly_timer() const { return deadly_timer_; }
  float safe_timer() const { return safe_timer_; }

  // One step of the floor's clock: follower danger, the deadly/safe cycle,
  // standing still, then the delayed statements. A level ticks every floor,
  // and most of them have nothing to do: that case is decided here, inline,
  // without calling through.
  void update(double dt) {
    if (!active_) return;
    if (paused_) {
      follower_timer_ = 0.0f;
      return;
    }
    if (!is_idle()) update_running(dt);
  }
  // True when an update would change nothing: switched off, paused, or with
  // no player on it, no follower timer running, no deadly/safe cycle and no
  // delayed statement. Only the floor's own events can end that, and each of
  // them tells the level (mark_busy), which skips idle floors in its tick.
  bool is_idle() const {
    return !active_ || paused_ ||
           (!player_is_on_surface_ && follower_timer_ == 0.0f && (deadly_time_ == 0.0f || safe_time_ == 0.0f) &&
            delayed().empty());
  }

  // Where the level keeps this floor in its list (the room is 0).
  std::size_t index_in_level() const { return index_in_level_; }
  void set_index_in_level(std::size_t index) { index_in_level_ = index; }

 protected:
  // The room: built by the level for itself, hearing only the messages that
  // every surface hears. The level attaches itself once it exists.
  struct RoomTag {};
  Surface(RoomTag, MessageBus& bus, Rect rect, std::string name, Rng& rng);
  void attach_level(Level& level) { level_ = &level; }
  void set_z(int z) { z_ = z; }
  const BusClient& client() const { return client_; }
  Level& level() const { return *level_; }

 private:
  void subscribe_common();
  void subscribe_floor();
  void on_activate_by_name(const Params& params);
  void on_deactivate_by_name(const Params& params);
  void on_jump();
  void stop_follower_alert();
  void update_running(double dt);
  // A statement put on the floor's clock wakes the floor for the level's tick,
  // whichever way the floor was fired.
  void statements_held() override { mark_busy(); }
  void mark_busy();

  BusClient client_;
  Level* level_ = nullptr;
  Rect rect_;
  int surface_id_;
  int z_;
  bool is_circle_;
  bool is_room_;
  std::size_t index_in_level_ = 0;

  bool entered_ = false;
  bool exited_ = false;
  Point last_player_pos_;
  std::deque<double> jumps_time_;
  std::string sound_name_;
  std::string level_name_;
  std::shared_ptr<Sound> spatial_sound_;
  std::shared_ptr<Sound> lethal_sound_;
  std::shared_ptr<Sound> follower_alert_;
};

}  // namespace vh2
