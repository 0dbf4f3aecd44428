#include "shell/menu_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <nlohmann/json.hpp>

#include "accessibility/speechd_speech.h"
#include "audio/master_volume.h"
#include "shell/menus.h"
#include "shell/settings_menu.h"
#include "shell/voice_rows.h"
#include "tests/shell/menu_rig.h"
#include "tests/support/ssip_stand_in.h"

namespace vh2 {
namespace {

using test::Later;
using test::push_key;
using test::push_quit;
using Lines = std::vector<std::string>;

// Adds row helpers to the rig. The recorders used throughout (said, heard, sounds, shown, stops),
// the script, and the store, keymap and audio objects are inherited from MenuRig, so a change
// there reaches every test below.
class MenuRunner : public test::MenuRig {
 protected:
  // Builds a menu whose rows carry their own label as value, so a result such as {"pick", "Two"}
  // tells exactly which row was chosen.
  Menu rows(std::vector<std::string> labels) {
    Menu m;
    m.title = "Rows";
    for (auto& l : labels) m.items.push_back({l, "pick", l});
    return m;
  }
  // Counts whole-line matches, not substrings, and returns int so that it compares with plain
  // literals without a signedness warning.
  int count_said(const std::string& text) const { return static_cast<int>(std::count(said.begin(), said.end(), text)); }
  // Where the row with this label is (the rows grow as settings are added).
  static int row_index(const Menu& m, const std::string& label) {
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      if (m.items[i].label == label) return static_cast<int>(i);
    }
    // ADD_FAILURE marks the test failed but does not stop it, so a usable index still has to be
    // returned.
    ADD_FAILURE() << "no row " << label;
    return 0;
  }
};

// From One, Up wraps to the last row and Down wraps back to the first, each with its spoken edge
// word. The next Down is an ordinary move and is said bare.
TEST_F(MenuRunner, AnnouncesThenMovesWithWrapping) {
  auto m = rows({"One", "Two", "Three"});
  tap(SDLK_UP);
  tap(SDLK_DOWN);
  tap(SDLK_DOWN);
  tap(SDLK_RETURN);
  auto result = run_menu(*this, m);
  EXPECT_EQ(result, (MenuResult{"pick", "Two"}));
  EXPECT_EQ(shown, (Lines{"  [Rows]"}));
  // A move past either end says so before the row.
  EXPECT_EQ(said, (Lines{"Rows. One.", "Bottom. Three", "Top. One", "Two"}));
  EXPECT_EQ(sounds, (Lines{"click_button"}));
}

TEST_F(MenuRunner, ALetterJumpsToTheNextRowStartingWithIt) {
  // Each case: the keys pressed, then what was said after the announcement and
  // the row Enter chose. Letters bound to play (A, D, Q, E, U) are letters here.
  struct Case {
    std::vector<SDL_Keycode> keys;
    Lines said;
    std::string chosen;
  };
  // The search starts after the current row, wraps, and ignores case: from "resume game", R gives
  // "Restart level", then "resume game", then "Restart level" again. Leading spaces are skipped,
  // so M finds "  Main menu". A letter with no match is answered and leaves the cursor alone, so
  // Enter after A still picks the first row.
  const Case cases[] = {
      {{SDLK_r, SDLK_r, SDLK_r}, {"Restart level", "resume game", "Restart level"}, "Restart level"},
      {{SDLK_q}, {"quit"}, "quit"},
      {{SDLK_z, SDLK_m}, {"Nothing starts with Z.", "  Main menu"}, "  Main menu"},
      {{SDLK_3}, {"3 lives"}, "3 lives"},
      {{SDLK_a}, {"Nothing starts with A."}, "resume game"},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so lines from the previous case would otherwise be compared
    // with this one's.
    said.clear();
    // The result of this poll is dropped, so whatever it reads does not count as a key in the case
    // about to run.
    source->poll();
    auto m = rows({"resume game", "Restart level", "Settings", "  Main menu", "3 lives", "quit"});
    for (auto k : c.keys) script.push_back(k);
    script.push_back(SDLK_RETURN);
    auto result = run_menu(*this, m);
    EXPECT_EQ(result, (MenuResult{"pick", c.chosen}));
    // Must be an ASSERT: begin() + 1 on an empty vector is undefined.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(Lines(said.begin() + 1, said.end()), c.said);
  }
}

TEST_F(MenuRunner, ALetterBoundToAMenuActionKeepsThatAction) {
  // bind replaces the action's whole key list instead of adding to it, so S is now the only key
  // for menu_down.
  keymap.bind("menu_down", {"s"});
  auto m = rows({"One", "Second", "Settings"});
  script = {SDLK_s, SDLK_s, SDLK_RETURN};
  auto result = run_menu(*this, m);
  EXPECT_EQ(result, (MenuResult{"pick", "Settings"}));
  EXPECT_EQ(said, (Lines{"Rows. One.", "Second", "Settings"}));
}

// Each Shift key counts as one stop and moves nothing, so Enter still picks the row reached by the
// Down before them.
TEST_F(MenuRunner, ShiftStopsSpeechAndStaysOnTheRow) {
  auto m = rows({"One", "Two"});
  script = {SDLK_DOWN, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_RETURN};
  EXPECT_EQ(run_menu(*this, m), (MenuResult{"pick", "Two"}));
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(said, (Lines{"Rows. One.", "Two"})) << "stopping says nothing";
}

TEST_F(MenuRunner, GroupVolumeRowsAreStoredAndHeardAtOnce) {
  with_engine();
  // One step above the bottom of the range, so the first Left reaches -40 and the next two meet
  // the limit.
  store->set("musicVolumeDb", -38);
  auto m = settings_menu(*store, audio.get());
  // Up from the row below them: the four groups.
  m.index = row_index(m, "Effects volume, +0 decibels") + 1;
  script = {SDLK_UP,   SDLK_LEFT, SDLK_UP, SDLK_UP,    SDLK_LEFT,  SDLK_LEFT,
            SDLK_LEFT, SDLK_UP,   SDLK_RIGHT, SDLK_ESCAPE};
  run_menu(*this, m);
  // The word "minimum" or "maximum" comes only when a press cannot move the value. Left from -38
  // says plain "-40 decibels", and the second Left adds "minimum". Voices starts at its top of 0,
  // so its first Right already says "maximum".
  EXPECT_EQ(Lines(said.begin() + 1, said.end()),
            (Lines{"Effects volume, +0 decibels", "Effects volume, -2 decibels", "Ambience and beacons volume, +0 decibels",
                   "Music volume, -38 decibels", "Music volume, -40 decibels", "Music volume, -40 decibels, minimum",
                   "Music volume, -40 decibels, minimum", "Voices volume, +0 decibels",
                   "Voices volume, +0 decibels, maximum"}));
  EXPECT_EQ(audio->group_volume_db(VolumeGroup::Effects), -2);
  EXPECT_EQ(audio->group_volume_db(VolumeGroup::Music), -40);
  // A second Settings object on the same file shows what reached the disk, not what store holds in
  // memory.
  Settings reread(dir / "settings.json");
  EXPECT_EQ(reread.get("effectsVolumeDb"), -2.0);
  EXPECT_EQ(reread.get("musicVolumeDb"), -40.0);
}

// Enter is bound to more than one action, so a single press could be taken twice. A second flip
// would leave the switch off and make flips 2.
TEST_F(MenuRunner, OneEnterChoosesOnce) {
  Menu m = rows({"Blind intro"});
  m.items[0].action = "toggle";
  tap(SDLK_RETURN);  // confirm and skip in one poll
  tap(SDLK_ESCAPE);
  int flips = 0;
  // The direction is ignored because a switch has only two states. The counter's parity gives the
  // word: the first call makes flips 1, which is odd, so "on".
  m.items[0].adjust = [&](double) { return "Blind intro, " + std::string(++flips % 2 ? "on" : "off"); };
  auto result = run_menu(*this, m);
  EXPECT_EQ(flips, 1);
  EXPECT_EQ(result.action, "back");
  EXPECT_EQ(count_said("Blind intro, on"), 1);
  // Only the Escape is heard as a sound; flipping the row adds none.
  EXPECT_EQ(sounds, (Lines{"back_button"}));
}

TEST_F(MenuRunner, ALockedLevelStaysInTheMenu) {
  LevelEntry locked;
  locked.file_name = "vh2_1";
  locked.alt_name = "Cellar";
  // The spoken number is not simply position + 1: this lone entry at position 1 is "Level 1",
  // while in menu_test.cpp the entry at position 1 that follows one at position 0 is "Level 2".
  locked.position = 1;
  // The callback answers whether a level is unlocked; false for every name leaves this entry
  // locked, since it is not unlocked by default.
  auto m = level_menu({locked}, [](const std::string&) { return false; });
  tap(SDLK_RETURN);
  // Needed to end the run, because Enter on a locked row gives no result. Backspace leaves the
  // menu just as Escape does.
  tap(SDLK_BACKSPACE);
  auto result = run_menu(*this, m);
  EXPECT_EQ(result.action, "back");
  EXPECT_EQ(said, (Lines{"Select Level. Level 1: Cellar; locked.", "That level is locked."}));
  EXPECT_EQ(sounds, (Lines{"back_button"})) << "a locked row plays nothing";
}

// The main menu cannot be cancelled, so Escape is answered with a sentence and no sound. Up then
// wraps from the first row to Quit, and the one back_button belongs to choosing it.
TEST_F(MenuRunner, MainMenuStaysOnEscapeAndQuitPlaysTheBackSound) {
  auto m = main_menu(std::nullopt, {});
  tap(SDLK_ESCAPE);
  tap(SDLK_UP);
  tap(SDLK_RETURN);
  auto result = run_menu(*this, m);
  EXPECT_EQ(result, (MenuResult{"quit", std::nullopt}));
  EXPECT_EQ(sounds, (Lines{"back_button"}));
  EXPECT_EQ(said, (Lines{"Vesper Hollow II. Start the game.", "This is the main menu. To leave the game, choose Quit.",
                         "Bottom. Quit"}));
}

// Every key the player presses in a menu is answered in words.
TEST_F(MenuRunner, KeysThatOnceDidNothingAudibleAreAnswered) {
  struct Case {
    const char* what;
    // A factory instead of a finished Menu, so each case gets fresh rows with the cursor on the
    // first one.
    std::function<Menu()> menu;
    std::vector<SDL_Keycode> keys;
    std::string answer;
  };
  const Case cases[] = {
      {"Enter on the turning speed", [this] { return settings_menu(*store, nullptr); },
       {SDLK_DOWN, SDLK_RETURN},
       "Turning speed, 120 degrees per second. Change it with Left arrow and Right arrow."},
      {"Enter on a volume that cannot change", [this] { return settings_menu(*store, nullptr); },
       {SDLK_RETURN}, "Sound volume, unavailable"},
      {"Escape on the main menu", [] { return main_menu(std::nullopt, {}); }, {SDLK_ESCAPE},
       "This is the main menu. To leave the game, choose Quit."},
      {"Backspace on the main menu", [] { return main_menu(std::nullopt, {}); }, {SDLK_BACKSPACE},
       "This is the main menu. To leave the game, choose Quit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    frames = 0;
    auto m = c.menu();
    script.assign(c.keys.begin(), c.keys.end());
    // None of the keys in the table ends its menu, so a quit request has to do it. By then the
    // answer is the last thing said.
    Later quit([] { push_quit(); }, 0.4);
    EXPECT_EQ(run_menu(*this, m).action, "quit");
    EXPECT_EQ(last_said(), c.answer) << testing::PrintToString(said);
    // The quit request stays set: a fresh input source for the next case.
    source = std::make_unique<InputSource>(keymap, "Vesper Hollow II", padmap);
  }
}

// Thirty rows leave room for a runaway repeat to show as too many moves instead of being hidden by
// wrapping.
TEST_F(MenuRunner, AHeldArrowRepeatsAfterHalfASecond) {
  Menu m;
  m.title = "Long";
  for (int i = 1; i <= 30; ++i) m.items.push_back({"Row " + std::to_string(i), "pick"});
  push_key(SDLK_DOWN, true);
  Later release([] { push_key(SDLK_DOWN, false); }, 0.85);
  Later leave([] { tap(SDLK_RETURN); }, 1.2);
  const auto result = run_menu(*this, m);
  // One move at the press, none for half a second, then about ten a second
  // until the release: rows 2 to 5 or so, never the whole list.
  const int moves = static_cast<int>(said.size()) - 1;
  // Released at 0.85 s, a repeat that starts at 0.5 s and comes every 0.1 s adds three or four
  // moves to the first one. The bounds of 3 and 7 leave slack for frame timing.
  EXPECT_GE(moves, 3) << testing::PrintToString(said);
  EXPECT_LE(moves, 7) << testing::PrintToString(said);
  EXPECT_EQ(said[1], "Row 2");
  EXPECT_EQ(result.action, "pick");
  // run_menu moves the cursor in m itself, so m.index can be read afterwards. A move between the
  // release and the Enter 0.35 s later would still match here but would push the count up.
  EXPECT_EQ(said.back(), m.items[m.index].label) << "the release stops it where it was";
}

// Escape returns the menu's cancel item, not the row under the cursor: the cursor is on the second
// row, yet the action is "resume".
TEST_F(MenuRunner, EscapeInThePauseMenuResumesWithAClick) {
  auto m = pause_menu("");
  tap(SDLK_DOWN);
  tap(SDLK_ESCAPE);
  auto result = run_menu(*this, m);
  EXPECT_EQ(result.action, "resume");
  EXPECT_EQ(sounds, (Lines{"click_button"}));
  EXPECT_EQ(said.front(), "Pause. Continue game.");
}

// Two ways give the same "no" with different sounds: Escape uses the cancel item's click, and the
// row uses its own back sound. The sounds list is not cleared in between, so the second check
// holds both.
TEST_F(MenuRunner, UpdateOfferEscapeClicksWhileNotNowSoundsBack) {
  auto offer = update_offer_menu("Version 2 is out.");
  tap(SDLK_ESCAPE);
  EXPECT_EQ(run_menu(*this, offer).action, "no");
  EXPECT_EQ(sounds, (Lines{"click_button"}));
  auto again = update_offer_menu("Version 2 is out.");
  tap(SDLK_DOWN);
  tap(SDLK_RETURN);
  EXPECT_EQ(run_menu(*this, again).action, "no");
  EXPECT_EQ(sounds, (Lines{"click_button", "back_button"}));
}

// The request is already waiting when the menu opens and wins without any key. The result has no
// value, the same as choosing Quit.
TEST_F(MenuRunner, AQuitRequestEndsTheMenu) {
  auto m = main_menu(std::nullopt, {});
  push_quit();
  EXPECT_EQ(run_menu(*this, m), (MenuResult{"quit", std::nullopt}));
}

TEST_F(MenuRunner, APollAnswerEndsTheMenu) {
  auto m = main_menu(std::nullopt, {});
  int asked = 0;
  // The third argument is asked again and again while the menu runs. An empty answer lets the menu
  // go on, and the first real one becomes its result: calls 1 and 2 give nothing, call 3 ends it,
  // and asked stays at 3 because it is not called again.
  auto result = run_menu(*this, m, [&]() -> std::optional<MenuResult> {
    if (++asked < 3) return std::nullopt;
    return MenuResult{"update_found", "v2"};
  });
  EXPECT_EQ(result, (MenuResult{"update_found", "v2"}));
  EXPECT_EQ(asked, 3);
}

// Enter on an info row repeats its label, and on an explain row says its value. With an empty
// value the label is repeated instead, so the key is never met with silence. None of the three
// ends the menu.
TEST_F(MenuRunner, InfoAndExplainRowsSpeak) {
  Menu m;
  m.title = "Achievements";
  m.items = {{"Quiet, achieved.", "info"}, {"Act 1, not achieved, 40 percent", "explain", "Finish levels 1 to 5."},
             {"Empty help", "explain", ""}};
  script = {SDLK_RETURN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE};
  run_menu(*this, m);
  EXPECT_EQ(said, (Lines{"Achievements. Quiet, achieved.", "Quiet, achieved.", "Act 1, not achieved, 40 percent",
                         "Finish levels 1 to 5.", "Empty help", "Empty help"}));
}

TEST_F(MenuRunner, VolumeAtItsMaximumSaysSo) {
  with_engine();
  audio->set_master_volume(MAX_MASTER_VOLUME);
  auto m = settings_menu(*store, audio.get());
  EXPECT_EQ(m.items[0].label, "Sound volume, +18 decibels");
  tap(SDLK_RIGHT);
  tap(SDLK_LEFT);
  tap(SDLK_ESCAPE);
  run_menu(*this, m);
  EXPECT_EQ(said[1], "Sound volume, +18 decibels, maximum");
  EXPECT_EQ(said[2], "Sound volume, +16 decibels");
  // The step of 2 decibels is taken on the exact level, not on the rounded one in the label: 16.06
  // is spoken as +16.
  EXPECT_NEAR(audio->master_volume_db(), 16.06, 0.01);
}

// Unlike the volume rows, this one names its limit whenever the value sits there: in the fresh
// label, on arriving from 45, and when a press cannot move it.
TEST_F(MenuRunner, TurningSpeedStopsAtItsLimits) {
  store->set_turn_rate(30);
  auto m = settings_menu(*store, nullptr);
  EXPECT_EQ(m.items[0].label, "Sound volume, unavailable");
  EXPECT_EQ(m.items[1].label, "Turning speed, 30 degrees per second, slowest");
  tap(SDLK_DOWN);
  tap(SDLK_LEFT);
  tap(SDLK_RIGHT);
  tap(SDLK_LEFT);  // the volume row without an engine says nothing
  tap(SDLK_UP);
  // This press adds no line: the last entry expected in said is the one from the Up before it.
  tap(SDLK_LEFT);
  tap(SDLK_ESCAPE);
  run_menu(*this, m);
  EXPECT_EQ(said, (Lines{"Settings. Sound volume, unavailable.", "Turning speed, 30 degrees per second, slowest",
                         "Turning speed, 30 degrees per second, slowest", "Turning speed, 45 degrees per second",
                         "Turning speed, 30 degrees per second, slowest", "Sound volume, unavailable"}));
  // A full step from 395 would pass the top of the range, so the result is held at 400.
  store->set_turn_rate(395);
  EXPECT_EQ(settings_menu(*store, nullptr).items[1].adjust(1), "Turning speed, 400 degrees per second, fastest");
}

TEST_F(MenuRunner, AHeldRightArrowRunsASliderButFlipsASwitchOnce) {
  struct Case {
    int row;
    const char* what;
    int min_changes, max_changes;
  };
  // Both rows get the same 0.85 s press. The slider takes the first change plus repeats; at 15
  // degrees a step from 120, even seven changes reach only 225, so the upper limit cannot cut the
  // count short.
  const Case cases[] = {{1, "turning speed", 3, 7}, {2, "blind intro switch", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    frames = 0;
    auto m = settings_menu(*store, nullptr);
    // Placing the cursor directly instead of pressing Down keeps moves out of said, so every line
    // after the announcement is a change.
    m.index = c.row;
    push_key(SDLK_RIGHT, true);
    Later release([] { push_key(SDLK_RIGHT, false); }, 0.85);
    Later leave([] { tap(SDLK_ESCAPE); }, 1.0);
    run_menu(*this, m);
    const int changes = static_cast<int>(said.size()) - 1;
    EXPECT_GE(changes, c.min_changes) << testing::PrintToString(said);
    EXPECT_LE(changes, c.max_changes) << testing::PrintToString(said);
  }
}

TEST_F(MenuRunner, TurningSpeedAlwaysPassesThroughTheDefault) {
  // Walks the whole range both ways. The loops end only while each step makes progress, so a
  // next_turn_rate that stuck before a limit would hang the test.
  std::vector<double> down{400}, up{30};
  while (down.back() > 30) down.push_back(next_turn_rate(down.back(), -1));
  while (up.back() < 400) up.push_back(next_turn_rate(up.back(), +1));
  EXPECT_EQ(down[1], 390) << "the step below the fastest is on the default's grid";
  EXPECT_NE(std::find(down.begin(), down.end(), 120.0), down.end());
  EXPECT_NE(std::find(up.begin(), up.end(), 120.0), up.end());
  // Steps land on a grid of 15 degrees that contains 120. A value off the grid goes to the next
  // grid point in the direction pressed: 127 gives 120 or 135, not 112 or 142. The ends, 30 and
  // 400, hold; 400 is itself off the grid, which is why the step below it is 390.
  const std::tuple<double, double, double> cases[] = {
      {120, 1, 135}, {120, -1, 105}, {127, -1, 120}, {127, 1, 135}, {30, -1, 30}, {400, 1, 400}, {395, 1, 400}};
  for (const auto& [rate, delta, next] : cases) EXPECT_EQ(next_turn_rate(rate, delta), next) << rate << " " << delta;

  // The same rule through the menu: the rounded-down step is both spoken and stored.
  store->set_turn_rate(400);
  auto m = settings_menu(*store, nullptr);
  script = {SDLK_DOWN, SDLK_LEFT, SDLK_ESCAPE};
  run_menu(*this, m);
  EXPECT_EQ(said.back(), "Turning speed, 390 degrees per second");
  EXPECT_EQ(store->turn_rate(), 390);
}

TEST_F(MenuRunner, SwitchRowsStoreAtOnce) {
  auto m = settings_menu(*store, nullptr);
  // The test flips whatever state it finds, so it does not depend on the default.
  const bool before = store->pc_instructions();
  m.index = 5;
  // The row is addressed by number, so this guards against a row added above it.
  ASSERT_EQ(m.items[5].label, std::string("PC instructions, ") + (before ? "on" : "off"));
  tap(SDLK_RIGHT);
  tap(SDLK_ESCAPE);
  run_menu(*this, m);
  EXPECT_EQ(said[1], std::string("PC instructions, ") + (before ? "off" : "on"));
  Settings reread(dir / "settings.json");
  reread.load();
  EXPECT_EQ(reread.pc_instructions(), !before);
}

// D belongs to Right foot at first. Taking it for Left foot hands the old key A over in exchange,
// so neither action loses its key.
TEST_F(MenuRunner, RebindingToAKeyInUseSwapsAndSaysSo) {
  auto m = keys_menu(keymap);
  // Keys are named as a player knows them, not as they are stored.
  EXPECT_EQ(m.items[0].label, "Left foot: A key");
  EXPECT_EQ(m.items[8].label, "Shake the phone: Left Control or Right Control");
  EXPECT_EQ(m.items[18].label, "Volume up: Page Up or Equals");
  tap(SDLK_RETURN);
  // The order in time matters: D has to arrive while the prompt is waiting, and the Escape after
  // the binding is done. An Escape during the prompt would cancel it instead of leaving the menu.
  Later press([] { tap(SDLK_d); }, 0.2);
  Later leave([] { tap(SDLK_ESCAPE); }, 0.5);
  run_menu(*this, m);
  EXPECT_EQ(said[1], "Press the key you want for Left foot. Press escape to leave it as it is.");
  EXPECT_EQ(said[2], "Left foot is now D key. A key is now Right foot.");
  EXPECT_EQ(said[3], "Left foot: D key") << "the rows are rebuilt and the cursor stays";
  EXPECT_EQ(keymap.keys_for("foot_left"), (std::vector<std::string>{"d"}));
  EXPECT_EQ(keymap.keys_for("foot_right"), (std::vector<std::string>{"a"}));
  // Hints name keys, so they are rebuilt once for a swap. A cancelled prompt rebuilds nothing, as
  // the next test checks.
  EXPECT_EQ(hint_rebuilds, 1);
  auto saved = nlohmann::json::parse(test::read_file(dir / "keys.json"));
  EXPECT_EQ(saved["foot_left"], nlohmann::json::array({"d"}));
}

TEST_F(MenuRunner, RebindingLeftAloneWithEscape) {
  auto m = keys_menu(keymap);
  tap(SDLK_DOWN);
  tap(SDLK_RETURN);
  // The first Escape answers the prompt and the second leaves the menu. The Down adds a line of
  // its own, so the prompt is said[2] and its answer said[3].
  Later press([] { tap(SDLK_ESCAPE); }, 0.2);
  Later leave([] { tap(SDLK_ESCAPE); }, 0.5);
  run_menu(*this, m);
  EXPECT_EQ(said[3], "Right foot is still D key.");
  EXPECT_EQ(keymap.keys_for("foot_right"), (std::vector<std::string>{"d"}));
  EXPECT_EQ(hint_rebuilds, 0);
}

// Menu up, down, select and back can never be left without a key.
TEST_F(MenuRunner, RebindingNeverLocksTheMenusUp) {
  struct Case {
    int row;
    SDL_Keycode key;
    std::string answer;
    std::vector<std::pair<std::string, std::vector<std::string>>> after;
  };
  // Up is the only key for Menu up in both cases. Menu down has one key to give back, so the two
  // swap. Select has two keys, and taking Up is refused with both actions left as they were.
  const Case cases[] = {
      {15, SDLK_UP, "Menu down is now Up arrow. Down arrow is now Menu up.",
       {{"menu_down", {"up"}}, {"menu_up", {"down"}}}},
      {12, SDLK_UP, "Select is still Enter or Keypad Enter: Up arrow is the only key left for Menu up.",
       {{"confirm", {"return", "keypad enter"}}, {"menu_up", {"up"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case starts from the defaults, in memory and on disk. Saving first means keys.json has
    // contents to compare even when the rebinding is refused.
    keymap.reset();
    keymap.save();
    said.clear();
    frames = 0;
    auto m = keys_menu(keymap);
    m.index = c.row;
    tap(SDLK_RETURN);
    const SDL_Keycode key = c.key;
    Later press([key] { tap(key); }, 0.2);
    Later leave([] { tap(SDLK_ESCAPE); }, 0.5);
    run_menu(*this, m);
    // Stops before said[2] is read if the prompt or its answer never came.
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[2], c.answer);
    for (const auto& [action, keys] : c.after) EXPECT_EQ(keymap.keys_for(action), keys) << action;
    auto saved = nlohmann::json::parse(test::read_file(dir / "keys.json"));
    EXPECT_EQ(saved["menu_up"], nlohmann::json(keymap.keys_for("menu_up")));
  }
}

TEST_F(MenuRunner, ResetKeysRestoresAndSaves) {
  keymap.bind("foot_left", {"z"});
  auto m = keys_menu(keymap);
  // The restore row follows directly after one row per rebindable action, so its index equals the
  // size of that list.
  m.index = static_cast<int>(REBINDABLE.size());
  ASSERT_EQ(m.items[REBINDABLE.size()].label, "Restore all keys to their defaults");
  tap(SDLK_RETURN);
  tap(SDLK_ESCAPE);
  run_menu(*this, m);
  EXPECT_EQ(said[1], "Every key is back to its default.");
  EXPECT_EQ(keymap.keys_for("foot_left"), (std::vector<std::string>{"a"}));
  // run_menu rebuilds the rows inside m, so the caller's own menu shows the restored key.
  EXPECT_EQ(m.items[0].label, "Left foot: A key");
  auto saved = nlohmann::json::parse(test::read_file(dir / "keys.json"));
  EXPECT_EQ(saved["foot_left"], nlohmann::json::array({"a"}));
}

// With no controller, Enter does not open a prompt that nothing could answer. It gives the reason
// and then says the current row again.
TEST_F(MenuRunner, ButtonRebindingNeedsAController) {
  auto m = pad_menu(padmap);
  EXPECT_EQ(m.items[2].label, "Left hand: Left shoulder, L1");
  tap(SDLK_RETURN);
  tap(SDLK_ESCAPE);
  run_menu(*this, m);
  EXPECT_EQ(said[1], "No controller is connected, so there is nothing to press.");
  EXPECT_EQ(said[2], m.items[0].label);
}

// What a key did is heard whole: the menu row said after it queues instead of
// cutting it off a moment later.
TEST_F(MenuRunner, TheRowAfterAResultQueuesBehindIt) {
  struct Case {
    const char* name;
    bool keys;
    std::string result;
  } cases[] = {
      {"a key taken by another action", true, "Left foot is now D key. A key is now Right foot."},
      {"no controller to press", false, "No controller is connected, so there is nothing to press."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    keymap.reset();
    auto m = c.keys ? keys_menu(keymap) : pad_menu(padmap);
    tap(SDLK_RETURN);
    // Only the first case has a prompt waiting for this key. In the other it comes after the
    // result, and only the entry right behind the result is compared.
    Later press([] { tap(SDLK_d); }, 0.2);
    Later leave([] { tap(SDLK_ESCAPE); }, 0.5);
    run_menu(*this, m);
    // Entries in heard that start with "!" cut off earlier speech, and those without it queue. The
    // result is expected with the mark and the row after it without.
    const auto result = std::find(heard.begin(), heard.end(), "!" + c.result);
    ASSERT_NE(result, heard.end()) << testing::PrintToString(heard);
    ASSERT_NE(result + 1, heard.end());
    EXPECT_EQ(*(result + 1), m.items[0].label) << "the row queues after the result";
  }
}

TEST_F(MenuRunner, SettingsLoopComesBackToAFreshSettingsMenu) {
  // Down from the volume row to Keys.
  const int keys = row_index(settings_menu(*store, nullptr), "Keys");
  for (int i = 0; i < keys; ++i) tap(SDLK_DOWN);
  tap(SDLK_RETURN);
  // The first Escape closes the keys menu and the second the settings menu that settings_loop
  // opens after it. Both carry the same key, so only their timing tells them apart.
  Later leave_keys([] { tap(SDLK_ESCAPE); }, 0.3);
  Later leave_settings([] { tap(SDLK_ESCAPE); }, 0.6);
  EXPECT_EQ(settings_loop(*this), "back");
  EXPECT_EQ(shown, (Lines{"  [Settings]", "  [Keys]", "  [Settings]"}));
  EXPECT_EQ(count_said("Settings. Sound volume, unavailable."), 2) << "the cursor is back on the first row";
}

// A quit in the inner menu is passed straight out; settings_loop does not open the settings again,
// so no further key is needed.
TEST_F(MenuRunner, AQuitDuringTheKeysMenuEndsTheSettingsLoop) {
  const int keys = row_index(settings_menu(*store, nullptr), "Keys");
  for (int i = 0; i < keys; ++i) tap(SDLK_DOWN);
  tap(SDLK_RETURN);
  Later quit([] { push_quit(); }, 0.3);
  EXPECT_EQ(settings_loop(*this), "quit");
}

// With a screen reader (or no voice) speaking, one row says whose settings
// apply, instead of four sliders that would change nothing.
TEST_F(MenuRunner, AScreenReaderGetsOneRowForItsOwnSettings) {
  auto m = settings_menu(*store, nullptr);
  int voice_rows = 0;
  // rfind with position 0 is a prefix test. The comma in "Voice," keeps the "Voices volume" row
  // out of the count.
  for (const auto& row : m.items) voice_rows += row.label.rfind("Speech", 0) == 0 || row.label.rfind("Voice,", 0) == 0;
  EXPECT_EQ(voice_rows, 1);
  m.index = row_index(m, SCREEN_READER_VOICE_ROW);
  script = {SDLK_RIGHT, SDLK_RETURN, SDLK_ESCAPE};
  run_menu(*this, m);
  // Right and Enter together add a single line, so only one of them is answered, with the row's
  // own label.
  EXPECT_EQ(said, (Lines{std::string("Settings. ") + SCREEN_READER_VOICE_ROW + ".", SCREEN_READER_VOICE_ROW}));
}

TEST_F(MenuRunner, TheVoiceSlidersStepByTenThroughZero) {
  // Values move to the next multiple of ten in the direction pressed, within -100 to 100: 35 gives
  // 40 or 30, and -5 goes up to 0 instead of 5. At the ends the value stays.
  const std::tuple<int, double, int> cases[] = {{0, 1, 10},   {35, 1, 40},    {35, -1, 30},  {-35, -1, -40},
                                                {100, 1, 100}, {95, 1, 100}, {-100, -1, -100}, {-5, 1, 0}};
  for (const auto& [from, delta, to] : cases) EXPECT_EQ(next_voice_value(from, delta), to) << from << " " << delta;
}

// The settings menu over the system voice: the real backend talking to a
// stand-in speech-dispatcher server, whose own rate is 35.
class VoiceMenu : public MenuRunner {
 protected:
  void connect(test::SsipStandIn::Behaviour b) {
    server = std::make_unique<test::SsipStandIn>(sockets / "speechd.sock", b);
    ASSERT_TRUE(server->listening());
    // The address is in the environment only while the client is constructed, and is removed at
    // once so that it does not reach later tests.
    setenv("SPEECHD_ADDRESS", server->address().c_str(), 1);
    speech = std::make_unique<SpeechdSpeech>();
    unsetenv("SPEECHD_ADDRESS");
    system_voice = speech.get();
    // The rows show the server's own values, so a menu built before the rate has arrived could not
    // be expected to read 35. An ASSERT in a helper leaves only the helper, not the calling test.
    ASSERT_TRUE(until([&] { return speech->server_value(VoiceParam::Rate).has_value(); }));
  }
  void SetUp() override {
    MenuRunner::SetUp();
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared first. Otherwise the
    // order of the voices would depend on the machine's language.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_GB.UTF-8", 1);
  }
  void TearDown() override {
    // The client goes first, while its server still exists, and both go before the base fixture is
    // torn down.
    speech.reset();
    server.reset();
    MenuRunner::TearDown();
  }
  static bool until(const std::function<bool()>& ready) {
    // Waits up to about 5 seconds, 500 tries of 10 ms, and asks once more at the end so that the
    // return value is current.
    for (int i = 0; i < 500 && !ready(); ++i) SDL_Delay(10);
    return ready();
  }
  // Presses the keys one by one; a key paired with a server entry is followed
  // by the next only once that entry has reached the server, so that each
  // change is seen on its own.
  MenuPoll keys_then(std::vector<std::pair<SDL_Keycode, std::string>> steps) {
    // Shared pointers because the returned closure is copied into a function object; plain
    // captures would give each copy its own progress. at counts the keys pressed, and seen is the
    // log position just after the last match.
    auto at = std::make_shared<std::size_t>(0);
    auto seen = std::make_shared<std::size_t>(0);
    return [this, steps, at, seen]() -> std::optional<MenuResult> {
      if (*at > 0 && !steps[*at - 1].second.empty()) {
        const auto log = server->log();
        // The search begins after the last match, so a repeated command has to arrive again. Alan
        // is sent twice, at log entries 3 and 5: the first match sets seen to 4, so only entry 5
        // can satisfy the second wait.
        const auto found = std::find(log.begin() + static_cast<long>(std::min(*seen, log.size())), log.end(),
                                     steps[*at - 1].second);
        if (found == log.end()) return std::nullopt;
        *seen = static_cast<std::size_t>(found - log.begin()) + 1;
      }
      // One key per call, and an empty answer each time: this poll never ends the menu, so the
      // steps must include a key that does.
      if (*at < steps.size()) tap(steps[(*at)++].first);
      return std::nullopt;
    };
  }

  test::TempDir sockets{"vh2-ssip"};
  std::unique_ptr<test::SsipStandIn> server;
  std::unique_ptr<SpeechdSpeech> speech;
};

// Each change reaches the server and the settings file at once; a value the
// server already has is not sent; Restore all gives the server its own
// settings back.
TEST_F(VoiceMenu, RateStepsPitchAndVoiceCycleAndRestoreAllGivesTheServersOwnBack) {
  test::SsipStandIn::Behaviour b;
  b.values["RATE"] = "35";
  connect(b);
  auto m = settings_menu(*store, nullptr, speech.get());
  // Voice steps made before the list is ready would be answered with a message instead of a
  // change.
  ASSERT_TRUE(until([&] { return speech->voices().state == VoiceList::State::Ready; }));
  m.index = row_index(m, "Speech rate, 35");
  // Steps with an empty entry are moves or a press that sends nothing, such as Right on a volume
  // already at 100. Left from the server's default wraps to the last voice. Restore waits for
  // VOICE_TYPE, the last of its commands, so the whole log is there when it is compared.
  auto poll = keys_then({{SDLK_RIGHT, "SET self RATE 40"},
                         {SDLK_DOWN, ""},
                         {SDLK_LEFT, "SET self PITCH -10"},
                         {SDLK_DOWN, ""},
                         {SDLK_RIGHT, ""},
                         {SDLK_DOWN, ""},
                         {SDLK_RIGHT, "SET self SYNTHESIS_VOICE Alan"},
                         {SDLK_RIGHT, "SET self SYNTHESIS_VOICE Bea Two"},
                         {SDLK_LEFT, "SET self SYNTHESIS_VOICE Alan"},
                         {SDLK_LEFT, "SET self VOICE_TYPE MALE1"},
                         {SDLK_LEFT, "SET self SYNTHESIS_VOICE Cy"},
                         {SDLK_DOWN, ""},
                         {SDLK_RETURN, "SET self VOICE_TYPE MALE1"},
                         {SDLK_ESCAPE, ""}});
  EXPECT_EQ(run_menu(*this, m, poll).action, "back");
  EXPECT_EQ(said, (Lines{"Settings. Speech rate, 35.", "Speech rate, 40", "Speech pitch, 0", "Speech pitch, -10",
                         "Speech volume, 100, loudest", "Speech volume, 100, loudest",
                         "Voice, your speech server's default", "Voice, Alan, 1 of 3", "Voice, Bea Two, 2 of 3",
                         "Voice, Alan, 1 of 3", "Voice, your speech server's default", "Voice, Cy, 3 of 3",
                         "Restore all settings to their defaults", "Every setting is back to its default."}));
  // The full log is compared, so an extra command fails too. Going back to the default voice is
  // sent as VOICE_TYPE MALE1, and the untouched volume is not sent on restore.
  EXPECT_EQ(server->log(),
            (Lines{"LIST SYNTHESIS_VOICES", "SET self RATE 40", "SET self PITCH -10", "SET self SYNTHESIS_VOICE Alan",
                   "SET self SYNTHESIS_VOICE Bea Two", "SET self SYNTHESIS_VOICE Alan", "SET self VOICE_TYPE MALE1",
                   "SET self SYNTHESIS_VOICE Cy", "SET self RATE 35", "SET self PITCH 0",
                   "SET self VOICE_TYPE MALE1"}));
  EXPECT_EQ(m.items[static_cast<std::size_t>(row_index(m, "Speech rate, 35"))].label, "Speech rate, 35")
      << "the rows show the restored values";
  Settings reread(dir / "settings.json");
  EXPECT_EQ(reread.values(), Settings::defaults());
}

// A server slow to list its voices: the row says the list is coming instead
// of waiting for it, and cycles once it has come, the voices of the player's
// language first (German here), without the synthesizer's variants.
TEST_F(VoiceMenu, AVoiceListNotReadyYetIsSaidAndTheRowWorksWhenItIs) {
  // Set before connect, so it replaces the English value from SetUp before the client exists.
  setenv("LANG", "de_DE.UTF-8", 1);
  test::SsipStandIn::Behaviour b;
  b.list_delay = std::chrono::milliseconds(400);
  connect(b);
  store->set("speechVoice", "Bea Two");
  auto m = settings_menu(*store, nullptr, speech.get());
  // Until the list has come the row shows the stored name without a place such as "1 of 3".
  m.index = row_index(m, "Voice, Bea Two");
  bool listed = false;
  auto keys = keys_then({{SDLK_RIGHT, ""}});
  auto poll = [&]() -> std::optional<MenuResult> {
    keys();
    // Two lines mean the announcement and the "not ready" answer are both out. listed keeps the
    // last two keys from being pressed again on later polls.
    if (said.size() == 2 && !listed && speech->voices().state == VoiceList::State::Ready) {
      listed = true;
      tap(SDLK_RIGHT);
      tap(SDLK_ESCAPE);
    }
    return std::nullopt;
  };
  run_menu(*this, m, poll);
  // Right from Bea Two gives place 2, so Bea Two is first under the German locale; in the English
  // test above it was 2 of 3.
  EXPECT_EQ(said, (Lines{"Settings. Voice, Bea Two.",
                         "Voice, Bea Two. The list of voices is not ready yet; try again in a moment.",
                         "Voice, Alan, 2 of 3"}));
  // The menu can close before the server has read the last command, so this waits for it instead
  // of looking at the log once.
  EXPECT_TRUE(server->wait_for("SET self SYNTHESIS_VOICE Alan", 5));
}

// Restore all puts back every setting and the sound volume, heard at once,
// and leaves the keys alone.
TEST_F(MenuRunner, RestoreAllPutsEverySettingBackAndKeepsTheKeys) {
  with_engine();
  audio->set_master_volume(4.0);
  store->set_turn_rate(300);
  store->set("musicVolumeDb", -20);
  // Stored beside the settings but not one of them: it has to survive the restore.
  store->set("lastVersion", "1.0.3");
  // Sends the stored -20 to the engine first, so the 0 checked later proves that the restore
  // reached the engine as well as the file.
  apply_group_volumes(*store, *audio);
  keymap.bind("foot_left", {"z"});
  auto m = settings_menu(*store, audio.get());
  m.index = row_index(m, "Restore all settings to their defaults");
  script = {SDLK_RETURN, SDLK_ESCAPE};
  run_menu(*this, m);
  EXPECT_EQ(said.back(), "Every setting is back to its default.");
  EXPECT_EQ(m.items[1].label, "Turning speed, 120 degrees per second") << "the rows are rebuilt";
  EXPECT_DOUBLE_EQ(audio->master_volume(), DEFAULT_MASTER_VOLUME);
  EXPECT_EQ(audio->group_volume_db(VolumeGroup::Music), 0);
  EXPECT_EQ(store->turn_rate(), 120);
  EXPECT_EQ(store->last_version(), "1.0.3");
  EXPECT_EQ(keymap.keys_for("foot_left"), (std::vector<std::string>{"z"}));
}

// Captions is a switch like the others, off at first and stored at once.
// Restoring all settings puts every row back, says so, and is heard at once.
TEST_F(MenuRunner, CaptionsSwitchAndRestoringEverySetting) {
  with_engine();
  store->set("musicVolumeDb", -10);
  store->set_turn_rate(300);
  store->set("lastVersion", "1.2.0");
  apply_group_volumes(*store, *audio);
  ASSERT_EQ(audio->group_volume_db(VolumeGroup::Music), -10.0);
  auto m = settings_menu(*store, audio.get());
  // Matches by prefix because labels end in their current value, and returns -1 for a missing row
  // so that the ASSERTs on positions fail.
  const auto at = [&m](const std::string& label) {
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      if (m.items[i].label.starts_with(label)) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_EQ(at("Captions"), 8) << "after the other switches";
  EXPECT_EQ(m.items[8].label, "Captions, off");
  const int restore = at(RESTORE_SETTINGS_LABEL);
  ASSERT_EQ(restore, at("Keys") - 1) << "before Keys";
  EXPECT_EQ(m.items[10].label, "Music volume, -10 decibels");

  // Down to Captions, flip it on; on to the restore row and choose it; leave.
  for (int i = 0; i < 8; ++i) script.push_back(SDLK_DOWN);
  script.push_back(SDLK_RIGHT);
  for (int i = 8; i < restore; ++i) script.push_back(SDLK_DOWN);
  script.push_back(SDLK_RETURN);
  script.push_back(SDLK_ESCAPE);
  EXPECT_EQ(settings_loop(*this), "back");
  EXPECT_NE(std::find(said.begin(), said.end(), "Captions, on"), said.end()) << testing::PrintToString(said);
  const auto done = std::find(said.begin(), said.end(), "Every setting is back to its default.");
  ASSERT_NE(done, said.end()) << testing::PrintToString(said);
  Settings reread(dir / "settings.json");
  // Captions was said to be on earlier in the same run, so false on disk means the restore undid
  // it and did not merely leave the default in place.
  EXPECT_FALSE(reread.captions());
  EXPECT_EQ(reread.turn_rate(), Settings::DEFAULT_TURN_RATE);
  EXPECT_EQ(reread.get("musicVolumeDb"), 0.0);
  EXPECT_EQ(reread.last_version(), "1.2.0");
  EXPECT_EQ(audio->group_volume_db(VolumeGroup::Music), 0.0) << "heard at once";
}

}  // namespace
}  // namespace vh2
