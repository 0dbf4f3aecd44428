/*
 * Checks the spoken help for game-wide achievements and the menu that lists them beside the
 * levels' own. game_center_help builds its sentences from an achievement id and the level list,
 * and achievements_menu carries that same text in the rows that explain themselves. Levels are
 * numbered by their place in the list, counting from 1, not by the number in their file name, so
 * the same level can have another number in another list.
 */
#include "shell/achievements_menu.h"

#include <gtest/gtest.h>

#include "save/game_progress.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

// An entry without an achievement map stands for a level that has none, and such a level gets no
// row in the achievements menu.
LevelEntry entry(const std::string& file, const std::string& title, std::map<std::string, std::string> ach = {}) {
  LevelEntry e;
  e.file_name = file;
  e.title = title;
  e.achievement = std::move(ach);
  return e;
}

// A list of six: the Intro, then levels 1 to 5; level 6 is missing.
std::vector<LevelEntry> list() {
  // The broken title must be read as "The Cellar", and the one ending in an exclamation mark must
  // not gain a full stop after it.
  return {entry("vh2_Intro", "Prologue"),
          entry("vh2_1", "The\n  Cellar", {{"id", "level_1"}, {"title", "Light feet"}, {"unachievedDescription", "Never trip."},
                                          {"achievedDescription", "You never tripped."}}),
          entry("vh2_2", "Stairs"), entry("vh2_3", "Well"), entry("vh2_4", "Attic"), entry("vh2_5", "Roof!")};
}

TEST(GameCenterHelp, NamesLevelsByTheirPlaceInTheList) {
  // The prologue takes place 1, so vh2_1 to vh2_5 are called levels 2 to 6.
  EXPECT_EQ(game_center_help("act1", list()),
            "Finish levels 2 to 6. It goes up as you finish them, and it is yours when you finish level 6, Roof!");
  EXPECT_EQ(game_center_help("act2", list()), "The levels it needs are not in this copy of the game.")
      << "none of its levels is in the list";
  // The range stops at vh2_4, in place 5: the prologue and vh2_5 are in the list but do not count
  // towards the lost memories.
  EXPECT_EQ(game_center_help("memoryLost", list()),
            "Hear 24 of your lost memories. When you die in levels 2 to 5, from The Cellar to Attic, and you have "
            "already heard everything the narrator says about that death, you hear one of your lost memories instead.");
  EXPECT_EQ(game_center_help("superBullet", list()),
            "Earn all three achievements for never wasting a shot. The levels it needs are not in this copy of the "
            "game. Each one is a third of it.");
  // The id has a single l here, unlike kill25 in the menu test below, and it has to be passed in
  // this spelling.
  EXPECT_NE(game_center_help("kil100", list()).find("Take down 100 in total"), std::string::npos);
}

// Help names only the levels this copy has, by their place in its list.
TEST(GameCenterHelp, NamesOnlyLevelsThisCopyHas) {
  const std::map<std::string, std::string> sharp = {{"id", "level_6"}, {"title", "Sharp\n shooter"}};
  const std::map<std::string, std::string> steady = {{"id", "level_12"}, {"title", "Steady hand"}};
  struct Case {
    const char* what;
    std::vector<LevelEntry> entries;
    const char* id;
    std::string help;
  };
  // The expected numbers follow each case's own list: vh2_6 is level 2 after the prologue but
  // level 1 when it comes first, and vh2_12 is then level 2. With vh2_6 and vh2_7 in places 2 and
  // 3, act2 still names its range, but the closing promise changes because the level that
  // completes it is absent.
  const Case cases[] = {
      {"one of three shooting levels", {entry("vh2_Intro", "Prologue"), entry("vh2_6", "Ducks", sharp)},
       "superBullet",
       "Earn all three achievements for never wasting a shot: Sharp shooter in level 2. The other two are in levels "
       "that are not in this copy of the game. Each one is a third of it."},
      {"two of three", {entry("vh2_6", "Ducks", sharp), entry("vh2_12", "Range", steady)}, "superBullet",
       "Earn all three achievements for never wasting a shot: Sharp shooter in level 1 and Steady hand in level 2. "
       "The third is in a level that is not in this copy of the game. Each one is a third of it."},
      {"an act whose last level is missing", {entry("vh2_Intro", "Prologue"), entry("vh2_6", "Ducks"),
                                              entry("vh2_7", "Ice")},
       "act2",
       "Finish levels 2 to 3. It goes up as you finish them, but the level that completes it is not in this copy of "
       "the game."},
      {"lost memories with only two of their levels", {entry("vh2_2", "Stairs"), entry("vh2_3", "Well")},
       "memoryLost",
       "Hear 24 of your lost memories. When you die in levels 1 to 2, from Stairs to Well, and you have already "
       "heard everything the narrator says about that death, you hear one of your lost memories instead."},
      {"lost memories with none", {entry("vh2_Intro", "Prologue")}, "memoryLost",
       "Hear 24 of your lost memories. The levels it needs are not in this copy of the game."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto help = game_center_help(c.id, c.entries);
    EXPECT_EQ(help, c.help);
    // The help is read to a player, so neither a question mark standing in for an unknown level
    // nor a raw id such as level_6 may slip into it.
    EXPECT_EQ(help.find('?'), std::string::npos);
    EXPECT_EQ(help.find("level_"), std::string::npos);
  }
}

TEST(AchievementsMenu, LevelRowsThenGameWideRowsWithTheirShare) {
  test::TempDir dir;
  GameProgress progress(dir / "progress.json");
  progress.set_percentage_for_achievement(100, "level_1");
  progress.submit_achievement("act1", 40);
  // The fraction is there to show that the share is cut, not rounded: the row must say 48 percent,
  // where rounding would say 49.
  progress.submit_achievement("kill25", 48.7);
  progress.submit_achievement("memoryLost", 100);
  auto menu = achievements_menu(list(), progress);
  EXPECT_EQ(menu.title, "Achievements");
  // One row for vh2_1, the only level in the list with an achievement, then ten rows and the way
  // back, which makes twelve.
  ASSERT_EQ(menu.items.size(), 12u);
  EXPECT_EQ(menu.items[0].label, "Light feet, achieved. You never tripped.");
  EXPECT_EQ(menu.items[0].action, "info");
  EXPECT_EQ(menu.items[0].ui_sound(), std::nullopt);
  EXPECT_EQ(menu.items[1].label, "Act 1, not achieved, 40 percent");
  EXPECT_EQ(menu.items[1].action, "explain");
  // Comparing with the function's own result ties the row to the help for the same list, whatever
  // its wording.
  EXPECT_EQ(menu.items[1].value, game_center_help("act1", list()));
  // A complete achievement drops its percentage, while one never reported, like the 500 kills
  // below, still reads as 0 percent.
  EXPECT_EQ(menu.items[4].label, "Lost memories, achieved");
  EXPECT_EQ(menu.items[7].label, "25 kills, not achieved, 48 percent");
  EXPECT_EQ(menu.items[9].label, "500 kills, not achieved, 0 percent");
  EXPECT_EQ(menu.items[11].label, "Main menu");
  EXPECT_EQ(menu.items[11].action, "back");
}

}  // namespace
}  // namespace vh2
