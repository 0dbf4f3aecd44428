/*
 * Turns actions into the strings that binding files and input events carry, and back again. The
 * reverse lookup searches ALL_ACTIONS through the forward switch, so each string is written once
 * here and both directions agree.
 */
#include "input/action.h"

namespace vh2 {

// The views point at string literals, so they stay valid for the whole run and ActionRef can keep
// one.
std::string_view action_value(Action action) {
  switch (action) {
    case Action::FOOT_LEFT: return "foot_left";
    case Action::FOOT_RIGHT: return "foot_right";
    case Action::TURN_LEFT: return "turn_left";
    case Action::TURN_RIGHT: return "turn_right";
    case Action::HAND_LEFT: return "hand_left";
    case Action::HAND_RIGHT: return "hand_right";
    case Action::SHAKE: return "shake";
    case Action::PHONE_UPRIGHT: return "phone_upright";
    case Action::PHONE_SIDEWAYS: return "phone_sideways";
    case Action::UNPLUG: return "unplug_headphones";
    case Action::PAUSE: return "pause";
    case Action::CONFIRM: return "confirm";
    case Action::CANCEL: return "cancel";
    case Action::MENU_UP: return "menu_up";
    case Action::MENU_DOWN: return "menu_down";
    case Action::MENU_LEFT: return "menu_left";
    case Action::MENU_RIGHT: return "menu_right";
    case Action::SKIP: return "skip";
    case Action::VOLUME_UP: return "volume_up";
    case Action::VOLUME_DOWN: return "volume_down";
    case Action::STOP_SPEECH: return "stop_speech";
    case Action::REPEAT_LINE: return "repeat_line";
    case Action::REPLAY_NARRATION: return "replay_narration";
    case Action::REVIEW_BACK: return "review_back";
    case Action::REVIEW_FORWARD: return "review_forward";
  }
  // Reached only by a value outside the enumeration, which gets an empty view.
  return {};
}

// The match is exact, case included: "pause" gives Action::PAUSE, "Pause" gives nothing. A new
// action must also stand in ALL_ACTIONS to be found here.
std::optional<Action> action_from_value(std::string_view value) {
  for (Action a : ALL_ACTIONS) {
    if (action_value(a) == value) return a;
  }
  return std::nullopt;
}

}  // namespace vh2
