/*
 * Checks the spoken hints and the about text that name the player's current keys and buttons. The
 * hint table maps a sound's name to a function that builds the text when called, so the fixture's
 * tests can change the bindings or the connected flag after the table is made and expect the next
 * call to show it. The plain tests cover the wording of single keys, joined lists, a table made
 * without a pad map, and the about text. Texts are compared word for word, so a change to a
 * default binding or a phrase has to be matched here.
 */
#include "hints/control_hints.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vh2 {
namespace {

// The last n bytes of the text. Without the min, a text shorter than n would wrap the unsigned
// subtraction and substr would throw instead of the comparison failing.
std::string ends_with_text(const std::string& text, size_t n) { return text.substr(text.size() - std::min(n, text.size())); }

// The order of members matters: the table is built from the keymap, the padmap and a lambda
// reading connected, so all three are declared, and thus initialised, before it.
struct Hints : ::testing::Test {
  KeyMap keymap;
  PadMap padmap;
  bool connected = false;
  HintTable table = pc_lines(keymap, &padmap, [this] { return connected; });

  std::string hint(const std::string& sound) {
    auto it = table.find(sound);
    EXPECT_NE(it, table.end()) << sound;
    // EXPECT_NE does not stop the function, so a missing sound must not be dereferenced here; it
    // yields an empty text.
    return it == table.end() ? "" : it->second();
  }
};

TEST(KeyName, SpokenAsAPlayerKnowsThem) {
  // One table for menus, rebinding and hints: a letter alone would be read as
  // a word ("a" as the article), a sign alone not read at all.
  const std::pair<std::string, std::string> cases[] = {
      {"return", "Enter"},        {"keypad enter", "Keypad Enter"}, {"left ctrl", "Left Control"},
      {"page up", "Page Up"},     {"Page Down", "Page Down"},       {"a", "A key"},
      {"D", "D key"},             {"7", "7 key"},                   {"=", "Equals"},
      {"-", "Minus"},             {".", "Period"},                  {"f5", "F5"},
      {"left", "Left arrow"},     {"RIGHT ALT", "Right Alt"},       {"keypad 4", "Keypad 4"},
      {"left gui", "Left Windows key"}, {"home", "Home"},           {"", ""},
  };
  // Case is ignored on the way in: "RIGHT ALT" and "Page Down" are found like their lower-case
  // forms.
  for (const auto& [stored, spoken] : cases) EXPECT_EQ(key_name(stored), spoken) << stored;
}

TEST(KeysAndButtons, JoinedWithOrAndUnboundNamed) {
  KeyMap keymap;
  PadMap padmap;
  EXPECT_EQ(keys(keymap, "shake"), "Left Control or Right Control");
  EXPECT_EQ(keys(keymap, "confirm"), "Enter or Keypad Enter");
  // Binding an empty list unbinds the action, and the sentence still gets a phrase to put in its
  // place.
  keymap.bind("foot_left", {});
  EXPECT_EQ(keys(keymap, "foot_left"), "an unbound key");
  padmap.bind("hand_left", {"leftshoulder", "x"});
  // The labels hold commas and an "or" of their own, so only the middle "or" joins two buttons.
  EXPECT_EQ(buttons(padmap, "hand_left"), "Left shoulder, L1 or X, or square");
  padmap.bind("hand_left", {});
  EXPECT_EQ(buttons(padmap, "hand_left"), "an unbound button");
}

TEST_F(Hints, SixtyNineSoundsLeadToEighteenTexts) {
  EXPECT_EQ(table.size(), 69u);
  // The set folds equal texts together, which shows that many sounds share a hint.
  std::set<std::string> texts;
  for (const auto& [sound, build] : table) texts.insert(build());
  EXPECT_EQ(texts.size(), 18u);
  EXPECT_EQ(table.count("intro_speech_prompt_no_walk_spa_uos"), 0u) << "names are compared with their case";
}

TEST_F(Hints, DefaultKeysWithoutAController) {
  EXPECT_EQ(hint("INTRO_SPEECH_prompt_no_walk_SPA_UOS"),
            "On this computer, your feet are A key and D key. Press them one after the other to walk forward.");
  EXPECT_EQ(hint("14_SPEECH__shake_extinguisher_UOS"),
            "On this computer, shake it by pressing Left Control or Right Control again and again.");
  for (const auto& [sound, build] : table) EXPECT_EQ(build().find("On the controller"), std::string::npos) << sound;
}

TEST_F(Hints, AConnectedControllerAddsItsButtonsWhenSpoken) {
  // Set after the table was built: the flag is asked for on each call, not once.
  connected = true;
  // 70 is the exact length of the expected ending, leading space included; a reworded ending needs
  // a new count.
  EXPECT_EQ(ends_with_text(hint("INTRO_SPEECH_training_6_SPA_UOS"), 70),
            " On the controller: Left shoulder, L1 and Right shoulder, R1 together.");
  connected = false;
  EXPECT_EQ(hint("INTRO_SPEECH_training_6_SPA_UOS"),
            "On this computer, clap by pressing both hands, Q key and E key, at the same time.");
}

TEST_F(Hints, TurningNamesTheTurnButtonsOnlyWhenBothAreBound) {
  connected = true;
  padmap.bind("turn_left", {"dpleft"});
  padmap.bind("turn_right", {"dpright"});
  EXPECT_EQ(hint("INTRO_SPEECH_training_1a_SPA_UOS"),
            "On this computer, turn with Left arrow and Right arrow; hold one down to keep turning. On the "
            "controller: push the left stick left or right, or hold D-pad left or D-pad right.");
  // With only one direction left on a button, the hint drops the buttons altogether and keeps the
  // stick.
  padmap.bind("turn_right", {});
  EXPECT_EQ(ends_with_text(hint("INTRO_SPEECH_training_1a_SPA_UOS"), 54),
            " On the controller: push the left stick left or right.");
}

TEST_F(Hints, ARebindingIsNamedByTheNextHint) {
  // Only the left foot moves; the right one keeps its default in the same sentence.
  keymap.bind("foot_left", {"page up"});
  EXPECT_EQ(hint("INTRO_SPEECH_prompt_no_walk_SPA_UOS"),
            "On this computer, your feet are Page Up and D key. Press them one after the other to walk forward.");
}

TEST(PcLines, WithoutAPadMapNoHintHasAControllerPart) {
  KeyMap keymap;
  // The lambda reports a controller, so the null pad map alone is what keeps the controller part
  // out.
  auto table = pc_lines(keymap, nullptr, [] { return true; });
  EXPECT_EQ(table.at("10_SPEECH_hint")(), "On this computer, your right hand is E key: it throws the glass.");
}

TEST(PcAbout, NamesTheDefaultKeys) {
  KeyMap keymap;
  EXPECT_EQ(pc_about(keymap),
            "On this computer: walk by pressing your feet, A key and D key, one after the other. Use your hands with Q key and E key; "
            "both together clap, and both feet together jump. Turn with Left arrow and Right arrow. There are no "
            "Gyro, Swipe or Tilt modes: the keys do the turning. R key says the last line again and F key plays the last "
            "voice again; Z key and X key step back and forward through what was said, and Left Shift or Right Shift "
            "stops speech. In a menu, a letter moves to the next row that starts with it. "
            "Every key can be changed in Settings, where Captions shows the words of the voices on a braille display.");
}

}  // namespace
}  // namespace vh2
