// Rebinding that cannot leave the menus without a way to move, choose or leave:
// a key taken inside the same context is swapped, a swap that would strip menu
// navigation is refused, and sharing across menus and play stays allowed.
#include "input/rebinding.h"

#include <gtest/gtest.h>

#include "input/key_map.h"
#include "input/pad_map.h"

namespace vh2 {
namespace {

using Names = std::vector<std::string>;

// One rebinding request made on a fresh KeyMap, with the outcome and the bindings it must leave.
// Lists are compared whole, so an empty swaps list asserts that no other action was given new
// keys, and the order of keys within a Names counts.
struct Case {
  const char* what;
  const char* action;
  const char* key;
  bool refused;
  // The action that would have been left without a key; empty when the rebind is accepted.
  const char* blocker;
  std::vector<std::pair<std::string, Names>> swaps;  // action, what it got
  std::vector<std::pair<std::string, Names>> after;  // bindings checked afterwards
};

// Refused rows also check that the bindings stay as they were. In one, confirm asks for "UP",
// which must match the bound "up" despite its case. Menu up cannot take return or keypad enter in
// exchange, because skip holds both and also acts in menus.
TEST(Rebinding, SwapsWithinAContextAndNeverStripsMenuNavigation) {
  const Case cases[] = {
      {"menu down onto the up arrow swaps with menu up; the phone keeps it",
       "menu_down", "up", false, "", {{"menu_up", {"down"}}},
       {{"menu_down", {"up"}}, {"menu_up", {"down"}}, {"phone_upright", {"up"}}, {"phone_sideways", {"down"}}}},
      {"the left foot onto the right foot's key swaps the feet",
       "foot_left", "d", false, "", {{"foot_right", {"a"}}}, {{"foot_left", {"d"}}, {"foot_right", {"a"}}}},
      {"a menu action may share a key with play", "menu_down", "a", false, "", {},
       {{"menu_down", {"a"}}, {"foot_left", {"a"}}, {"phone_sideways", {"down"}}}},
      {"select and skip share Enter by design", "confirm", "return", false, "", {},
       {{"confirm", {"return"}}, {"skip", {"return", "keypad enter"}}}},
      {"select onto the up arrow would leave menu up nothing it can take", "confirm", "UP", true, "menu_up", {},
       {{"confirm", {"return", "keypad enter"}}, {"menu_up", {"up"}}}},
      {"skip onto the down arrow would strip menu down", "skip", "down", true, "menu_down", {},
       {{"skip", {"return", "keypad enter"}}, {"menu_down", {"down"}}, {"phone_sideways", {"down"}}}},
      {"back onto the up arrow swaps its two keys over", "cancel", "up", false, "", {{"menu_up", {"escape", "backspace"}}},
       {{"cancel", {"up"}}, {"menu_up", {"escape", "backspace"}}, {"pause", {"escape"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new map for each row keeps one row's swap from changing the defaults the next row expects.
    KeyMap keymap;
    const auto outcome = rebind_safely(keymap, c.action, c.key);
    EXPECT_EQ(outcome.refused, c.refused);
    EXPECT_EQ(outcome.blocker, c.blocker);
    std::vector<std::pair<std::string, Names>> swaps;
    for (const auto& s : outcome.swaps) swaps.emplace_back(s.action, s.got);
    EXPECT_EQ(swaps, c.swaps);
    for (const auto& [action, keys] : c.after) EXPECT_EQ(keymap.keys_for(action), keys) << action;
    // Holds for refused rows too. Having a key is not enough, since two moves could hold the same
    // one, so the check after this loop is the stricter one.
    for (auto nav : MENU_NAVIGATION) EXPECT_FALSE(keymap.keys_for(nav).empty()) << nav;
    EXPECT_TRUE(menu_navigation_works(keymap));
  }
}

// phone_upright shares no context with the menu actions, so it keeps dpup while menu_up and
// menu_down trade buttons.
TEST(Rebinding, ControllerButtonsFollowTheSameRule) {
  PadMap padmap;
  auto outcome = rebind_safely(padmap, "menu_down", "dpup");
  EXPECT_FALSE(outcome.refused);
  EXPECT_EQ(padmap.buttons_for("menu_down"), Names{"dpup"});
  EXPECT_EQ(padmap.buttons_for("menu_up"), Names{"dpdown"});
  EXPECT_EQ(padmap.buttons_for("phone_upright"), Names{"dpup"});
}

TEST(Rebinding, MenuNavigationNeedsAKeyOfItsOwnForEachMove) {
  KeyMap keymap;
  EXPECT_TRUE(menu_navigation_works(keymap));
  EXPECT_TRUE(menu_navigation_works(PadMap()));
  keymap.bind("menu_down", {"up"});  // what a plain bind once allowed
  EXPECT_FALSE(menu_navigation_works(keymap));
  // Restores the defaults, so the next failure comes from the empty cancel and not from the
  // doubled up key.
  keymap.reset();
  keymap.bind("cancel", {});
  EXPECT_FALSE(menu_navigation_works(keymap));
  keymap.reset();
  keymap.bind("cancel", {"escape", "u"});  // shared with play only
  EXPECT_TRUE(menu_navigation_works(keymap));
}

// confirm and skip are the special pair: both act in menus, yet they count as sharing no context,
// which lets them hold return together without a swap.
TEST(Rebinding, ContextsAreMenusAndPlay) {
  EXPECT_TRUE(share_a_context("menu_up", "menu_down"));
  EXPECT_TRUE(share_a_context("skip", "cancel")) << "skip chooses a row in menus";
  EXPECT_TRUE(share_a_context("skip", "foot_left"));
  EXPECT_FALSE(share_a_context("confirm", "skip"));
  EXPECT_FALSE(share_a_context("menu_up", "phone_upright"));
  EXPECT_FALSE(share_a_context("cancel", "pause"));
  EXPECT_TRUE(share_a_context("stop_speech", "menu_down")) << "stop speech is heard in menus too";
  EXPECT_TRUE(share_a_context("confirm", "stop_speech"));
  EXPECT_TRUE(share_a_context("stop_speech", "foot_left"));
  EXPECT_FALSE(share_a_context("repeat_line", "menu_down")) << "a letter in menus";
}

}  // namespace
}  // namespace vh2
