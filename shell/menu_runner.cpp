#include "shell/menu_runner.h"

#include <cctype>
#include <string_view>

#include "input/input_source.h"
#include "input/key_map.h"
#include "shell/settings_menu.h"

namespace vh2 {

namespace {

void play_sound(MenuHost& host, const MenuItem& item) {
  if (auto sound = item.ui_sound()) host.ui(*sound);
}

// A held arrow key repeats its move after REPEAT_DELAY, then every REPEAT_INTERVAL.
constexpr double REPEAT_DELAY = 0.5;
constexpr double REPEAT_INTERVAL = 0.1;

// Moves the cursor and says the new row; a move past either end says so first.
void move_and_say(MenuHost& host, Menu& menu, int delta) {
  const int rows = static_cast<int>(menu.items.size());
  const int before = rows ? ((menu.index % rows) + rows) % rows : 0;
  const auto label = menu.move(delta);
  const bool wrapped = rows > 1 && (delta > 0 ? menu.index < before : menu.index > before);
  if (!wrapped) {
    host.say(label);
  } else {
    host.say((delta > 0 ? "Top. " : "Bottom. ") + label);
  }
}

// A letter or digit key that drives no menu action moves to the next row
// starting with it, as desktop menus do; a key with no such row says so, so
// that the press is never met with silence.
void jump_by_letters(MenuHost& host, Menu& menu) {
  static constexpr std::string_view MENU_ACTIONS[] = {"menu_up", "menu_down", "menu_left", "menu_right",
                                                      "confirm", "cancel",    "skip"};
  InputSource& input = host.input();
  for (const auto& key : input.typed()) {
    bool drives_menu = false;
    for (const auto& action : input.keymap().actions_for(key)) {
      for (auto m : MENU_ACTIONS) drives_menu = drives_menu || action == m;
    }
    if (drives_menu || menu.items.empty()) continue;
    const char letter = key[0];
    if (menu.jump_to(letter)) {
      host.say(menu.speak_current());
    } else {
      host.say("Nothing starts with " + std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) + ".");
    }
  }
}

void adjust_and_say(MenuHost& host, Menu& menu, int delta) {
  auto label = menu.adjust_current(delta);
  if (label && !label->empty()) host.say(*label);
}

// Keeps the cursor where it was while the rows take the new bindings.
void refresh_rows(Menu& menu, Menu fresh) { menu.items = std::move(fresh.items); }

// Acts on confirm; an answer ends the menu.
std::optional<MenuResult> on_choose(MenuHost& host, Menu& menu) {
  auto choice = menu.choose();
  if (!choice) return std::nullopt;
  const auto& action = choice->action;
  InputSource& input = host.input();
  if (action == "blocked") {
    host.say("That level is locked.");
  } else if (action == "toggled" || action == "info") {
    host.say(choice->row->label);
  } else if (action == "explain") {
    host.say(choice->value && !choice->value->empty() ? *choice->value : choice->row->label);
  } else if (action == "adjust") {
    // A setting row changes with left and right only: say its value and how.
    const KeyMap& keys = input.keymap();
    std::string said = choice->row->label;
    if (choice->row->adjust) {
      said += ". Change it with " + spoken_keys(keys, "menu_left") + " and " + spoken_keys(keys, "menu_right") + ".";
    }
    host.say(said);
  } else if (action == "rebind") {
    const auto target = choice->value.value_or("");
    rebind(host, target, rebindable_label(target));
    refresh_rows(menu, keys_menu(input.keymap()));
    host.say(menu.speak_current());
  } else if (action == "reset_keys") {
    input.keymap().reset();
    try {
      input.keymap().save();
    } catch (const std::exception&) {
      // The defaults stay in force for this run.
    }
    host.rebuild_hints();
    refresh_rows(menu, keys_menu(input.keymap()));
    host.say("Every key is back to its default.");
  } else if (action == "reset_settings") {
    restore_settings(host);
    refresh_rows(menu, settings_menu(host.settings(), host.engine(), host.voice()));
    host.say("Every setting is back to its default.");
  } else if (action == "rebind_button") {
    const auto target = choice->value.value_or("");
    rebind_button(host, target, rebindable_label(target));
    refresh_rows(menu, pad_menu(input.padmap()));
    host.say(menu.speak_current());
  } else if (action == "reset_buttons") {
    input.padmap().reset();
    try {
      input.padmap().save();
    } catch (const std::exception&) {
    }
    host.rebuild_hints();
    refresh_rows(menu, pad_menu(input.padmap()));
    host.say("Every controller button is back to its default.");
  } else {
    play_sound(host, *choice->row);
    return MenuResult{choice->action, choice->value};
  }
  return std::nullopt;
}

}  // namespace

MenuResult run_menu(MenuHost& host, Menu& menu, const MenuPoll& poll) {
  host.show("  [" + menu.title + "]");
  host.say(menu.announce());
  // The move a held key repeats, and when it next does.
  std::string held;
  double next_repeat = 0;
  while (true) {
    if (host.input().quit_requested()) return {"quit", std::nullopt};
    if (poll) {
      if (auto answer = poll()) return *answer;
    }
    bool chose = false;  // one Enter reports both confirm and skip
    for (const auto& event : host.pump()) {
      const auto& a = event.action;
      const bool moves = a == "menu_up" || a == "menu_down" || a == "menu_left" || a == "menu_right";
      if (event.phase != PHASE_DOWN) {
        if (a == held) held.clear();
        continue;
      }
      if (moves) {
        held = a;
        next_repeat = monotonic_seconds() + REPEAT_DELAY;
      }
      if (a == "menu_up" || a == "menu_down") {
        move_and_say(host, menu, a == "menu_up" ? -1 : 1);
      } else if (a == "menu_left" || a == "menu_right") {
        adjust_and_say(host, menu, a == "menu_left" ? -1 : 1);
      } else if (a == "confirm" || a == "skip") {
        if (chose) continue;
        chose = true;
        held.clear();
        if (auto answer = on_choose(host, menu)) return *answer;
      } else if (a == "stop_speech") {
        host.stop_speech();
      } else if (a == "cancel") {
        if (!menu.cancellable) {
          host.say(menu.cancel_note.empty() ? menu.announce() : menu.cancel_note);
          continue;
        }
        play_sound(host, menu.cancel);
        return {menu.cancel.action, menu.cancel.value};
      }
    }
    if (!chose) jump_by_letters(host, menu);
    // Key repeat of our own: SDL's follows the system's setting or none at
    // all, and the input source drops it so that play counts each press once.
    if (!held.empty() && !host.input().is_held(held)) held.clear();
    if (!held.empty() && monotonic_seconds() >= next_repeat) {
      next_repeat = monotonic_seconds() + REPEAT_INTERVAL;
      if (held == "menu_up" || held == "menu_down") {
        move_and_say(host, menu, held == "menu_up" ? -1 : 1);
      } else if (const MenuItem* row = menu.current(); row && row->action == "adjust") {
        // Only a slider runs on; a switch held down would flip back and forth.
        adjust_and_say(host, menu, held == "menu_left" ? -1 : 1);
      }
    }
  }
}

}  // namespace vh2
