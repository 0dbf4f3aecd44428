/*
 * Builds the settings, key and button menus and carries out the changes made from them. An
 * adjustable row holds a function that changes the value, applies it and returns the new label, so
 * speech follows what was really stored. Those functions keep a reference to the Settings and
 * plain pointers to the audio engine and the voice, which must all outlive the menu. settings_loop
 * builds menus afresh on each pass, while the two rebinding flows prompt, capture, bind, save and
 * announce in that order. Master volume is read from the engine, the other values from the
 * settings.
 */
#include "shell/settings_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "accessibility/voice_control.h"
#include "audio/audio_engine.h"
#include "audio/master_volume.h"
#include "input/input_source.h"
#include "input/key_map.h"
#include "input/pad_map.h"
#include "input/rebinding.h"
#include "input/spoken_key_names.h"
#include "shell/menu_runner.h"
#include "shell/voice_rows.h"
#include "util/settings.h"

namespace vh2 {

namespace {

// A level that moved less than this did not move: the volume is at its limit.
constexpr double VOLUME_STILL_DB = 0.01;
// One press asks for this much times delta, for the master volume and the groups alike.
constexpr double VOLUME_STEP_DB = 2.0;
constexpr double TURN_STEP = 15.0;

MenuItem row(std::string label, std::string action, std::optional<std::string> value = std::nullopt) {
  MenuItem item;
  item.label = std::move(label);
  item.action = std::move(action);
  item.value = std::move(value);
  return item;
}

std::string volume_label(const AudioEngine& engine) {
  return "Sound volume, " + signed_db(engine.master_volume_db()) + " decibels";
}

// The number is rounded for speech, but the limits are tested on the exact rate. Unlike the volume
// rows, this label names the limit as soon as it is reached.
std::string turn_label(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", rate);
  std::string label = "Turning speed, " + std::string(text) + " degrees per second";
  if (rate <= Settings::MIN_TURN_RATE) label += ", slowest";
  if (rate >= Settings::MAX_TURN_RATE) label += ", fastest";
  return label;
}

std::string switch_label(const std::string& name, bool on) { return name + ", " + (on ? "on" : "off"); }

MenuItem switch_row(Settings& settings, const std::string& name, std::string_view key) {
  auto item = row(switch_label(name, settings.get(key).get<bool>()), "toggle");
  // The direction is ignored, so left and right both flip the switch. The key is captured as a
  // view, so it must point to text that outlives the menu; the callers here pass literals.
  item.adjust = [&settings, name, key](double) { return switch_label(name, settings.toggle(key)); };
  return item;
}

std::string bound_row(std::string_view label, const std::string& names) {
  return std::string(label) + ": " + names;
}

// The last joint stands only before the final name: with " and ", three names read "A, B and C",
// two read "A and B", and one stands alone.
std::string joined(const std::vector<std::string>& names, const std::string& last_joint) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += i + 1 == names.size() ? last_joint : ", ";
    out += names[i];
  }
  return out;
}

// What a rebinding did to the actions it took the new key or button from.
std::string swaps_said(const Rebinding& outcome, std::string (*spoken)(std::string_view)) {
  // Each sentence starts with a blank so that the result can be appended directly to the main
  // announcement; without swaps it stays empty.
  std::string said;
  for (const auto& swap : outcome.swaps) {
    const auto other = rebindable_label(swap.action);
    // The action lost its key and got nothing in exchange, so the player is told that it no longer
    // has one.
    if (swap.got.empty()) {
      said += " " + other + " is now unbound.";
      continue;
    }
    std::vector<std::string> names;
    for (const auto& n : swap.got) names.push_back(spoken(n));
    // The verb follows the number of names: "J is now Turn left." but "J and K are now Turn
    // left.".
    said += " " + joined(names, " and ") + (names.size() == 1 ? " is now " : " are now ") + other + ".";
  }
  return said;
}

// Gives button_label the exact function type that swaps_said takes a pointer to.
std::string spoken_button(std::string_view name) { return button_label(name); }

// Serves both keys and buttons. A failed save is not announced and does not interrupt the
// rebinding, whose change is already made in the table.
void save_quietly(const BindingTable& table) {
  try {
    table.save();
  } catch (const std::exception&) {
    // The new binding stays in force for this run.
  }
}

}  // namespace

// Falls back to the action's own name, so a message about an action outside the list still names
// something.
std::string rebindable_label(std::string_view action) {
  for (const auto& [name, label] : REBINDABLE) {
    if (name == action) return std::string(label);
  }
  return std::string(action);
}

std::string spoken_keys(const KeyMap& keymap, std::string_view action) {
  std::vector<std::string> names;
  for (const auto& key : keymap.keys_for(action)) names.push_back(spoken_key_name(key));
  if (names.empty()) return "unbound";
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? " or " : "") + names[i];
  return out;
}

double next_turn_rate(double rate, double delta) {
  // The steps are counted from the default, so that it can always be reached
  // again: from 400 down the next step is 390, not 385.
  const double from_default = (rate - Settings::DEFAULT_TURN_RATE) / TURN_STEP;
  // Only the sign of delta counts, and zero goes down. At 2.4 steps from the default, up gives 3
  // and down gives 2; at exactly 2 they give 3 and 1. The small tolerance keeps a rate on a step
  // from being taken as just short of it: 2.9999999999 counts as 3, so up leads to 4 instead of
  // standing still.
  const double steps = delta > 0 ? std::floor(from_default + 1e-9) + 1 : std::ceil(from_default - 1e-9) - 1;
  const double next = Settings::DEFAULT_TURN_RATE + steps * TURN_STEP;
  // A limit need not lie on a step, so the last move may be shorter than the others.
  return std::clamp(next, Settings::MIN_TURN_RATE, Settings::MAX_TURN_RATE);
}

std::string signed_db(double db) {
  // Rounding first sends halves away from zero, so 2.5 is spoken as "+3" and -2.5 as "-3". A level
  // of -0.4 rounds to negative zero, which the next line turns into "+0".
  double whole = std::round(db);
  if (whole == 0) whole = 0;  // no "-0"
  char text[32];
  std::snprintf(text, sizeof text, "%+.0f", whole);
  return text;
}

namespace {

// The order must match Settings::GROUP_VOLUMES and ALL_VOLUME_GROUPS, because one index is used
// for all three; a group added to one needs its place in the others.
constexpr std::array<std::string_view, 4> GROUP_NAMES = {"Voices", "Music", "Ambience and beacons", "Effects"};

std::string group_label(std::size_t at, double db) {
  return std::string(GROUP_NAMES[at]) + " volume, " + signed_db(db) + " decibels";
}

// One group's volume: stored at once and, with an engine, heard at once.
MenuItem group_row(Settings& settings, AudioEngine* engine, std::size_t at) {
  const auto key = Settings::GROUP_VOLUMES[at];
  auto item = row(group_label(at, settings.get(key).get<double>()), "adjust");
  item.adjust = [&settings, engine, key, at](double delta) {
    const double before = settings.get(key).get<double>();
    // Works on from the value that set returns, not from the sum asked for. From -4 with delta 1
    // it asks for -2, and if the settings hold the level back, the engine and the label both get
    // the held value.
    const double now = settings.set(key, before + VOLUME_STEP_DB * delta).get<double>();
    if (engine) engine->set_group_volume_db(ALL_VOLUME_GROUPS[at], now);
    auto label = group_label(at, now);
    // The limit is named on the press that fails to move the level, not on the one that arrives
    // there.
    if (std::abs(now - before) < VOLUME_STILL_DB) label += delta > 0 ? ", maximum" : ", minimum";
    return label;
  };
  return item;
}

}  // namespace

// Pushes the stored levels into the engine without changing the settings, so it can be called
// again whenever they were changed in bulk, as restore_settings does.
void apply_group_volumes(const Settings& settings, AudioEngine& engine) {
  for (std::size_t at = 0; at < Settings::GROUP_VOLUMES.size(); ++at) {
    engine.set_group_volume_db(ALL_VOLUME_GROUPS[at], settings.get(Settings::GROUP_VOLUMES[at]).get<double>());
  }
}

Menu settings_menu(Settings& settings, AudioEngine* engine, VoiceControl* voice) {
  Menu menu;
  menu.title = "Settings";
  if (engine) {
    auto volume = row(volume_label(*engine), "adjust");
    volume.adjust = [engine](double delta) {
      const double before = engine->master_volume_db();
      engine->adjust_master_volume(VOLUME_STEP_DB * delta);
      // The level is read back from the engine after the change, so the label and the limit test
      // use what the engine really took.
      auto label = volume_label(*engine);
      if (std::abs(engine->master_volume_db() - before) < VOLUME_STILL_DB) label += delta > 0 ? ", maximum" : ", minimum";
      return label;
    };
    menu.items.push_back(std::move(volume));
  } else {
    // This row gets no adjust function, since there is no engine whose volume it could change.
    menu.items.push_back(row("Sound volume, unavailable", "adjust"));
  }
  auto turning = row(turn_label(settings.turn_rate()), "adjust");
  turning.adjust = [&settings](double delta) {
    return turn_label(settings.set(Settings::TURN_RATE, next_turn_rate(settings.turn_rate(), delta)).get<double>());
  };
  menu.items.push_back(std::move(turning));
  menu.items.push_back(switch_row(settings, "Blind intro", "blindIntro"));
  menu.items.push_back(switch_row(settings, "Skip ping", "skipPing"));
  menu.items.push_back(switch_row(settings, "Skip explanation", "skipExplanation"));
  menu.items.push_back(switch_row(settings, "PC instructions", "pcInstructions"));
  menu.items.push_back(switch_row(settings, "Shake sound", "shakeWhoosh"));
  menu.items.push_back(switch_row(settings, "Check for updates at start", "checkUpdates"));
  menu.items.push_back(switch_row(settings, "Captions", "captions"));
  // These rows appear even without an engine; group_row then skips the sound and just stores the
  // level.
  for (std::size_t at = 0; at < Settings::GROUP_VOLUMES.size(); ++at) {
    menu.items.push_back(group_row(settings, engine, at));
  }
  add_voice_rows(menu, settings, voice);
  menu.items.push_back(row(RESTORE_SETTINGS_LABEL, "reset_settings"));
  menu.items.push_back(row("Keys", "keys"));
  menu.items.push_back(row("Controller buttons", "buttons"));
  menu.items.push_back(row("Back", "back"));
  return menu;
}

Menu keys_menu(const KeyMap& keymap) {
  Menu menu;
  menu.title = "Keys";
  for (const auto& [action, label] : REBINDABLE) {
    // The row's value is the action's internal name, which tells one "rebind" choice from another,
    // as the action word is the same for the whole list.
    menu.items.push_back(row(bound_row(label, spoken_keys(keymap, action)), "rebind", std::string(action)));
  }
  menu.items.push_back(row("Restore all keys to their defaults", "reset_keys"));
  menu.items.push_back(row("Back", "back"));
  return menu;
}

Menu pad_menu(const PadMap& padmap) {
  Menu menu;
  menu.title = "Controller buttons";
  for (const auto& [action, label] : PAD_REBINDABLE) {
    menu.items.push_back(row(bound_row(label, padmap.describe(action)), "rebind_button", std::string(action)));
  }
  menu.items.push_back(row("Restore all buttons to their defaults", "reset_buttons"));
  menu.items.push_back(row("Back", "back"));
  return menu;
}

void restore_settings(MenuHost& host) {
  Settings& settings = host.settings();
  // The defaults must be in place first: the group volumes and the voice choice below are both
  // read from these settings.
  settings.restore_defaults();
  if (AudioEngine* engine = host.engine()) {
    // The master volume is not among the values read back from the settings here, so its default
    // is given to the engine directly.
    engine->set_master_volume(DEFAULT_MASTER_VOLUME);
    apply_group_volumes(settings, *engine);
  }
  if (VoiceControl* voice = host.voice()) voice->set_voice(voice_choice(settings));
}

std::string settings_loop(MenuHost& host) {
  while (true) {
    // Built again on every pass, so that labels reflect changes made since the last one.
    auto menu = settings_menu(host.settings(), host.engine(), host.voice());
    auto result = run_menu(host, menu);
    if (result.action == "keys") {
      auto keys = keys_menu(host.input().keymap());
      // The result is not used: however the Keys menu ends, the loop goes back to the settings
      // menu.
      run_menu(host, keys);
    } else if (result.action == "buttons") {
      auto buttons = pad_menu(host.input().padmap());
      run_menu(host, buttons);
    } else {
      return result.action;
    }
  }
}

void rebind(MenuHost& host, const std::string& action, const std::string& label) {
  InputSource& input = host.input();
  // This is the input source's own table, not a copy, so a new binding is in force before it is
  // saved.
  KeyMap& keymap = input.keymap();
  host.say("Press the key you want for " + label + ". Press escape to leave it as it is.");
  auto key = input.capture_key();
  // No key means that the player backed out; nothing is bound, saved or rebuilt.
  if (!key) {
    host.notify(label + " is still " + spoken_keys(keymap, action) + ".");
    return;
  }
  const auto outcome = rebind_safely(keymap, action, *key);
  // A refusal protects the action named as the blocker, which would lose its only key. The message
  // names both the key and that action, so the player knows what to rebind first.
  if (outcome.refused) {
    host.notify(label + " is still " + spoken_keys(keymap, action) + ": " + spoken_key_name(*key) +
             " is the only key left for " + rebindable_label(outcome.blocker) + ".");
    return;
  }
  save_quietly(keymap);
  // The swaps follow in the same message, for example "Left foot is now J. Right foot is now
  // unbound.".
  host.notify(label + " is now " + spoken_key_name(*key) + "." + swaps_said(outcome, &spoken_key_name));
  host.rebuild_hints();
}

void rebind_button(MenuHost& host, const std::string& action, const std::string& label) {
  InputSource& input = host.input();
  // Tested before the prompt, so that the player is not asked to press a button that cannot
  // arrive.
  if (!input.pad().connected()) {
    host.notify("No controller is connected, so there is nothing to press.");
    return;
  }
  PadMap& padmap = input.padmap();
  host.say("Press the controller button you want for " + label + ". Press escape on the keyboard to leave it as it is.");
  auto button = input.capture_button();
  if (!button) {
    host.notify(label + " is still " + padmap.describe(action) + ".");
    return;
  }
  const auto outcome = rebind_safely(padmap, action, *button);
  if (outcome.refused) {
    host.notify(label + " is still " + padmap.describe(action) + ": " + button_label(*button) +
             " is the only button left for " + rebindable_label(outcome.blocker) + ".");
    return;
  }
  save_quietly(padmap);
  host.notify(label + " is now " + button_label(*button) + "." + swaps_said(outcome, &spoken_button));
  // Reached only after a successful change; the early returns leave the hints as they were.
  host.rebuild_hints();
}

}  // namespace vh2
