#pragma once
// Giving an action a new key (or button) without locking the player out. Menus
// and play never listen at the same time, so a key may drive one action of
// each; within one of them a key drives one action, or it would move the
// cursor and choose at once. A key taken by another action of the same kind is
// swapped: that action gets the keys the rebound one gives up. A rebinding that
// would leave menu up, down, select or back without a key is refused.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/binding_table.h"

namespace vh2 {

// What the menus cannot be driven without.
inline constexpr std::array<std::string_view, 4> MENU_NAVIGATION = {"confirm", "cancel", "menu_up", "menu_down"};

// Whether one key may not drive both actions: both are heard by the menus, or
// both during play. Select and skip do the same in a menu and share a key by design.
bool share_a_context(std::string_view a, std::string_view b);

struct Rebinding {
  // Another action took the new key's place: what it gave up and what it got.
  struct Swap {
    std::string action;
    std::vector<std::string> got;  // empty when nothing was free to give it
  };

  // Nothing changed: `blocker` would have been left without a key.
  bool refused = false;
  std::string blocker;
  std::vector<Swap> swaps;
};

// Whether menu up, down, select and back each have a key that no other action
// heard beside it drives (a file edited by hand, or written before rebinding
// kept to this rule, may break it).
bool menu_navigation_works(const BindingTable& table);

// Binds the action to the one name, swapping with the actions it takes the
// name from, unless that would leave menu navigation without a key.
Rebinding rebind_safely(BindingTable& table, std::string_view action, const std::string& name);

}  // namespace vh2
