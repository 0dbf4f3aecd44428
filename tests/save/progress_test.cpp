// The save file: its layout, merge on write, backup and atomic replace, the
// fallback to the backup, a folder that cannot be written, and the operations'
// edge cases.
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/message_bus.h"
#include "save/achievements.h"
#include "save/game_progress.h"
#include "save/game_tracker.h"
#include "tests/support/player_files.h"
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

// A broken save is never copied over the backup (the last readable save), nor
// overwritten: it is kept aside once, the backup serves, and the player hears
// where the old file went. The same for every way a file is found broken.
TEST_F(ProgressTest, ABrokenSaveIsKeptAsideAndTheBackupServes) {
  const std::string readable_backup = R"({"tripTimes": 3, "vh2_1_locked": true})";
  for (const auto& broken : test::broken_files("\"vh2_5_locked\": true", "zeta")) {
    SCOPED_TRACE(broken.name);
    TempDir d{"vh2progress"};
    const auto path = d.write("config/progress.json", broken.text);
    d.write("config/progress.json.bak", readable_backup);
    test::HeardNotices heard;
    GameProgress p(path);
    EXPECT_EQ(p.trip_times(), 3);
    EXPECT_TRUE(p.is_level_unlocked("vh2_1"));
    const auto kept = test::kept_aside(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0]), broken.text);
    ASSERT_EQ(heard.said.size(), 1u);
    EXPECT_EQ(heard.said[0], "Your saved progress could not be read, so the game goes on from its backup; the old "
                             "file was kept as " + kept[0].string() + ".");
    // Two writes: the first finds no save to back up, the second backs up the first.
    p.set_wall_times(1);
    EXPECT_EQ(read_file(d / "config/progress.json.bak"), readable_backup);
    p.set_wall_times(2);
    EXPECT_EQ(on_disk(d / "config/progress.json.bak").value("wallTimes", 0), 1);
    EXPECT_EQ(on_disk(d / "config/progress.json.bak").value("tripTimes", 0), 3);
    const auto disk = on_disk(path);
    EXPECT_EQ(disk.value("tripTimes", 0), 3);
    EXPECT_EQ(disk.value("wallTimes", 0), 2);
    EXPECT_EQ(test::kept_aside(path), kept);
    EXPECT_EQ(read_file(kept[0]), broken.text);
    EXPECT_EQ(heard.said.size(), 1u);
  }
}

// A broken backup beside a good save (a deep one would crash the load) goes
// aside too; without any readable file the game starts afresh and says so.
TEST_F(ProgressTest, ABrokenBackupIsKeptAsideAndNothingReadableStartsAfresh) {
  const std::string deep = "{\"zeta\": " + std::string(test::DEEP, '[') + std::string(test::DEEP, ']') + "}";
  {
    TempDir d{"vh2progress"};
    const auto path = d.write("config/progress.json", R"({"tripTimes": 5})");
    d.write("config/progress.json.bak", deep);
    test::HeardNotices heard;
    GameProgress p(path);
    EXPECT_EQ(p.trip_times(), 5);
    EXPECT_EQ(read_file(path), R"({"tripTimes": 5})");
    ASSERT_EQ(test::kept_aside(d / "config/progress.json.bak").size(), 1u);
    ASSERT_EQ(heard.said.size(), 1u);
    EXPECT_EQ(heard.said[0].rfind("Your backup save could not be read, so the game goes on from the save itself; "
                                  "the old file was kept as ",
                                  0),
              0u)
        << heard.said[0];
  }
  {
    TempDir d{"vh2progress"};
    const auto path = d.write("config/progress.json", deep);
    test::HeardNotices heard;
    GameProgress p(path);
    EXPECT_EQ(p.values(), nlohmann::json::object());
    ASSERT_EQ(heard.said.size(), 1u);
    EXPECT_NE(heard.said[0].find("so the game starts afresh;"), std::string::npos) << heard.said[0];
    p.set_trip_times(1);
    EXPECT_EQ(on_disk(path).value("tripTimes", 0), 1);
    EXPECT_EQ(read_file(test::kept_aside(path).at(0)), deep);
  }
}

// Broken while the game runs (a hand edit, another copy cut short): kept aside
// at the next write, which goes ahead; the backup keeps the last readable save.
TEST_F(ProgressTest, ASaveBrokenDuringTheRunIsKeptAsideAtTheNextWrite) {
  GameProgress p(save());
  p.set_trip_times(1);
  p.set_trip_times(2);
  const std::string last_backup = read_file(backup());
  dir.write("config/progress.json", "{\"tripTimes\": 2, \"handMade\": \"caf\xe9\"}");
  test::HeardNotices heard;
  p.set_trip_times(3);
  EXPECT_EQ(on_disk(save()).value("tripTimes", 0), 3);
  EXPECT_EQ(read_file(backup()), last_backup);
  ASSERT_EQ(test::kept_aside(save()).size(), 1u);
  EXPECT_EQ(heard.said.size(), 1u);
}

// The backup is a copy made afresh and renamed into place with the game's own
// mode: a read-only save no longer hands its mode to the backup (which then
// blocked every later write), and a backup that cannot be made at all never
// blocks the save itself.
TEST_F(ProgressTest, TheBackupNeverBlocksTheSave) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& save, const fs::path& backup)> arrange;
  };
  const Case cases[] = {
      {"read-only save", [](const fs::path& s, const fs::path&) { fs::permissions(s, fs::perms::owner_read); }},
      {"read-only backup", [](const fs::path&, const fs::path& b) { fs::permissions(b, fs::perms::owner_read); }},
      {"a folder named like the backup",
       [](const fs::path&, const fs::path& b) {
         fs::remove(b);
         fs::create_directories(b / "inside");
       }},
      {"a link as the backup",
       [](const fs::path&, const fs::path& b) {
         fs::remove(b);
         fs::create_symlink(b.parent_path() / "elsewhere.json", b);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d{"vh2progress"};
    const auto path = d / "config/progress.json";
    const auto bak = d / "config/progress.json.bak";
    GameProgress p(path);
    p.set_trip_times(1);
    p.set_trip_times(2);
    c.arrange(path, bak);
    test::HeardNotices heard;
    p.set_trip_times(3);
    p.set_trip_times(4);
    EXPECT_TRUE(heard.said.empty()) << heard.said.front();
    EXPECT_EQ(on_disk(path).value("tripTimes", 0), 4);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    if (!fs::is_directory(bak)) {
      EXPECT_FALSE(fs::is_symlink(bak));
      EXPECT_EQ(on_disk(bak).value("tripTimes", 0), 3);
      EXPECT_EQ(fs::status(bak).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(fs::exists(d / "config/elsewhere.json"));
    GameProgress next_run(path);
    next_run.set_trip_times(5);
    EXPECT_EQ(on_disk(path).value("tripTimes", 0), 5);
  }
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

  // Loaded from the backup: the broken save (kept aside) is replaced by the first set.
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
    // Loading writes nothing; an unreadable save is only moved aside, whole.
    if (c.trips == 2 || c.trips == 0) {
      EXPECT_FALSE(fs::exists(d / "config/progress.json"));
      EXPECT_EQ(read_file(test::kept_aside(d / "config/progress.json").at(0)), c.save);
    } else {
      EXPECT_EQ(read_file(d / "config/progress.json"), c.save);
    }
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
  // Reported once (on the console, without a listener), not at every change.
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

// A failed save is said aloud once, with its reason; again only when a later
// save has succeeded and then failed anew.
TEST_F(ProgressTest, AFailedSaveIsSaidOnceUntilASaveSucceedsAgain) {
  test::HeardNotices heard;
  GameProgress p(save());
  p.set_trip_times(1);
  const auto block = [&] {
    fs::remove_all(dir / "config");
    dir.write("config", "not a folder");
  };
  block();
  p.set_trip_times(2);
  p.set_trip_times(3);
  p.set_wall_times(1);
  ASSERT_EQ(heard.said.size(), 1u);
  const std::string prefix = "Your progress could not be saved: ";
  EXPECT_EQ(heard.said[0].rfind(prefix, 0), 0u) << heard.said[0];
  EXPECT_GT(heard.said[0].size(), prefix.size() + std::string(". The game goes on.").size());
  EXPECT_EQ(heard.said[0].substr(heard.said[0].size() - 19), ". The game goes on.");
  fs::remove(dir / "config");
  p.set_trip_times(4);
  EXPECT_EQ(heard.said.size(), 1u);
  block();
  p.set_trip_times(5);
  p.set_trip_times(6);
  EXPECT_EQ(heard.said.size(), 2u);
}

// Numbers from a hand-edited file at or past the ends of the range, and sums
// that would pass them, stop at the end instead of wrapping round.
TEST_F(ProgressTest, HugeStoredNumbersAndSumsSaturate) {
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  dir.write("config/progress.json",
            R"({"vh2_4_failed": 1e300, "vh2_5_failed": 9223372036854775807, "vh2_6_failed": 18446744073709551615,
                "totalSteps": 1e19, "tripTimes": "99999999999999999999", "wallTimes": -1e300,
                "totalKills": 9223372036854775807})");
  GameProgress p(save());
  EXPECT_EQ(p.failed_level("vh2_4"), MAX);
  EXPECT_EQ(p.failed_level("vh2_5"), MAX);
  EXPECT_EQ(p.failed_level("vh2_6"), MAX);
  EXPECT_EQ(p.total_steps(), MAX);
  EXPECT_EQ(p.trip_times(), MAX);
  EXPECT_EQ(p.wall_times(), std::numeric_limits<std::int64_t>::min());
  MessageBus bus;
  GameTracker tracker(bus);
  tracker.nb_steps = 40;
  update_stats_and_achievements(p, tracker);
  EXPECT_EQ(p.total_steps(), MAX);
  EXPECT_EQ(on_disk(save()).value("vh2_4_failed", std::int64_t{0}), MAX);
}

// Achievement percentages are merged one by one, the higher figure standing:
// a newer backup's figures are not lost to an older save's, and one copy of
// the game never wipes another's complete achievement.
TEST_F(ProgressTest, AchievementFiguresAreMergedOneByOneAndTheHigherStands) {
  dir.write("config/progress.json", R"({"gameCenter": {"act1": 20, "level_1": 100}})");
  dir.write("config/progress.json.bak", R"({"gameCenter": {"act1": 40, "kill25": 48}, "tripTimes": 1})");
  GameProgress p(save());
  EXPECT_EQ(p.game_center_percent("act1"), 40);
  EXPECT_EQ(p.game_center_percent("kill25"), 48);
  EXPECT_EQ(p.game_center_percent("level_1"), 100);

  GameProgress a(save());
  GameProgress b(save());
  a.submit_achievement("kill25", 100);
  a.submit_achievement("act2", 30);
  b.submit_achievement("act1", 60);
  b.submit_achievement("kill25", 52);
  const auto center = on_disk(save())["gameCenter"];
  EXPECT_EQ(center.value("kill25", 0.0), 100);
  EXPECT_EQ(center.value("act2", 0.0), 30);
  EXPECT_EQ(center.value("act1", 0.0), 60);
  EXPECT_EQ(center.value("level_1", 0.0), 100);
}

}  // namespace
}  // namespace vh2
