#pragma once
// The settings screens: the settings menu and its loop, the key and controller
// button lists, and the two rebinding flows.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "shell/menu.h"
#include "shell/menu_host.h"

namespace vh2 {

class AudioEngine;
class KeyMap;
class PadMap;
class Settings;
class VoiceControl;

// The rebindable actions with their spoken names, in menu order (the
// controller's list is the same).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 25> REBINDABLE = {{
    {"foot_left", "Left foot"},
    {"foot_right", "Right foot"},
    {"hand_left", "Left hand"},
    {"hand_right", "Right hand"},
    {"turn_left", "Turn left"},
    {"turn_right", "Turn right"},
    {"phone_upright", "Hold the phone upright"},
    {"phone_sideways", "Hold the phone on its side"},
    {"shake", "Shake the phone"},
    {"unplug_headphones", "Unplug the headphones"},
    {"skip", "Skip"},
    {"pause", "Pause"},
    {"confirm", "Select"},
    {"cancel", "Back"},
    {"menu_up", "Menu up"},
    {"menu_down", "Menu down"},
    {"menu_left", "Menu left"},
    {"menu_right", "Menu right"},
    {"volume_up", "Volume up"},
    {"volume_down", "Volume down"},
    {"stop_speech", "Stop speech"},
    {"repeat_line", "Hear the last line again"},
    {"replay_narration", "Hear the last voice again"},
    {"review_back", "Earlier lines"},
    {"review_forward", "Later lines"},
}};
inline constexpr const auto& PAD_REBINDABLE = REBINDABLE;

// The spoken name of a rebindable action; the action's own name otherwise.
std::string rebindable_label(std::string_view action);

// The action's keys as a player knows them, joined by " or "; "unbound" when none.
std::string spoken_keys(const KeyMap& keymap, std::string_view action);

// The turning speed one step up (delta +1) or down (-1): steps of 15 counted
// from the default, so that every way up or down passes through it.
double next_turn_rate(double rate, double delta);

// A decibel level as spoken: whole, its sign always shown ("+3", "-2", "+0").
std::string signed_db(double db);

// Gives the engine the group volumes the settings hold (at start).
void apply_group_volumes(const Settings& settings, AudioEngine& engine);

inline constexpr const char* RESTORE_SETTINGS_LABEL = "Restore all settings to their defaults";

// Without an engine the volume row says it is unavailable; the group volume
// rows are then only stored. Without a system voice one row says the screen
// reader's own settings apply.
Menu settings_menu(Settings& settings, AudioEngine* engine, VoiceControl* voice = nullptr);

// "Restore all settings to their defaults": every setting, the sound volume
// among them, back to its default, heard at once; keys and buttons keep theirs.
void restore_settings(MenuHost& host);
Menu keys_menu(const KeyMap& keymap);
Menu pad_menu(const PadMap& padmap);

// The settings menu, the Keys and Controller buttons menus from it, and back;
// returns "back" or "quit".
std::string settings_loop(MenuHost& host);

// Captures one key (or button) for the action and binds it, saying what happened.
void rebind(MenuHost& host, const std::string& action, const std::string& label);
void rebind_button(MenuHost& host, const std::string& action, const std::string& label);

}  // namespace vh2
