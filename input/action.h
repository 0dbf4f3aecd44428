#pragma once
// Everything the player can ask of the game. Game code names actions, never keys
// or buttons; the binding tables decide which key or button means which action.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vh2 {

enum class Action {
  FOOT_LEFT,
  FOOT_RIGHT,
  TURN_LEFT,
  TURN_RIGHT,
  HAND_LEFT,
  HAND_RIGHT,
  SHAKE,
  PHONE_UPRIGHT,
  PHONE_SIDEWAYS,
  UNPLUG,
  PAUSE,
  CONFIRM,
  CANCEL,
  MENU_UP,
  MENU_DOWN,
  MENU_LEFT,
  MENU_RIGHT,
  SKIP,
  VOLUME_UP,
  VOLUME_DOWN,
  STOP_SPEECH,
  REPEAT_LINE,
  REPLAY_NARRATION,
  REVIEW_BACK,
  REVIEW_FORWARD,
};

// Every action in the order of the enumeration.
inline constexpr std::array<Action, 25> ALL_ACTIONS = {
    Action::FOOT_LEFT,   Action::FOOT_RIGHT,  Action::TURN_LEFT,        Action::TURN_RIGHT,     Action::HAND_LEFT,
    Action::HAND_RIGHT,  Action::SHAKE,       Action::PHONE_UPRIGHT,    Action::PHONE_SIDEWAYS, Action::UNPLUG,
    Action::PAUSE,       Action::CONFIRM,     Action::CANCEL,           Action::MENU_UP,        Action::MENU_DOWN,
    Action::MENU_LEFT,   Action::MENU_RIGHT,  Action::SKIP,             Action::VOLUME_UP,      Action::VOLUME_DOWN,
    Action::STOP_SPEECH, Action::REPEAT_LINE, Action::REPLAY_NARRATION, Action::REVIEW_BACK,    Action::REVIEW_FORWARD,
};

// The string used for the action in binding files and input events.
std::string_view action_value(Action action);
// The member whose value is the text, if any.
std::optional<Action> action_from_value(std::string_view value);

// The actions that are live during play.
inline constexpr std::array<std::string_view, 19> GAMEPLAY_ACTIONS = {
    "foot_left",     "foot_right",     "turn_left",         "turn_right", "hand_left",   "hand_right",
    "shake",         "phone_upright",  "phone_sideways",    "unplug_headphones", "skip", "pause",
    "volume_up",     "volume_down",    "stop_speech",       "repeat_line", "replay_narration", "review_back",
    "review_forward",
};

// An action given either as a member or as its string value. Only for parameters:
// it refers to the caller's text.
class ActionRef {
 public:
  ActionRef(Action action) : value_(action_value(action)) {}  // NOLINT: implicit on purpose
  ActionRef(std::string_view value) : value_(value) {}        // NOLINT
  ActionRef(const char* value) : value_(value) {}             // NOLINT
  ActionRef(const std::string& value) : value_(value) {}      // NOLINT

  std::string_view value() const { return value_; }

 private:
  std::string_view value_;
};

}  // namespace vh2
