/*
 * Checks the menu model and the functions that build each menu by calling them directly, with no
 * input, speech or engine. Menu methods return the text to be said or the choice made, so the
 * tests compare return values and the cursor. The builder tests look at the rows, intro, cancel
 * item and sounds that come out for given level data. The last tests cover small text helpers for
 * decibels and action names.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include "shell/menus.h"
#include "shell/settings_menu.h"

namespace vh2 {
namespace {

// A fresh menu starts with the cursor on row 0, which the expected rows below count from.
Menu three_rows() {
  Menu m;
  m.title = "Pick";
  m.items = {{"One", "one"}, {"Two", "two"}, {"Three", "three"}};
  return m;
}

// The step is taken modulo the number of rows: from row 0, -1 gives row 2, +1 returns to 0, and +5
// gives 5 mod 3 = 2. move returns the bare label; the "Top." and "Bottom." heard through run_menu
// are not part of it.
TEST(Menu, MovesWrapAtBothEnds) {
  auto m = three_rows();
  EXPECT_EQ(m.move(-1), "Three");
  EXPECT_EQ(m.move(1), "One");
  EXPECT_EQ(m.move(5), "Three");
  EXPECT_EQ(m.index, 2);
}

// Title, intro and row are joined with one stop each. Stops already at the end of a part are cut
// first, all three dots of "door..." included, and an empty intro is left out instead of leaving a
// stray stop.
TEST(Menu, AnnounceDropsTrailingStopsBeforeJoining) {
  auto m = three_rows();
  m.title = "Pause.";
  m.intro = "Find the door...";
  EXPECT_EQ(m.announce(), "Pause. Find the door. One.");
  m.intro.clear();
  EXPECT_EQ(m.announce(), "Pause. One.");
}

TEST(Menu, AnEmptyMenuSaysSoAndChoosesNothing) {
  Menu m;
  m.title = "Keys";
  EXPECT_EQ(m.move(1), "");
  EXPECT_EQ(m.speak_current(), "Keys. Empty.");
  // The title comes twice because announce puts it before speak_current's text, which for an empty
  // menu already begins with it.
  EXPECT_EQ(m.announce(), "Keys. Keys. Empty.");
  // With no row under the cursor both calls return an empty optional, so callers must test the
  // result before using it.
  EXPECT_FALSE(m.choose());
  EXPECT_FALSE(m.adjust_current(1));
}

TEST(Menu, ChooseGivesBlockedToggledOrTheRowsAction) {
  Menu m = three_rows();
  m.items[0].enabled = false;
  // A disabled row still gives a result, so the caller can answer the key instead of ignoring it.
  EXPECT_EQ(m.choose()->action, "blocked");
  int flips = 0;
  m.items[1].action = "toggle";
  // choose calls adjust for a toggle row and stores the returned text as the row's new label,
  // which is why the result's row reads "Two, 1".
  m.items[1].adjust = [&](double) { return "Two, " + std::to_string(++flips); };
  m.move(1);
  auto toggled = m.choose();
  EXPECT_EQ(toggled->action, "toggled");
  EXPECT_EQ(toggled->row->label, "Two, 1");
  m.move(1);
  m.items[2].value = "v";
  auto plain = m.choose();
  EXPECT_EQ(plain->action, "three");
  EXPECT_EQ(plain->value, "v");
  EXPECT_FALSE(m.adjust_current(1)) << "a row without an adjust function is no setting row";
}

// Sets sound explicitly, including to nullopt. That is not the same as leaving it alone, since a
// row built without this helper gets a sound from its action.
MenuItem with_sound(std::string label, std::string action, std::optional<std::string> sound) {
  MenuItem item(std::move(label), std::move(action));
  item.sound = std::move(sound);
  return item;
}

TEST(MenuItem, SoundsByAction) {
  // The first four rows rely on the action: quit, main and back sound like leaving, settings
  // clicks. The last three override it, and nullopt there means silence, not a return to the
  // default.
  const std::pair<MenuItem, std::optional<std::string>> cases[] = {
      {{"Quit", "quit"}, "back_button"},
      {{"Main Menu", "main"}, "back_button"},
      {{"Back", "back"}, "back_button"},
      {{"Settings", "settings"}, "click_button"},
      {with_sound("Play", "play", "click_button"), "click_button"},
      {with_sound("Not now", "no", "back_button"), "back_button"},
      {with_sound("Info", "info", std::nullopt), std::nullopt},
  };
  for (const auto& [item, sound] : cases) EXPECT_EQ(item.ui_sound(), sound) << item.label;
}

std::vector<std::string> labels(const Menu& m) {
  std::vector<std::string> out;
  for (const auto& i : m.items) out.push_back(i.label);
  return out;
}

// With no unlocked level the first row starts vh2_Intro. Otherwise it continues the given level
// under its title, or under its file name when the map has no title, as for vh2_9.
TEST(Menus, MainMenuContinuesFromTheLastUnlockedLevel) {
  std::map<std::string, std::string> titles = {{"vh2_3", "The Cellar"}};
  auto fresh = main_menu(std::nullopt, titles);
  EXPECT_EQ(labels(fresh), (std::vector<std::string>{"Start the game", "Select Level", "Settings", "Achievements",
                                                      "About", "Check for updates", "Quit"}));
  EXPECT_EQ(fresh.items[0].value, "vh2_Intro");
  EXPECT_FALSE(fresh.cancellable);
  auto later = main_menu("vh2_3", titles);
  EXPECT_EQ(later.items[0].label, "Continue, The Cellar");
  EXPECT_EQ(later.items[0].value, "vh2_3");
  EXPECT_EQ(main_menu("vh2_9", titles).items[0].label, "Continue, vh2_9");
}

TEST(Menus, LevelMenuLocksWhatIsNotUnlocked) {
  LevelEntry intro, one;
  intro.file_name = "vh2_Intro";
  intro.unlocked_by_default = true;
  one.file_name = "vh2_1";
  one.alt_name = "Cellar";
  intro.alt_name = "Prologue";
  // The episode's list counts its menu positions from 0: a player counts from 1.
  intro.position = 0;
  one.position = 1;
  // The callback unlocks nothing, so only unlocked_by_default can open a level. The third row is
  // the way back, added after the levels.
  auto m = level_menu({intro, one}, [](const std::string&) { return false; });
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_TRUE(m.items[0].enabled);
  EXPECT_EQ(m.items[0].label, "Play Level 1: Prologue");
  EXPECT_FALSE(m.items[1].enabled);
  EXPECT_EQ(m.items[1].label, "Level 2: Cellar; locked");
  // A locked row keeps its level's file name as value; only enabled stops it from being chosen.
  EXPECT_EQ(m.items[1].value, "vh2_1");
  EXPECT_EQ(m.items[2].label, "Main menu");
  EXPECT_EQ(m.items[2].action, "back");
}

TEST(Menus, PauseMenuNamesThisPlatformAndResumesOnCancel) {
  auto m = pause_menu("Find the exit.");
  EXPECT_EQ(m.intro, "Find the exit.");
  // Quit has to be the last row, since the label checks below read items.back().
  EXPECT_EQ(m.items.back().action, "quit");
#ifdef _WIN32
  EXPECT_EQ(m.items.back().label, "Quit to Windows");
#elif defined(__linux__)
  EXPECT_EQ(m.items.back().label, "Quit to desktop");
#endif
  EXPECT_EQ(m.cancel.action, "resume");
  EXPECT_EQ(m.cancel.ui_sound(), "click_button");
}

TEST(Menus, LevelCompleteRowsFollowWhatTheLevelHas) {
  auto full = level_complete_menu("vh2_2", "Well done.", "Achievement: Quiet, achieved. Never tripped.");
  EXPECT_EQ(labels(full), (std::vector<std::string>{"Continue", "Achievement: Quiet, achieved. Never tripped.",
                                                     "Play this again", "Select Level", "Main Menu", "Quit"}));
  EXPECT_EQ(full.intro, "Well done. Achievement: Quiet, achieved. Never tripped.");
  // The achievement row and "Play this again" are silent, unlike the first row of the failed menu
  // checked below.
  EXPECT_EQ(full.items[1].ui_sound(), std::nullopt);
  EXPECT_EQ(full.items[2].ui_sound(), std::nullopt);
  // Without a next level there is no Continue row, and without achievement text no row for it. The
  // intro is then empty too, with no stray space from the join.
  auto bare = level_complete_menu(std::nullopt, "", "");
  EXPECT_EQ(labels(bare), (std::vector<std::string>{"Play this again", "Select Level", "Main Menu", "Quit"}));
  EXPECT_EQ(bare.intro, "");
  EXPECT_EQ(level_failed_menu().items[0].ui_sound(), "click_button");
}

TEST(Menus, TheFailedMenuSaysWhatKilledThePlayer) {
  EXPECT_EQ(level_failed_menu().intro, "");
  // An unknown cause gives the same empty intro as no cause at all, so the menu still works with a
  // name it has no sentence for.
  EXPECT_EQ(level_failed_menu(std::string("unheard_of")).intro, "");
  // Every cause the episode's levels name has its sentence.
  for (const char* cause : {"well", "hush", "drown", "wheel", "boards", "listener", "fall"}) {
    const Menu menu = level_failed_menu(std::string(cause));
    EXPECT_EQ(menu.title, "You are still dead");
    EXPECT_FALSE(menu.intro.empty()) << cause;
    EXPECT_EQ(menu.intro, death_cause_text(std::string(cause)));
  }
  EXPECT_EQ(level_failed_menu(std::string("hush")).intro, "The Hush settled on you.");
}

TEST(Menus, AchievementTextOnOneLine) {
  LevelEntry e;
  // An entry without achievement data gives an empty string, which level_complete_menu takes as
  // "no row". An empty callback is accepted and counts as not achieved.
  EXPECT_EQ(achievement_text(e, {}), "");
  // Runs of spaces, tabs and line breaks each become one space, so "Sure\n  footed" is read as
  // "Sure footed".
  e.achievement = {{"id", "level_1"}, {"title", "Sure\n  footed"}, {"achievedDescription", "You never tripped."},
                   {"unachievedDescription", "Finish   without\ttripping."}};
  EXPECT_EQ(achievement_text(e, [](const std::string&) { return false; }),
            "Achievement: Sure footed, not achieved. Finish without tripping.");
  EXPECT_EQ(achievement_text(e, [](const std::string& id) { return id == "level_1"; }),
            "Achievement: Sure footed, achieved. You never tripped.");
  // With no title the id stands in for it, so the sentence still names something.
  e.achievement.erase("title");
  EXPECT_EQ(achievement_text(e, {}), "Achievement: level_1, not achieved. Finish without tripping.");
}

TEST(SettingsLabels, SignedDecibels) {
  // Rounds to the nearest whole decibel and then adds the sign. Zero takes a plus, and so does
  // -0.4, which rounds to zero and must not be read as "-0".
  const std::pair<double, std::string> cases[] = {{2.9, "+3"}, {-2.2, "-2"}, {0.0, "+0"}, {-0.4, "+0"}, {18.06, "+18"}};
  for (const auto& [db, text] : cases) EXPECT_EQ(signed_db(db), text) << db;
}

TEST(SettingsLabels, RebindableLabels) {
  EXPECT_EQ(rebindable_label("confirm"), "Select");
  EXPECT_EQ(rebindable_label("cancel"), "Back");
  // An action with no label of its own comes back unchanged instead of empty.
  EXPECT_EQ(rebindable_label("something"), "something");
}

}  // namespace
}  // namespace vh2
