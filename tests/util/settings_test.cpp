#include "util/settings.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "tests/support/player_files.h"
#include "tests/support/temp_dir.h"
#include "util/json_file.h"

namespace vh2 {
namespace {

using nlohmann::json;
using test::TempDir;

Settings from_file(const TempDir& dir, const std::string& text) {
  return Settings(dir.write("config/settings.json", text));
}

TEST(Settings, MissingFileIsCreatedWithDefaultsSortedAndIndented) {
  TempDir dir;
  Settings s(dir / "settings.json");
  auto text = test::read_file(dir / "settings.json");
  EXPECT_EQ(text,
            "{\n  \"ambienceVolumeDb\": 0.0,\n  \"blindIntro\": true,\n  \"captions\": false,\n  \"checkUpdates\": true,\n"
            "  \"effectsVolumeDb\": 0.0,\n  \"lastVersion\": \"\",\n  \"musicVolumeDb\": 0.0,\n"
            "  \"pcInstructions\": true,\n  \"shakeWhoosh\": true,\n  \"skipExplanation\": true,\n"
            "  \"skipPing\": true,\n  \"speechPitch\": null,\n  \"speechRate\": null,\n  \"speechVoice\": \"\",\n"
            "  \"speechVolume\": null,\n  \"turnRateDegreesPerSecond\": 120.0,\n  \"voicesVolumeDb\": 0.0\n}\n");
  EXPECT_DOUBLE_EQ(s.turn_rate(), 120.0);
}

TEST(Settings, GroupVolumesAreDecibelsFromMinusFortyToZero) {
  TempDir dir;
  // A file from before the group volumes plays everything at +0.
  auto old = from_file(dir, R"({"blindIntro": false, "turnRateDegreesPerSecond": 90})");
  EXPECT_EQ(old.get("voicesVolumeDb"), 0.0);
  EXPECT_FALSE(old.blind_intro());
  const std::pair<json, double> cases[] = {{-6, -6}, {"-12", -12}, {3, 0}, {-90, -40}, {"loud", 0}, {nullptr, 0}};
  for (const auto& [given, stored] : cases) EXPECT_EQ(old.set("musicVolumeDb", given), stored) << given;
}

// The system voice's numbers are whole and within -100..100, or null: the
// speech server's own setting, which a file from before them keeps. A voice's
// name cannot carry a line end into the server's protocol.
TEST(Settings, SpeechSettingsAreWholeNumbersOrTheServersOwn) {
  TempDir dir;
  auto old = from_file(dir, R"({"speechRate": 40, "speechVoice": "Alan\r\nQUIT", "lastVersion": "1.2"})");
  EXPECT_EQ(old.get("speechRate"), 40);
  EXPECT_EQ(old.get("speechPitch"), nullptr) << "a file without it keeps the server's own";
  EXPECT_EQ(old.get("speechVoice"), "AlanQUIT");
  const std::pair<json, json> cases[] = {{-33.4, -33}, {"15", 15}, {250, 100}, {-1000, -100}, {"fast", nullptr},
                                         {nullptr, nullptr}, {true, nullptr}};
  for (const auto& [given, stored] : cases) EXPECT_EQ(old.set("speechVolume", given), stored) << given;

  old.set("speechPitch", 20);
  old.set("musicVolumeDb", -10);
  old.set("blindIntro", false);
  old.restore_defaults();
  Settings reread(old.path());
  auto defaults = Settings::defaults();
  defaults["lastVersion"] = "1.2";  // the version that last ran is no setting
  EXPECT_EQ(reread.values(), defaults);
}

TEST(Settings, CaptionsStartOffAndAreKeptLikeTheOtherSwitches) {
  TempDir dir;
  // A file from before captions leaves them off; a file can switch them on.
  auto old = from_file(dir, R"({"blindIntro": false})");
  EXPECT_FALSE(old.captions());
  EXPECT_TRUE(old.toggle("captions"));
  EXPECT_TRUE(Settings(old.path()).captions()) << "saved at once";
  auto on = from_file(dir, R"({"captions": "on"})");
  EXPECT_TRUE(on.captions());
}

TEST(Settings, RestoringTheDefaultsKeepsOnlyTheVersionThatLastRan) {
  TempDir dir;
  auto s = from_file(dir, R"({"captions": true, "blindIntro": false, "musicVolumeDb": -12,
                              "turnRateDegreesPerSecond": 300, "lastVersion": "1.4.0"})");
  s.restore_defaults();
  auto expected = Settings::defaults();
  expected["lastVersion"] = "1.4.0";
  EXPECT_EQ(s.values(), expected);
  EXPECT_EQ(Settings(s.path()).values(), expected) << "saved";
}

struct TurnRateCase {
  std::string file_value;
  double expected;
};

class TurnRateFromFile : public ::testing::TestWithParam<TurnRateCase> {};

TEST_P(TurnRateFromFile, ReadsClampedOrDefault) {
  TempDir dir;
  auto s = from_file(dir, "{\"turnRateDegreesPerSecond\": " + GetParam().file_value + "}");
  EXPECT_DOUBLE_EQ(s.turn_rate(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TurnRateFromFile,
                         ::testing::Values(TurnRateCase{"1000", 400.0}, TurnRateCase{"\"fast\"", 120.0},
                                           TurnRateCase{"10", 30.0}, TurnRateCase{"\"200\"", 200.0},
                                           TurnRateCase{"\" 75.5 \"", 75.5}, TurnRateCase{"\"90 fast\"", 120.0},
                                           TurnRateCase{"null", 120.0}, TurnRateCase{"true", 120.0},
                                           TurnRateCase{"[1]", 120.0}, TurnRateCase{"135", 135.0}));

struct ToggleCase {
  std::string file_value;
  bool expected;
};

class ToggleFromFile : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleFromFile, ReadsTheTrueWords) {
  TempDir dir;
  auto s = from_file(dir, "{\"blindIntro\": " + GetParam().file_value + "}");
  EXPECT_EQ(s.blind_intro(), GetParam().expected) << GetParam().file_value;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToggleFromFile,
                         ::testing::Values(ToggleCase{"\"Yes\"", true}, ToggleCase{"0", false},
                                           ToggleCase{"\"off\"", false}, ToggleCase{"\"ON\"", true},
                                           ToggleCase{"1", true}, ToggleCase{"\"TRUE\"", true},
                                           ToggleCase{"false", false}, ToggleCase{"true", true},
                                           ToggleCase{"null", false}, ToggleCase{"2", false}));

TEST(Settings, ExtraKeysAreDroppedAtTheNextChange) {
  TempDir dir;
  auto path = dir.write("settings.json", R"({"blindIntro": false, "volume": 3, "other": "x"})");
  Settings s(path);
  EXPECT_FALSE(s.blind_intro());
  // Loading alone does not rewrite the player's file.
  EXPECT_NE(test::read_file(path).find("volume"), std::string::npos);
  s.toggle("skipPing");
  auto written = read_json_file(path);
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->contains("volume"));
  EXPECT_FALSE(written->contains("other"));
  EXPECT_EQ((*written)["skipPing"], false);
  EXPECT_EQ((*written)["blindIntro"], false);
}

// A file the game cannot read holds the player's choices somewhere: it is kept
// aside once (never written over), the player hears where, and the defaults
// serve and are written in its place.
TEST(Settings, ABrokenFileIsKeptAsideTheDefaultsApplyAndThePlayerIsTold) {
  auto cases = test::broken_files("\"turnRateDegreesPerSecond\": 195", "blindIntro");
  for (const char* foreign : {"[1, 2, 3]", "\"just text\"", ""}) cases.push_back({foreign, foreign});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto path = dir.write("settings.json", c.text);
    test::HeardNotices heard;
    Settings s(path);
    EXPECT_DOUBLE_EQ(s.turn_rate(), 120.0);
    EXPECT_TRUE(s.check_updates());
    const auto kept = test::kept_aside(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::read_file(kept[0]), c.text);
    ASSERT_EQ(heard.said.size(), 1u);
    EXPECT_EQ(heard.said[0], "Your settings could not be read, so the defaults apply; the old file was kept as " +
                                 kept[0].string() + ".");
    EXPECT_EQ(read_json_file(path), Settings::defaults());
    s.set_turn_rate(150);
    EXPECT_EQ((*read_json_file(path))["turnRateDegreesPerSecond"], 150.0);
    EXPECT_EQ(test::read_file(kept[0]), c.text);
    EXPECT_EQ(heard.said.size(), 1u);
  }
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A change replaces the file in one step: never truncated and rewritten in
// place, where a kill or a full disk midway left an empty file and the next
// start wrote the defaults over the player's choices.
TEST(Settings, AChangeReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  Settings first(dir / "settings.json");
  first.set_turn_rate(195);
  first.set("checkUpdates", false);
  const std::string chosen = test::read_file(dir / "settings.json");
  // Another name for the same file sees a rewrite in place, not a replacement.
  std::filesystem::create_hard_link(dir / "settings.json", dir / "seen.json");
  first.set_turn_rate(210);
  EXPECT_EQ(test::read_file(dir / "seen.json"), chosen);
  EXPECT_DOUBLE_EQ(Settings(dir / "settings.json").turn_rate(), 210.0);

  // A disk that fills up during the write: the child may write no more than 16 bytes.
  const std::string before = test::read_file(dir / "settings.json");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Settings s(dir / "settings.json");
    s.set_turn_rate(300);
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::read_file(dir / "settings.json"), before);
  Settings after(dir / "settings.json");
  EXPECT_DOUBLE_EQ(after.turn_rate(), 210.0);
  EXPECT_FALSE(after.check_updates());
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
}

// Whatever the umask of whoever started the game, the file is the player's alone.
TEST(Settings, TheFileIsCreatedWithThePlayersOwnMode) {
  TempDir dir;
  const mode_t saved = ::umask(0);
  Settings s(dir / "settings.json");
  s.set_turn_rate(135);
  ::umask(saved);
  EXPECT_EQ(mode_of(dir / "settings.json"), 0600u);
}

// A link in the file's place is never written through: one to a readable file
// is replaced by the file itself, a dangling one is left and nothing is made
// where it points.
TEST(Settings, ALinkIsReplacedOrRefusedNeverWrittenThrough) {
  TempDir dir;
  const auto target = dir.write("elsewhere/settings.json", R"({"turnRateDegreesPerSecond": 150})");
  std::filesystem::create_symlink(target, dir / "settings.json");
  Settings s(dir / "settings.json");
  EXPECT_DOUBLE_EQ(s.turn_rate(), 150.0);
  s.set_turn_rate(165);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "settings.json"));
  EXPECT_DOUBLE_EQ(Settings(dir / "settings.json").turn_rate(), 165.0);
  EXPECT_EQ(test::read_file(target), R"({"turnRateDegreesPerSecond": 150})");

  TempDir other;
  std::filesystem::create_symlink(other / "nowhere.json", other / "settings.json");
  Settings dangling(other / "settings.json");
  dangling.set_turn_rate(180);
  EXPECT_FALSE(std::filesystem::exists(other / "nowhere.json"));
}

TEST(Settings, SetGetToggleAdjust) {
  TempDir dir;
  Settings s(dir / "settings.json");
  EXPECT_EQ(s.set("lastVersion", json(nullptr)), "");
  EXPECT_EQ(s.set("lastVersion", json(12)), "12");
  EXPECT_EQ(s.last_version(), "12");
  EXPECT_FALSE(s.toggle("shakeWhoosh"));
  EXPECT_TRUE(s.toggle("shakeWhoosh"));
  EXPECT_DOUBLE_EQ(s.adjust("turnRateDegreesPerSecond", 15), 135.0);
  EXPECT_DOUBLE_EQ(s.adjust("turnRateDegreesPerSecond", 1000), 400.0);
  EXPECT_DOUBLE_EQ(s.adjust("turnRateDegreesPerSecond", -1000), 30.0);
  EXPECT_THROW(s.set("volume", json(1)), std::invalid_argument);
  // Every change is on disk at once.
  Settings again(dir / "settings.json");
  EXPECT_DOUBLE_EQ(again.turn_rate(), 30.0);
  EXPECT_EQ(again.last_version(), "12");
}

TEST(Settings, UnwritableFileIsIgnored) {
  TempDir dir;
  // The settings "file" is a folder: every write fails, and nothing escapes.
  std::filesystem::create_directories(dir / "settings.json");
  Settings s(dir / "settings.json");
  EXPECT_NO_THROW(s.set_turn_rate(200));
  EXPECT_DOUBLE_EQ(s.turn_rate(), 200.0);
}

}  // namespace
}  // namespace vh2
