#pragma once
// Turns the player's resolved presses into the engine's action messages and
// holds the walking rule: one foot, then the other; the foot just used stays off
// for FOOT_LOCKOUT; standing still that long frees it again (a shuffle).
//
// It keeps no clock of its own: every stamp is the bus's `now` (game time) and
// every later re-evaluation is a cancellable delayed call on the same bus, so
// stamps and re-checks share one clock and stand still while the game is
// paused. Level scripts open and close its gates by message.
//
// The caller sets the bus clock to the game time before each call and lets the
// bus deliver at that same time right after, so the blocks handed to the bus
// run at the time of the press.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/bus_client.h"
#include "core/message_bus.h"

namespace vh2 {

class MoveInterpretor {
 public:
  // Feet and hands, and the arguments of a re-evaluation.
  static constexpr std::string_view LEFT = "L";
  static constexpr std::string_view RIGHT = "R";
  static constexpr std::string_view NONE = "N";
  static constexpr std::string_view JUMP_ARG = "2";
  static constexpr std::string_view ALL_ON_ARG = "0";
  // View states, as they travel in the view messages.
  static constexpr std::string_view OFF = "off";
  static constexpr std::string_view ON = "on";
  static constexpr std::string_view PRESSED = "pressed";
  static constexpr std::string_view JUMP = "jump";

  static constexpr double FOOT_LOCKOUT = 2.0;
  static constexpr double SHUFFLE_MAX = 99.0;
  // A foot's gap is clamped to this; with SHUFFLE_MAX below it, a gap this long
  // frees the last foot without a shuffle.
  static constexpr double INTERVAL_CLAMP = 100.0;
  static constexpr double SAME_FOOT_TRIP = 1.0;
  // The two re-evaluations of the feet after every step or trip.
  static constexpr std::array<double, 2> RECHECK_DELAYS = {0.1, 2.0};
  static constexpr double JUMP_VIEW_TIME = 0.2;
  static constexpr double HANDS_VIEW_TIME = 0.1;
  static constexpr int STATE_TRIPPING = 3;

  struct View {
    std::string left;
    std::string right;
    friend bool operator==(const View&, const View&) = default;
  };

  // Subscribes to its messages, then locks every control.
  explicit MoveInterpretor(MessageBus& bus);
  MoveInterpretor(const MoveInterpretor&) = delete;
  MoveInterpretor& operator=(const MoveInterpretor&) = delete;

  // All four gates closed; both views re-evaluated (both go off).
  void lock_controls();
  // Walking, turning and hands on, jumping off, player state 0; both views re-evaluated.
  void set_settings_to_default();

  // First half of a foot press; false (and nothing posted) when refused.
  bool foot_pressed(std::string_view foot);
  // The step itself: true for a step, false for a trip or a refusal.
  bool foot_released(std::string_view foot);
  bool hand_pressed(std::string_view hand);
  bool hands_clapped();
  bool jump();
  // Positive turns left.
  bool rotate_by(double radians);

  // Feet re-evaluation: "N" (or a foot letter) plain, "2" jump, "0" both on.
  void update_feet_view(std::string_view arg);
  // Hands re-evaluation: "N" plain, "2" both pressed, "0" both on.
  void update_hands_view(std::string_view arg);

  bool player_can_walk() const { return can_walk_; }
  bool player_can_rotate() const { return can_rotate_; }
  bool player_can_jump() const { return can_jump_; }
  bool player_can_use_hands() const { return can_use_hands_; }
  int player_state() const { return player_state_; }
  std::optional<double> last_left_foot() const { return last_left_foot_; }
  std::optional<double> last_right_foot() const { return last_right_foot_; }
  std::optional<double> last_left_hand() const { return last_left_hand_; }
  std::optional<double> last_right_hand() const { return last_right_hand_; }
  const std::optional<std::string>& last_foot_button_pressed() const { return last_foot_; }
  const View& feet() const { return feet_; }
  const View& hands() const { return hands_; }

 private:
  std::string* foot_view(std::string_view foot);
  std::optional<double>* foot_stamp(std::string_view foot);
  std::string judge_foot(std::string_view foot);
  void post_feet_view();
  void post_hands_view();
  void player_state_did_change(const Params& params);
  void schedule_feet_rechecks();

  BusClient bus_;
  bool can_walk_ = false;
  bool can_rotate_ = false;
  bool can_jump_ = false;
  bool can_use_hands_ = false;
  int player_state_ = 0;
  std::optional<double> last_left_foot_;
  std::optional<double> last_right_foot_;
  std::optional<double> last_left_hand_;
  std::optional<double> last_right_hand_;
  std::optional<std::string> last_foot_;
  View feet_{std::string(OFF), std::string(OFF)};
  View hands_{std::string(OFF), std::string(OFF)};
};

}  // namespace vh2
