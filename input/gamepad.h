#pragma once
// The game controller reader. A pad that SDL's game-controller database knows
// (its own, or mappings a player adds through SDL_GAMECONTROLLERCONFIG) has its
// buttons named by position in the standard layout; any other pad is read as
// raw joystick numbers in an Xbox-like layout. Triggers become presses at a
// threshold; the left stick gives a proportional turn value.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SDL.h>

#include "input/action.h"
#include "input/input_event.h"
#include "input/pad_map.h"

namespace vh2 {

class Gamepad {
 public:
  static constexpr double DEAD_ZONE = 0.25;
  static constexpr double TRIGGER_PRESS = 0.5;
  static constexpr double TRIGGER_RELEASE = 0.35;
  static constexpr std::array<std::pair<std::string_view, int>, 2> FALLBACK_TRIGGER_AXES = {{
      {"lefttrigger", 4},
      {"righttrigger", 5},
  }};
  static constexpr std::array<int, 1> FALLBACK_LEFT_X_AXES = {0};

  explicit Gamepad(const PadMap& padmap);
  ~Gamepad();
  Gamepad(const Gamepad&) = delete;
  Gamepad& operator=(const Gamepad&) = delete;

  // Looks for a pad once, at device 0 only: as a game controller when SDL knows
  // it, else as a raw joystick. Without one, every query answers as for no pad.
  void open();
  bool connected() const { return controller_ != nullptr || joystick_ != nullptr; }
  // True when the pad is read through the game-controller database.
  bool recognised() const { return controller_ != nullptr; }
  const std::string& name() const { return name_; }

  // The events one SDL event makes: button presses and releases, hat moves.
  std::vector<InputEvent> handle(const SDL_Event& event, double time);
  // Trigger presses and releases since the last call, left trigger first.
  std::vector<InputEvent> poll_triggers(double time);
  // For the rebinding screen: the first trigger pulled to the press threshold
  // (left first), marked as pressed so that only its release is reported later.
  std::optional<std::string> pressed_trigger();
  // For the rebinding screen: the name of a pressed button, or of a hat moved to
  // a named position (remembered, so the next poll does not report it again).
  std::optional<std::string> captured_button(const SDL_Event& event);
  // For the rebinding screen: a button let go (or a hat moved off a named
  // direction) while a capture waits ends the hold of its actions, without an
  // event, as a key let go meanwhile does.
  void release_while_capturing(const SDL_Event& event);

  // The left stick's X with its dead zone: -1 (full left) to 1 (full right).
  double turn_rate() const;
  bool is_held(ActionRef action) const { return held_.count(std::string(action.value())) > 0; }
  // Both motors at the strength for the time; false when SDL refuses it and for
  // every pad outside the database.
  bool rumble(double strength = 1.0, double seconds = 0.4);
  void close();

 private:
  void report(std::string_view button, std::string_view phase, double time, std::vector<InputEvent>& out);
  void end_hold(std::string_view button);
  double trigger_reading(size_t index) const;
  bool is_mine(SDL_JoystickID which) const { return which == instance_; }

  const PadMap& padmap_;
  SDL_GameController* controller_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID instance_ = -1;
  bool subsystem_ = false;
  std::string name_;
  std::set<std::string> held_;
  std::pair<int, int> hat_{0, 0};
  std::array<bool, 2> trigger_pressed_{false, false};
};

// Names of the standard controller buttons, of raw buttons and of raw hat positions.
std::optional<std::string_view> controller_button_name(int button);
std::optional<std::string_view> fallback_button_name(int button);
std::optional<std::string_view> fallback_hat_name(int x, int y);

}  // namespace vh2
