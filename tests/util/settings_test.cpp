#include "util/settings.h"

#include <gtest/gtest.h>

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
            "{\n  \"ambienceVolumeDb\": 0.0,\n  \"blindIntro\": true,\n  \"checkUpdates\": true,\n"
            "  \"effectsVolumeDb\": 0.0,\n  \"lastVersion\": \"\",\n  \"musicVolumeDb\": 0.0,\n"
            "  \"pcInstructions\": true,\n  \"shakeWhoosh\": true,\n  \"skipExplanation\": true,\n"
            "  \"skipPing\": true,\n  \"turnRateDegreesPerSecond\": 120.0,\n  \"voicesVolumeDb\": 0.0\n}\n");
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

TEST(Settings, BrokenOrForeignFileIsLeftUntouchedAndDefaultsApply) {
  for (std::string text : {"{not json", "[1, 2, 3]", "\"just text\"", ""}) {
    TempDir dir;
    auto path = dir.write("settings.json", text);
    Settings s(path);
    EXPECT_DOUBLE_EQ(s.turn_rate(), 120.0) << text;
    EXPECT_TRUE(s.check_updates()) << text;
    EXPECT_EQ(test::read_file(path), text);
    // A later change overwrites it with a whole, valid file.
    s.set_turn_rate(150);
    auto written = read_json_file(path);
    ASSERT_TRUE(written) << text;
    EXPECT_EQ((*written)["turnRateDegreesPerSecond"], 150.0);
  }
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
