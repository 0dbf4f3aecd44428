// The save file: its layout, merge on write, backup and atomic replace, the
// fallback to the backup, a folder that cannot be written, and the operations'
// edge cases.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "save/game_progress.h"
#include "tests/support/temp_dir.h"
#include "util/json_file.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

class ProgressTest : public ::testing::Test {
 protected:
  fs::path save() const { return dir / "config/progress.json"; }
  fs::path backup() const { return dir / "config/progress.json.bak"; }
  fs::path temp() const { return dir / "config/progress.json.tmp"; }
  nlohmann::json on_disk(const fs::path& p) const { return read_json_file(p).value_or(nullptr); }

  TempDir dir{"vh2progress"};
};

TEST_F(ProgressTest, FileIsSortedTwoSpaceIndentedAndAsciiEscaped) {
  GameProgress p(save());
  p.save_dilemma_status(true, "zeta");
  p.save_last_playlist("caf\xc3\xa9");
  p.failed_level("vh2_2");
  EXPECT_EQ(read_file(save()),
            "{\n"
            "  \"lastPLaylist\": \"caf\\u00e9\",\n"
            "  \"vh2_2_failed\": 1,\n"
            "  \"zeta\": true\n"
            "}\n");
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(ProgressTest, TwoStoresOnOneFileKeepEachOthersKeys) {
  GameProgress a(save());
  GameProgress b(save());
  a.player_did_complete_level("vh2_1");
  b.player_did_complete_level("vh2_2");
  a.set_trip_times(3);
  const auto disk = on_disk(save());
  EXPECT_EQ(disk.value("vh2_1_completed", false), true);
  EXPECT_EQ(disk.value("vh2_2_completed", false), true);
  EXPECT_EQ(disk.value("tripTimes", 0), 3);
  // For a key both hold, the last writer stands.
  b.set_trip_times(7);
  EXPECT_EQ(on_disk(save()).value("tripTimes", 0), 7);
  EXPECT_EQ(on_disk(save()).value("vh2_1_completed", false), true);
}

TEST_F(ProgressTest, AKeyAddedByHandSurvivesTheNextWrite) {
  GameProgress p(save());
  p.set_wall_times(1);
  auto edited = on_disk(save());
  edited["handMade"] = "yes";
  std::ofstream(save()) << edited.dump();
  p.set_wall_times(2);
  EXPECT_EQ(on_disk(save()).value("handMade", ""), "yes");
  EXPECT_EQ(on_disk(save()).value("wallTimes", 0), 2);
}

TEST_F(ProgressTest, EveryWriteBacksUpThePreviousSaveThenReplacesIt) {
  GameProgress p(save());
  p.set_trip_times(1);
  EXPECT_FALSE(fs::exists(backup()));
  const std::string first = read_file(save());
  p.set_trip_times(2);
  EXPECT_EQ(read_file(backup()), first);
  EXPECT_EQ(on_disk(save()).value("tripTimes", 0), 2);
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(ProgressTest, ABrokenSaveFallsBackToTheBackupAndIsReplacedByTheNextWrite) {
  dir.write("config/progress.json", "{\"tripTimes\": 4,");
  dir.write("config/progress.json.bak", R"({"tripTimes": 3, "vh2_1_locked": true})");
  GameProgress p(save());
  EXPECT_EQ(p.trip_times(), 3);
  EXPECT_TRUE(p.is_level_unlocked("vh2_1"));
  p.set_wall_times(1);
  EXPECT_EQ(read_file(backup()), "{\"tripTimes\": 4,");
  const auto disk = on_disk(save());
  EXPECT_EQ(disk.value("tripTimes", 0), 3);
  EXPECT_EQ(disk.value("wallTimes", 0), 1);
}

// A level start records the level as played; a retry records what the save
// already holds, and that must not cost a write. Everything the file lacks
// (the last level played, kept in memory until the played flag is set; a
// deleted save; a broken save read from its backup)
// still goes out with the next set.
TEST_F(ProgressTest, SettingWhatTheSaveHoldsWritesNothingElseEverythingIsWritten) {
  GameProgress p(save());
  p.player_did_play_level("vh2_1");
  p.set_trip_times(0);
  p.player_did_play_level("vh2_2");
  fs::remove(backup());
  p.player_did_play_level("vh2_2");
  p.set_trip_times(0);
  EXPECT_FALSE(fs::exists(backup())) << "a write happened though nothing changed";

  // Only the last level played changes: it must reach the file.
  p.player_did_play_level("vh2_1");
  EXPECT_EQ(on_disk(save()).value("lastLevelPlayed", ""), "vh2_1");

  fs::remove(save());
  p.player_did_play_level("vh2_1");
  EXPECT_EQ(on_disk(save()).value("vh2_1_played", false), true);

  // A number 1 reads as true but is not the boolean the game writes.
  dir.write("config/progress.json", R"({"vh2_3_played": 1, "lastLevelPlayed": "vh2_3"})");
  GameProgress numeric(save());
  numeric.player_did_play_level("vh2_3");
  EXPECT_EQ(on_disk(save())["vh2_3_played"], true);

  // Loaded from the backup: the broken save is replaced by the first set.
  dir.write("config/progress.json", "{broken");
  dir.write("config/progress.json.bak", R"({"lastLevelPlayed": "vh2_3", "vh2_3_played": true})");
  GameProgress restored(save());
  restored.player_did_play_level("vh2_3");
  EXPECT_EQ(on_disk(save()).value("vh2_3_played", false), true);
}

TEST_F(ProgressTest, LoadingTakesInTheBackupsMissingKeysAndTheSaveWins) {
  struct Case {
    const char* name;
    const char* save;
    const char* backup;
    std::int64_t trips;
    bool unlocked;
  };
  const Case cases[] = {
      {"both", R"({"tripTimes": 5})", R"({"tripTimes": 2, "vh2_1_locked": true})", 5, true},
      {"save is an array", "[1]", R"({"tripTimes": 2})", 2, false},
      {"both unreadable", "nope", "[]", 0, false},
      {"no backup", R"({"tripTimes": 1})", nullptr, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d{"vh2progress"};
    d.write("config/progress.json", c.save);
    if (c.backup) d.write("config/progress.json.bak", c.backup);
    GameProgress p(d / "config/progress.json");
    EXPECT_EQ(p.trip_times(), c.trips);
    EXPECT_EQ(p.is_level_unlocked("vh2_1"), c.unlocked);
    // Loading writes nothing.
    EXPECT_EQ(read_file(d / "config/progress.json"), c.save);
  }
}

TEST_F(ProgressTest, AFolderThatCannotBeWrittenKeepsTheGameAndTheValues) {
  // A file where the folder should be: nothing can be created under it, even by root.
  dir.write("config", "not a folder");
  GameProgress p(save());
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(p.player_did_unlock_level("vh2_3"));
  EXPECT_NO_THROW(p.set_trip_times(9));
  EXPECT_FALSE(p.synchronize());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Reported once on the console, not at every change.
  EXPECT_NE(printed.find("could not be saved"), std::string::npos);
  EXPECT_EQ(printed.find("could not be saved"), printed.rfind("could not be saved"));
  EXPECT_TRUE(p.is_level_unlocked("vh2_3"));
  EXPECT_EQ(p.trip_times(), 9);
  // Once the folder can be made, the next write saves everything kept meanwhile.
  fs::remove(dir / "config");
  p.set_wall_times(1);
  const auto disk = on_disk(save());
  EXPECT_EQ(disk.value("vh2_3_locked", false), true);
  EXPECT_EQ(disk.value("tripTimes", 0), 9);
  EXPECT_EQ(disk.value("lastLevelUnlocked", ""), "vh2_3");
}

TEST_F(ProgressTest, UnlockingMovesTheLastUnlockedLevelOnlyForANewLevel) {
  GameProgress p(save());
  EXPECT_EQ(p.last_unlocked_level(), "vh2_Intro");
  p.player_did_unlock_level("vh2_1");
  p.player_did_unlock_level("vh2_2");
  p.player_did_unlock_level("vh2_1");  // replaying an old level
  EXPECT_EQ(p.last_unlocked_level(), "vh2_2");
  p.player_did_unlock_level("vh2_3");
  EXPECT_EQ(p.last_unlocked_level(), "vh2_3");
  EXPECT_EQ(GameProgress(save()).last_unlocked_level(), "vh2_3");
}

TEST_F(ProgressTest, AFailedCountThatIsNoNumberRestartsAtOne) {
  dir.write("config/progress.json", R"({"a_failed": 4, "b_failed": "3", "c_failed": 0, "d_failed": 2.7})");
  GameProgress p(save());
  EXPECT_EQ(p.failed_level("a"), 5);
  EXPECT_EQ(p.failed_level("b"), 1);
  EXPECT_EQ(p.failed_level("c"), 1);
  EXPECT_EQ(p.failed_level("d"), 3);
  EXPECT_EQ(p.failed_level("e"), 1);
}

TEST_F(ProgressTest, FlagsAreTruthyAndCountersReadTheIntegerPart) {
  dir.write("config/progress.json",
            R"({"t": true, "f": false, "one": 1, "zero": 0.0, "s": "x", "empty": "", "arr": [0], "obj": {},
                "tripTimes": 4.9, "wallTimes": "12", "totalKills": null, "totalSteps": false})");
  GameProgress p(save());
  for (const char* key : {"t", "one", "s", "arr"}) EXPECT_TRUE(p.flag(key)) << key;
  for (const char* key : {"f", "zero", "empty", "obj", "absent"}) EXPECT_FALSE(p.flag(key)) << key;
  EXPECT_EQ(p.trip_times(), 4);
  EXPECT_EQ(p.wall_times(), 12);
  EXPECT_EQ(p.total_kills(), 0);
  EXPECT_EQ(p.total_steps(), 0);
  EXPECT_EQ(p.memories_lost(), 0);
}

TEST_F(ProgressTest, AnAchievementReportMayGoDownButNeverLeavesAHundred) {
  GameProgress p(save());
  p.submit_achievement("act1", 80);
  p.submit_achievement("act1", 40);
  EXPECT_EQ(p.game_center_percent("act1"), 40);
  p.submit_achievement("act1", 250);
  EXPECT_EQ(p.game_center_percent("act1"), 100);
  const std::string before = read_file(save());
  p.submit_achievement("act1", 10);
  EXPECT_EQ(p.game_center_percent("act1"), 100);
  EXPECT_EQ(read_file(save()), before);  // nothing was written
  EXPECT_EQ(p.game_center_percent("never"), 0);
}

TEST_F(ProgressTest, OnlyAWholeHundredSetsTheAchievementsOwnKey) {
  GameProgress p(save());
  p.set_percentage_for_achievement(99.9, "level_2");
  EXPECT_EQ(p.game_center_percent("level_2"), 99.9);
  EXPECT_FALSE(p.flag("level_2"));
  EXPECT_FALSE(p.achievement_completed("level_2"));
  p.set_percentage_for_achievement(100, "level_1");
  EXPECT_TRUE(p.flag("level_1"));
  EXPECT_TRUE(p.achievement_completed("level_1"));
  EXPECT_EQ(on_disk(save()).value("level_1", false), true);
}

TEST_F(ProgressTest, TheSmallerKeysOfTheStore) {
  GameProgress p(save());
  EXPECT_EQ(p.get_last_playlist(), "");
  p.save_last_playlist("vh2_menu");
  p.save_skippable_sound("");
  p.save_skippable_sound("vh2_1_intro");
  p.save_dilemma_status(false, "dilemma_1");
  p.player_did_play_level("vh2_4");
  p.just_played_level_end_sound("vh2_1_fail_a");
  GameProgress again(save());
  EXPECT_EQ(again.get_last_playlist(), "vh2_menu");
  EXPECT_TRUE(again.can_skip_sound("vh2_1_intro"));
  EXPECT_FALSE(again.can_skip_sound(""));
  EXPECT_FALSE(again.values().contains(""));
  EXPECT_TRUE(again.values().contains("dilemma_1"));
  EXPECT_FALSE(again.get_dilemma_status("dilemma_1"));
  EXPECT_EQ(again.last_played_level(), "vh2_4");
  EXPECT_TRUE(again.has_played_level_end_sound("vh2_4"));
  EXPECT_TRUE(again.has_played_level_end_sound("vh2_1_fail_a"));
}

}  // namespace
}  // namespace vh2
