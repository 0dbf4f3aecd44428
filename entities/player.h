#pragma once
// The player: the listener and the only thing the person playing moves.
//
// A step never moves the player at once: it sets the next step position one
// step ahead and the player's own 0.1 s tick glides it there, posting a move
// report each time. The pace of the steps is a tempo that picks walking or
// running footsteps and trips the player when it is too fast; the floor under
// the next step picks the footsteps; walls stop a step. The hands, the clap,
// the jump and the underwater clock live in player_hands.cpp.
//
// Level data is tuned to where 32-bit arithmetic lands, so the tempo, the
// turning, the reload timer, the underwater clock and the path moves are done
// in single precision exactly where noted.
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/bus_client.h"
#include "world/level_player.h"
#include "world/path.h"

namespace vh2 {

class GameProgress;
class LevelAgent;
class Level;
class Sound;
class SoundBank;
class Surface;

class Player : public LevelPlayer {
 public:
  static constexpr double PIXELS_PER_STEP = 5.0;
  static constexpr double STEP_SPEED = 25.0;
  static constexpr double PATH_SPEED = 10.0;
  static constexpr double FOOTSTEPS_GAIN = 0.5;
  static constexpr double TRIP_BPM = 10000.0;
  static constexpr double RUN_BPM = 180.0;
  static constexpr double SPEED_THRESHOLD_BPM = 200.0;
  static constexpr double TRIP_RECOVERY = 2.0;
  static constexpr double TRIP_ALERT_DELAY = 0.3;
  static constexpr double HRTF_UPDATE_ANGLE = 0.0872664626;  // 5 degrees
  static constexpr int WARNING_TIMES = 1;
  static constexpr double WET_GAIN = 0.5;
  static constexpr double DRY_GAIN = 1.0;
  static constexpr std::string_view BEAT_SOUND = "stab_missed";
  static constexpr double SHOOT_WET_GAIN = 0.5;
  static constexpr double BEAT_WET_GAIN = 0.5;
  static constexpr float GAGGING_SHARE = 0.75f;

  enum State : int { STANDING = 0, WALKING = 1, RUNNING = 2, TRIPPING = 3 };

  // The progress store may be absent (its trip and wall-hit counters are then not kept).
  Player(MessageBus& bus, Level& level, SoundBank& bank, GameProgress* progress, Rng& rng);
  ~Player() override;

  // --- what the level asks ---------------------------------------------------
  void apply(const LevelObject& object) override;
  void update(double dt) override;
  const std::optional<std::string>& footsteps_prefix() const override { return footsteps_prefix_; }
  void set_footsteps_prefix(const std::string& prefix) override { footsteps_prefix_ = prefix; }
  void set_trip_bpm(double value) override;
  void set_run_bpm(double value) override { run_bpm_ = static_cast<float>(value); }
  void set_shuffle_sound(const std::string& name) override { shuffle_sound_ = name; }
  void set_is_underwater(bool value) override { is_underwater_ = value; }
  void reset_underwater_duration() override;
  void increase_underwater_duration(double dt) override;

  // --- turning, stepping, tripping --------------------------------------------
  void rotate_from_angle(double delta);
  void rotate_to_fixed(double angle);
  void set_start_angle(double degrees);
  void compute_new_orientation_vector();
  void move_forward_one_step(const std::string& foot);
  void trip();
  void player_did_collide_a_wall();
  void change_state(int state);
  void update_bpm_counter(double now);
  void check_step_bpm();
  void send_did_move_message();
  void move_player_to_position(double x, double y);
  void vibrate();
  // The state report of every move, state and turn message.
  Params get_state_dictionary() const;
  // The shared reverb set-up with the player's dry and wet gains.
  void setup_reverb_parameters(const std::shared_ptr<Sound>& sound) const;

  // --- paths ---------------------------------------------------------------------
  void follow_path(const std::string& name);
  void find_next_patrol_point();
  void stop_following_path();
  // Ends a path's motion where the player stands; the facing stays.
  void stop_path_motion();

  // --- hands, claps, jumps, water ---------------------------------------------------
  void hand_pressed(const std::string& hand);
  void shoot();
  // The enemies and followers in the facing cone and in range, nearest first.
  std::vector<LevelAgent*> shot_targets() const;
  void beat();
  void throw_something();
  void clap();
  void update_clap_counter(double now);
  void jump();
  void start_gagging();
  void stop_gagging();
  void drown();
  void restart_level(const std::string& cause);

  // --- read by the game, the agents and tests -------------------------------------
  double bearing_degrees() const override;
  double player_angle() const { return player_angle_; }
  Point orientation_vector() const { return orientation_vector_; }
  int state() const { return state_; }
  const std::string& speed() const { return speed_; }
  const std::string& last_foot() const { return last_foot_; }
  bool just_stepped() const { return just_stepped_; }
  Point next_step_position() const { return next_step_position_; }
  float walk_bpm() const { return walk_bpm_; }
  float trip_bpm() const { return trip_bpm_; }
  float run_bpm() const { return run_bpm_; }
  float bpm_constraint() const { return bpm_constraint_; }
  double proximity_radius() const { return proximity_radius_; }
  const std::deque<double>& walk_times() const { return walk_times_; }
  bool has_path() const { return has_path_; }
  std::int64_t level_trip_times() const { return level_trip_times_; }
  std::int64_t level_wall_times() const { return level_wall_times_; }
  const std::shared_ptr<Sound>& voice_over_sound() const { return voice_over_sound_; }
  std::int64_t voice_over_priority() const { return voice_over_priority_; }
  const std::string& shuffle_sound() const { return shuffle_sound_; }

  // The hand settings and state the agents read when they react to the same press.
  const std::string& left_hand_action() const { return left_hand_action_; }
  const std::string& right_hand_action() const { return right_hand_action_; }
  float reload_time() const { return reload_time_; }
  float reload_timer() const { return reload_timer_; }
  bool shot_touched_a_target() const { return shot_touched_a_target_; }
  void set_shot_touched_a_target(bool value) override { shot_touched_a_target_ = value; }
  // The reload gate as the agents answering the same press read it.
  float hands_reload_timer() const override { return reload_timer_; }
  float hands_reload_time() const override { return reload_time_; }
  void restart_hands_reload_timer() override { reload_timer_ = 0.0f; }
  const std::set<std::string, std::less<>>& objects_in_range() const { return objects_in_range_; }
  bool clap_disabled() const { return disable_clap_; }
  bool is_underwater() const { return is_underwater_; }
  float underwater_duration() const { return underwater_duration_; }
  bool gagging() const { return gagging_; }
  bool drowning() const { return drowning_; }

  Owner owner() const { return static_cast<const Player*>(this); }

 private:
  struct WavePress {
    double at;
    std::string hand;
  };

  void subscribe();
  void on_play_sound(const Params& params);
  std::optional<Point> line_place(const Params& params, const std::string& sound_name) const;
  bool warning_level() const;
  bool any_agent_in_reach_uses_hand() const;
  void count_wave(bool knife, const std::string& hand);
  void play_flat_with_reverb(const std::shared_ptr<Sound>& sound) const;
  void watch_line_end(const std::shared_ptr<Sound>& sound);
  void finish_beat();

  BusClient client_;
  Level& level_;
  SoundBank& bank_;
  GameProgress* progress_;

  // Settings.
  double pixels_per_step_ = PIXELS_PER_STEP;
  double footsteps_gain_ = FOOTSTEPS_GAIN;
  double path_speed_ = PATH_SPEED;
  double constant_speed_ = 0.0;
  double wet_gain_ = WET_GAIN;
  double dry_gain_ = DRY_GAIN;
  std::optional<double> start_angle_;
  std::optional<std::string> clap_sound_;
  std::optional<std::string> jump_sound_;
  std::string left_hand_action_;
  std::string right_hand_action_;
  std::optional<std::string> empty_left_hand_sound_;
  std::optional<std::string> empty_right_hand_sound_;
  float reload_time_ = 0.0f;
  std::optional<std::string> shoot_sound_;
  double underwater_max_duration_ = 0.0;
  std::optional<std::string> gagging_sound_;
  std::optional<std::string> drowning_sound_;
  std::string beat_sound_{BEAT_SOUND};

  // Movement.
  double player_angle_ = 0.0;
  Point orientation_vector_{1.0, 0.0};
  float last_hrtf_angle_ = std::numeric_limits<float>::infinity();
  int state_ = STANDING;
  std::string speed_;
  std::string last_foot_;
  bool just_stepped_ = false;
  Point next_step_position_{};
  bool has_next_step_ = false;  // no step taken yet: nothing to glide to
  Point next_step_orientation_{};
  std::deque<double> walk_times_;
  float walk_bpm_ = 0.0f;
  float trip_bpm_ = static_cast<float>(TRIP_BPM);
  float run_bpm_ = static_cast<float>(RUN_BPM);
  float bpm_constraint_ = 0.0f;
  std::optional<std::string> footsteps_prefix_;
  std::string shuffle_sound_;
  double proximity_radius_ = 0.0;

  // Path following.
  std::optional<Path> path_;
  bool has_path_ = false;
  std::size_t path_current_point_ = 0;
  Point wanted_patrol_point_{};
  Point next_path_direction_{};
  float squared_distance_from_next_patrol_point_ = 0.0f;
  int rail_update_ = 0;

  // Counts and the spoken line.
  std::int64_t level_trip_times_ = 0;
  std::int64_t level_wall_times_ = 0;
  std::shared_ptr<Sound> voice_over_sound_;
  std::int64_t voice_over_priority_ = 0;

  // Hands and hazards.
  float reload_timer_ = 0.0f;
  std::set<std::string, std::less<>> objects_in_range_;
  bool shot_touched_a_target_ = false;
  bool disable_clap_ = false;
  std::deque<double> clap_times_;
  std::vector<WavePress> wave_run_;
  std::shared_ptr<Sound> wave_line_;
  std::optional<std::string> wave_last_;
  bool is_underwater_ = false;
  float underwater_duration_ = 0.0f;
  std::shared_ptr<Sound> gagging_sound_instance_;
  bool gagging_ = false;
  bool drowning_ = false;
};

// Reads "{x, y}" (blanks allowed around each part; numbers of digits, signs,
// points and e/E); anything else is (0, 0). Trigger messages carry their
// sender's position in this form.
Point cg_point_from_string(std::string_view text);

}  // namespace vh2
