#include "input/rebinding.h"

#include <algorithm>

#include "input/action.h"

namespace vh2 {

namespace {

// What a menu listens to; skip chooses a row as select does.
constexpr std::array<std::string_view, 7> MENU_ACTIONS = {"confirm",   "skip",      "cancel",    "menu_up",
                                                          "menu_down", "menu_left", "menu_right"};

template <class List>
bool holds(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool holds_name(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return lower_ascii(n) == name; });
}

template <class Bindings>
auto* list_of(Bindings& bindings, std::string_view action) {
  decltype(&bindings.front().second) found = nullptr;
  for (auto& [a, names] : bindings) {
    if (a == action) found = &names;
  }
  return found;
}

// Whether another action than the two named holds the name in a context the receiver listens in.
bool taken_near(const BindingTable::Bindings& bindings, const std::string& name, std::string_view receiver,
                std::string_view giver) {
  for (const auto& [a, names] : bindings) {
    if (a == receiver || a == giver) continue;
    if (share_a_context(a, receiver) && holds_name(names, name)) return true;
  }
  return false;
}

}  // namespace

bool share_a_context(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const bool select_pair = (a == "confirm" && b == "skip") || (a == "skip" && b == "confirm");
  if (!select_pair && holds(MENU_ACTIONS, a) && holds(MENU_ACTIONS, b)) return true;
  // Stop speech is heard in menus as well as in play: a key that also moved
  // the cursor would silence the row it had just moved to.
  if ((a == "stop_speech" && holds(MENU_ACTIONS, b)) || (b == "stop_speech" && holds(MENU_ACTIONS, a))) return true;
  return holds(GAMEPLAY_ACTIONS, a) && holds(GAMEPLAY_ACTIONS, b);
}

bool menu_navigation_works(const BindingTable& table) {
  const auto& bindings = table.bindings();
  for (auto nav : MENU_NAVIGATION) {
    const auto* names = list_of(bindings, nav);
    if (!names) return false;
    const bool has_own = std::any_of(names->begin(), names->end(), [&](const std::string& n) {
      return !taken_near(bindings, lower_ascii(n), nav, nav);
    });
    if (!has_own) return false;
  }
  return true;
}

Rebinding rebind_safely(BindingTable& table, std::string_view action, const std::string& raw_name) {
  const std::string name = lower_ascii(raw_name);
  BindingTable::Bindings next = table.bindings();
  std::vector<std::string> given_up;
  if (auto* own = list_of(next, action)) {
    for (const auto& n : *own) {
      if (lower_ascii(n) != name) given_up.push_back(lower_ascii(n));
    }
  }

  Rebinding outcome;
  bool exchanged = false;
  for (auto& [other, names] : next) {
    if (other == action || !share_a_context(action, other) || !holds_name(names, name)) continue;
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return lower_ascii(n) == name; }),
                names.end());
    Rebinding::Swap swap{other, {}};
    // The first action it is taken from gets the keys given up, as far as no
    // third action it listens beside holds them already.
    if (!exchanged) {
      exchanged = true;
      for (const auto& n : given_up) {
        if (holds_name(names, n) || taken_near(next, n, other, action)) continue;
        names.push_back(n);
        swap.got.push_back(n);
      }
    }
    outcome.swaps.push_back(std::move(swap));
  }
  if (auto* own = list_of(next, action)) *own = {name};

  for (auto nav : MENU_NAVIGATION) {
    if (nav == action) continue;
    const auto* names = list_of(next, nav);
    if (names && names->empty()) {
      return Rebinding{true, std::string(nav), {}};
    }
  }
  table.bind(action, {name});
  for (const auto& swap : outcome.swaps) table.bind(swap.action, *list_of(next, swap.action));
  return outcome;
}

}  // namespace vh2
