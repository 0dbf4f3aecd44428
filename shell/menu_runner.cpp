#include "shell/menu_runner.h"

#include "input/input_source.h"
#include "shell/settings_menu.h"

namespace vh2 {

namespace {

void play_sound(MenuHost& host, const MenuItem& item) {
  if (auto sound = item.ui_sound()) host.ui(*sound);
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
    // A setting row changes with left and right only.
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
  while (true) {
    if (host.input().quit_requested()) return {"quit", std::nullopt};
    if (poll) {
      if (auto answer = poll()) return *answer;
    }
    bool chose = false;  // one Enter reports both confirm and skip
    for (const auto& event : host.pump()) {
      if (event.phase != PHASE_DOWN) continue;
      const auto& a = event.action;
      if (a == "menu_up" || a == "menu_down") {
        host.say(menu.move(a == "menu_up" ? -1 : 1));
      } else if (a == "menu_left" || a == "menu_right") {
        auto label = menu.adjust_current(a == "menu_left" ? -1 : 1);
        if (label && !label->empty()) host.say(*label);
      } else if (a == "confirm" || a == "skip") {
        if (chose) continue;
        chose = true;
        if (auto answer = on_choose(host, menu)) return *answer;
      } else if (a == "cancel") {
        if (!menu.cancellable) continue;
        play_sound(host, menu.cancel);
        return {menu.cancel.action, menu.cancel.value};
      }
    }
  }
}

}  // namespace vh2
