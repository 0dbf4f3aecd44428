/*
 * Keeps the cursor of a spoken menu and turns moves, letters and choices into text to say or an
 * action to carry out. The cursor is brought into range when it is read, so callers may set index
 * freely.
 */
#include "shell/menu.h"

#include <algorithm>
#include <cctype>

namespace vh2 {

namespace {

std::string without_trailing_stops(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

bool is_back_action(const std::string& action) { return action == "back" || action == "main" || action == "quit"; }

// No sound stays silent and a named sound is returned as it is; only AUTO looks at the action.
std::optional<std::string> MenuItem::ui_sound() const {
  if (!sound) return std::nullopt;
  if (*sound != AUTO) return sound;
  return is_back_action(action) ? BACK_SOUND : CLICK;
}

int Menu::wrapped() const {
  const int n = static_cast<int>(items.size());
  // In C++ the remainder keeps the sign, hence the second step: index -1 of 5 rows gives -1, then
  // 4. The list must not be empty, or this divides by zero; callers check first.
  return ((index % n) + n) % n;
}

MenuItem* Menu::current() { return items.empty() ? nullptr : &items[wrapped()]; }

std::string Menu::move(int delta) {
  if (items.empty()) return "";
  index += delta;
  index = wrapped();
  return items[index].label;
}

std::string Menu::speak_current() const {
  if (items.empty()) return title + ". Empty.";
  return items[wrapped()].label;
}

std::string Menu::announce() const {
  // Stops are cut from each part because the joints add their own: "About" and "Main Menu." give
  // "About. Main Menu."
  std::string out = without_trailing_stops(title);
  if (!intro.empty()) out += ". " + without_trailing_stops(intro);
  out += ". " + without_trailing_stops(speak_current());
  return out + ".";
}

bool Menu::jump_to(char letter) {
  const int n = static_cast<int>(items.size());
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const int from = n ? wrapped() : 0;
  // Starts one past the cursor and ends on it: from row 2 of 5 the order is 3, 4, 0, 1, 2.
  for (int step = 1; step <= n; ++step) {
    const int at = (from + step) % n;
    const auto& label = items[at].label;
    // Labels such as "  Back" or "(locked)" start at their first letter or digit.
    auto first = std::find_if(label.begin(), label.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (first != label.end() && lower(*first) == lower(letter)) {
      index = at;
      return true;
    }
  }
  return false;
}

std::optional<Choice> Menu::choose() {
  MenuItem* row = current();
  if (!row) return std::nullopt;
  // Tested before the toggle, so a disabled row never changes its setting.
  if (!row->enabled) return Choice{"blocked", std::nullopt, row};
  if (row->adjust && row->action == "toggle") {
    row->label = row->adjust(1);
    return Choice{"toggled", std::nullopt, row};
  }
  return Choice{row->action, row->value, row};
}

std::optional<std::string> Menu::adjust_current(double delta) {
  MenuItem* row = current();
  if (!row || !row->adjust) return std::nullopt;
  row->label = row->adjust(delta);
  return row->label;
}

}  // namespace vh2
