/*
 * Checks how the key and controller bindings are loaded, looked up, spoken, compared and saved. A
 * load starts from the defaults and lays a readable file of the current version over them; a
 * missing, outdated or broken file leaves the defaults in force, and usually writes them out. Only
 * a broken file is kept aside and announced to the player. Names are folded to lower case, and
 * lookups list actions in the table's own order, whatever order they were bound in. Most tests
 * work in a temporary folder, so each starts from known files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "input/key_map.h"
#include "input/pad_map.h"
#include "tests/support/player_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "util/json_file.h"
#include "util/paths.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Names = std::vector<std::string>;
using test::TempDir;

// What a saved table should look like when read back. The JSON object sorts its members, so
// comparing with it says nothing about the order of actions; action_order is there for that.
json bindings_as_json(const BindingTable::Bindings& table, int version) {
  json out = json::object();
  for (const auto& [action, names] : table) out[action] = names;
  out["_version"] = version;
  return out;
}

// The actions in the table's order, which the lookups and conflict lists follow.
std::vector<std::string> action_order(const BindingTable& table) {
  std::vector<std::string> out;
  for (const auto& [action, names] : table.bindings()) out.push_back(action);
  return out;
}

// ---------------------------------------------------------------- first run

TEST(Bindings, FirstRunWritesBothFilesWithTheFullDefaultsSortedAndIndented) {
  TempDir dir;
  KeyMap keys;
  PadMap pad;
  keys.load(dir / "config/keys.json");
  pad.load(dir / "config/controller.json");

  auto key_file = read_json_file(dir / "config/keys.json");
  auto pad_file = read_json_file(dir / "config/controller.json");
  // Both are optionals dereferenced below, so the test has to stop here if either file is missing
  // or unreadable.
  ASSERT_TRUE(key_file && pad_file);
  EXPECT_EQ(*key_file, bindings_as_json(KeyMap::default_bindings(), 1));
  EXPECT_EQ(*pad_file, bindings_as_json(PadMap::default_bindings(), 1));
  EXPECT_EQ((*key_file)["foot_left"], json::array({"a"}));
  EXPECT_EQ((*pad_file)["turn_left"], json::array());
  // 25 actions and the "_version" member; an action added to the defaults raises both counts.
  EXPECT_EQ(key_file->size(), 26u);
  EXPECT_EQ(pad_file->size(), 26u);

  // Sorted members, two-space indentation: "_version" sorts first, then "cancel".
  auto text = test::read_file(dir / "config/keys.json");
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test.
  EXPECT_EQ(text.rfind("{\n  \"_version\": 1,\n  \"cancel\": [\n    \"escape\",\n    \"backspace\"\n  ],\n", 0), 0u)
      << text;
  EXPECT_EQ(keys.path(), dir / "config/keys.json");
}

TEST(Bindings, LoadWithoutWritingLeavesAMissingFileMissing) {
  TempDir dir;
  KeyMap keys;
  keys.load(dir / "keys.json", /*write_default=*/false);
  EXPECT_FALSE(fs::exists(dir / "keys.json"));
  EXPECT_EQ(keys.bindings(), KeyMap::default_bindings());
}

TEST(Bindings, AFailedFirstWriteKeepsTheDefaultsInForce) {
  TempDir dir;
  // A plain file stands where the parent folder would have to be, so the folder cannot be created
  // and the write fails.
  dir.write("blocker", "a file where a folder should be");
  KeyMap keys;
  EXPECT_NO_THROW(keys.load(dir / "blocker/keys.json"));
  EXPECT_EQ(keys.keys_for(Action::FOOT_LEFT), Names{"a"});
}

TEST(Bindings, AConfigFolderThatCannotBeMadeLeavesTheDefaultsInForce) {
  // An installed copy unpacked in the temporary folder writes under the user's
  // data folder, where a file named config stands in the folder's place.
  TempDir install{"vh2-install"};
  // Apart from the install folder, so that the program and the player's data do not share a root.
  TempDir data{"vh2-xdg"};
  const fs::path exe = install / "bindings_probe";
  fs::copy_file(BINDINGS_PROBE, exe);
  data.write("vesper-hollow-ii/config", "not a folder");
  test::ProcessOptions options;
  // Both variables point into the temporary folder, which keeps the probe away from the real
  // user's data.
  options.env = {{"XDG_DATA_HOME", data.path().string()}, {"HOME", data.path().string()}};
  const auto r = test::run_process({exe.string()}, options);
  // The probe turns an exception into exit code 1, so 0 means that neither load threw.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("keys.foot_left=a\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pad.foot_left="), std::string::npos) << r.out;
  // The obstacle must survive: the game may not remove a player's file to make room for its
  // folder.
  EXPECT_TRUE(fs::is_regular_file(data / "vesper-hollow-ii/config"));
}

TEST(Bindings, DefaultPathsAreInTheConfigFolderOfTheWritableRoot) {
  EXPECT_EQ(KeyMap().default_path(), paths::writable_root() / "config" / "keys.json");
  EXPECT_EQ(PadMap().default_path(), paths::writable_root() / "config" / "controller.json");
  // Neither map is loaded or saved in this test, so the folder's presence does not hang on a load
  // here.
  EXPECT_TRUE(fs::is_directory(paths::writable_root() / "config"));
}

// ---------------------------------------------------------------- versions

struct VersionCase {
  std::string version_member;  // the text after "_version": (empty: no member)
  bool file_used;              // the file's bindings are in force
  bool file_rewritten;         // the file now holds the defaults
  bool kept_aside = false;     // the player's file was kept aside, whole
};

class KeyFileVersion : public ::testing::TestWithParam<VersionCase> {};

// Whatever the version, the file's two bindings differ from the defaults ("a" and "escape"), so
// the lookups show which side is in force.
TEST_P(KeyFileVersion, DecidesWhetherTheFileIsUsedReplacedOrLeftAlone) {
  const auto& c = GetParam();
  TempDir dir;
  std::string text = "{\"foot_left\": [\"z\"], \"pause\": [\"p\"]";
  // Pasted in as raw JSON, so a row can give a number, a quoted string, an array or nothing at
  // all.
  if (!c.version_member.empty()) text += ", \"_version\": " + c.version_member;
  text += "}";
  auto path = dir.write("keys.json", text);

  // Made before the load, so that a notice given during it is heard.
  test::HeardNotices heard;
  KeyMap keys;
  keys.load(path);

  EXPECT_EQ(keys.keys_for("foot_left"), c.file_used ? Names{"z"} : Names{"a"});
  EXPECT_EQ(keys.keys_for("pause"), c.file_used ? Names{"p"} : Names{"escape"});
  const auto kept = test::kept_aside(path);
  EXPECT_EQ(kept.size(), c.kept_aside ? 1u : 0u);
  // The notice goes with the kept file: an outdated file is replaced without a word, a malformed
  // one is announced.
  EXPECT_EQ(heard.said.size(), c.kept_aside ? 1u : 0u);
  if (c.kept_aside && !kept.empty()) {
    EXPECT_EQ(test::read_file(kept[0]), text);
  }
  if (c.file_rewritten) {
    EXPECT_EQ(read_json_file(path), bindings_as_json(KeyMap::default_bindings(), 1));
  } else {
    // Compared as text, so a file that is used must not even be reformatted; one with version 1.7
    // keeps its 1.7.
    EXPECT_EQ(test::read_file(path), text);
  }
}

// The fraction is dropped, not rounded: 1.7 counts as 1 and is used, while 0.5 counts as 0 and is
// replaced. Rounding up would turn them into 2 and 1. Spaces around a quoted number do not matter.
// A null version is treated like a missing one, but an empty string is malformed.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFileVersion,
    ::testing::Values(
        // The current version, however it is written.
        VersionCase{"1", true, false}, VersionCase{"1.0", true, false}, VersionCase{"1.7", true, false},
        VersionCase{"\"1\"", true, false}, VersionCase{"\" 1 \"", true, false},
        // Another version, or none: an older build's file is replaced by the defaults.
        VersionCase{"", false, true}, VersionCase{"null", false, true}, VersionCase{"0", false, true},
        VersionCase{"2", false, true}, VersionCase{"-1", false, true}, VersionCase{"\"0\"", false, true},
        VersionCase{"0.5", false, true},
        // Not a number at all: treated as a malformed file, which the player
        // keeps aside while the defaults take its place.
        VersionCase{"\"x\"", false, true, true}, VersionCase{"\"1x\"", false, true, true},
        VersionCase{"\"\"", false, true, true}, VersionCase{"true", false, true, true},
        VersionCase{"[1]", false, true, true}, VersionCase{"{}", false, true, true}));

TEST(Bindings, AControllerFileOfAnotherVersionIsReplaced) {
  TempDir dir;
  // "b" differs from the default "a" for confirm, so the lookup below tells whether the old file
  // was used.
  auto path = dir.write("controller.json", R"({"_version": 0, "confirm": ["b"]})");
  PadMap pad;
  pad.load(path);
  EXPECT_EQ(pad.buttons_for(Action::CONFIRM), Names{"a"});
  EXPECT_EQ(read_json_file(path), bindings_as_json(PadMap::default_bindings(), 1));
}

// ---------------------------------------------------------------- malformed files

// A binding file the game cannot read is kept aside once (never written over),
// the player hears where, and the defaults serve and are written in its place.
// The same for both files and every way a file is found broken.
TEST(Bindings, ABrokenFileIsKeptAsideAndTheDefaultsTakeItsPlace) {
  auto cases = test::broken_files("\"foot_left\": [\"z\"], \"_version\": 1", "confirm");
  // The added cases are readable text or valid JSON whose top level is not an object. The array
  // even wraps a complete bindings object, which must not be picked out of it.
  cases.push_back({"array", "[{\"foot_left\": [\"z\"], \"_version\": 1}]"});
  cases.push_back({"text", "\"foot_left\""});
  cases.push_back({"empty", ""});
  // Lets both tables go through the same checks; `what` is the wording the notice uses for that
  // file.
  struct File {
    const char* name;
    const char* what;
    // Returns the bindings by value, because the map that loaded them is gone when the lambda
    // ends.
    std::function<BindingTable::Bindings(const fs::path&)> load;
    BindingTable::Bindings defaults;
  };
  const File files[] = {
      {"keys.json", "key bindings",
       [](const fs::path& p) {
         KeyMap keys;
         keys.load(p);
         return keys.bindings();
       },
       KeyMap::default_bindings()},
      {"controller.json", "controller bindings",
       [](const fs::path& p) {
         PadMap pad;
         pad.load(p);
         return pad.bindings();
       },
       PadMap::default_bindings()},
  };
  for (const auto& file : files) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(file.name) + ": " + c.name);
      // A new folder for each case, so a file kept aside by an earlier one cannot be counted here.
      TempDir dir;
      auto path = dir.write(file.name, c.text);
      test::HeardNotices heard;
      EXPECT_EQ(file.load(path), file.defaults);
      const auto kept = test::kept_aside(path);
      // Stops the whole test, remaining cases included, since kept[0] is read next.
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(test::read_file(kept[0]), c.text);
      ASSERT_EQ(heard.said.size(), 1u);
      EXPECT_EQ(heard.said[0], "Your " + std::string(file.what) +
                                   " could not be read, so the defaults apply; the old file was kept as " +
                                   kept[0].string() + ".");
      // After the old file has been moved aside, its path holds the defaults at the current
      // version.
      EXPECT_EQ(read_json_file(path), bindings_as_json(file.defaults, 1));
    }
  }
}

TEST(Bindings, AFolderInPlaceOfTheFileIsLeftAlone) {
  TempDir dir;
  fs::create_directories(dir / "keys.json");
  KeyMap keys;
  keys.load(dir / "keys.json");
  // A folder cannot be read as a file or replaced by one, so the load goes on with the defaults
  // without throwing.
  EXPECT_EQ(keys.bindings(), KeyMap::default_bindings());
  EXPECT_TRUE(fs::is_directory(dir / "keys.json"));
}

// ---------------------------------------------------------------- reading members

TEST(Bindings, FileMembersAreReadLowerCasedOverTheDefaults) {
  TempDir dir;
  auto path = dir.write("keys.json", R"({
    "_version": 1,
    "foot_left": ["A"],
    "foot_right": "D",
    "hand_left": [],
    "shake": ["Left Ctrl", 7, true],
    "zeta_dance": ["Z"],
    "alpha_bow": ["B"]
  })");
  KeyMap keys;
  keys.load(path);
  EXPECT_EQ(keys.keys_for("foot_left"), Names{"a"});
  EXPECT_EQ(keys.keys_for("foot_right"), Names{"d"});  // not an array: the default stays
  // An empty array is a choice to unbind and is kept, unlike a missing member or one that is not
  // an array.
  EXPECT_EQ(keys.keys_for("hand_left"), Names{});
  EXPECT_EQ(keys.describe("hand_left"), "unbound");
  // Array items that are not strings are turned into their text, not dropped.
  EXPECT_EQ(keys.keys_for("shake"), (Names{"left ctrl", "7", "true"}));
  EXPECT_EQ(keys.keys_for("hand_right"), Names{"e"});  // missing from the file
  // The name asked for is lowered as well, so callers may pass either case.
  EXPECT_EQ(keys.actions_for("A"), Names{"foot_left"});
  EXPECT_EQ(keys.actions_for("a"), Names{"foot_left"});

  // Actions this build does not know follow the known ones, in the file's order,
  // and survive a save.
  auto order = action_order(keys);
  // The 25 known actions and the two unknown ones from the file.
  ASSERT_EQ(order.size(), 27u);
  // "zeta_dance" stands first in the file; reading the members in sorted order would put
  // "alpha_bow" here.
  EXPECT_EQ(order[25], "zeta_dance");
  EXPECT_EQ(order[26], "alpha_bow");
  // The unknown action shares "z" with a default binding and is reported after it, as its place in
  // the order demands.
  EXPECT_EQ(keys.actions_for("z"), (Names{"review_back", "zeta_dance"}));
  // A file written before the speech keys existed gets their defaults.
  EXPECT_EQ(keys.keys_for("repeat_line"), Names{"r"});
  EXPECT_EQ(keys.keys_for("stop_speech"), (Names{"left shift", "right shift"}));
  // Without an argument the file just loaded is written over.
  keys.save();
  auto saved = read_json_file(path);
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["zeta_dance"], json::array({"z"}));
  EXPECT_EQ((*saved)["_version"], 1);
}

// ---------------------------------------------------------------- lookups

struct SharedKeyCase {
  std::string key;
  Names actions;
};

class SharedKeys : public ::testing::TestWithParam<SharedKeyCase> {};

TEST_P(SharedKeys, ReportTheirActionsInBindingOrder) {
  // Never loaded: a new map holds the defaults already and needs no file.
  KeyMap keys;
  EXPECT_EQ(keys.actions_for(GetParam().key), GetParam().actions);
}

// The lists are in table order, not alphabetical: "up" gives phone_upright before menu_up. A key
// bound to nothing gives an empty list.
INSTANTIATE_TEST_SUITE_P(Cases, SharedKeys,
                         ::testing::Values(SharedKeyCase{"return", {"confirm", "skip"}},
                                           SharedKeyCase{"RETURN", {"confirm", "skip"}},
                                           SharedKeyCase{"keypad enter", {"confirm", "skip"}},
                                           SharedKeyCase{"up", {"phone_upright", "menu_up"}},
                                           SharedKeyCase{"down", {"phone_sideways", "menu_down"}},
                                           SharedKeyCase{"left", {"turn_left", "menu_left"}},
                                           SharedKeyCase{"escape", {"pause", "cancel"}},
                                           SharedKeyCase{"backspace", {"cancel"}},
                                           SharedKeyCase{"right ctrl", {"shake"}},
                                           SharedKeyCase{"=", {"volume_up"}},
                                           SharedKeyCase{"page down", {"volume_down"}},
                                           SharedKeyCase{"left shift", {"stop_speech"}},
                                           SharedKeyCase{"y", {}}));

TEST(Bindings, RebindingPutsTheActionInItsPlaceInTheBindingOrder) {
  KeyMap keys;
  keys.bind(Action::HAND_LEFT, {"D"});
  EXPECT_EQ(keys.actions_for("d"), (Names{"foot_right", "hand_left"}));
  EXPECT_EQ(keys.describe(Action::HAND_LEFT), "d");
  // Binding replaces the action's whole list, so its old key no longer leads anywhere.
  EXPECT_EQ(keys.actions_for("q"), Names{});

  keys.bind("shake", {"left ctrl", "Page Up"});
  EXPECT_EQ(keys.describe("shake"), "left ctrl or page up");
  // Shake was bound last yet is listed first; had the rebinding moved it to the end, volume_up
  // would precede it.
  EXPECT_EQ(keys.actions_for("page up"), (Names{"shake", "volume_up"}));

  keys.reset();
  EXPECT_EQ(keys.bindings(), KeyMap::default_bindings());
}

TEST(Bindings, KeysForGivesACopy) {
  KeyMap keys;
  auto list = keys.keys_for(Action::CONFIRM);
  // Changes only the returned list; the lookup below must not see "space".
  list.push_back("space");
  EXPECT_EQ(keys.keys_for(Action::CONFIRM), (Names{"return", "keypad enter"}));
  // An unknown action gives an empty list, the same answer as an unbound one.
  EXPECT_EQ(keys.keys_for("no_such_action"), Names{});
}

struct DescribeCase {
  std::string action;
  Names buttons;  // bound first when not empty-marked
  // Needed because an empty list is itself a binding: {} with true unbinds the action, {} with
  // false leaves its default.
  bool rebind;
  std::string spoken;
};

class PadDescribe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(PadDescribe, SpeaksEachButtonByItsLabel) {
  PadMap pad;
  if (GetParam().rebind) pad.bind(GetParam().action, GetParam().buttons);
  EXPECT_EQ(pad.describe(GetParam().action), GetParam().spoken);
}

// A label may contain "or", so cancel's text names two buttons, not four. A button without a label
// is spoken by its stored name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadDescribe,
    ::testing::Values(DescribeCase{"turn_left", {}, false, "unbound"},
                      DescribeCase{"cancel", {}, false, "B, or circle or Back, or share"},
                      DescribeCase{"foot_left", {}, false, "Left trigger, L2"},
                      DescribeCase{"confirm", {"RightShoulder", "guide"}, true, "Right shoulder, R1 or Guide"},
                      DescribeCase{"shake", {"paddle1"}, true, "paddle1"},
                      DescribeCase{"shake", {}, true, "unbound"}));

TEST(Bindings, KeyDescriptionsJoinTheKeyNames) {
  KeyMap keys;
  // The stored names are joined here, unlike in the hints, where the same keys are spoken as "Left
  // Control or Right Control".
  EXPECT_EQ(keys.describe(Action::SHAKE), "left ctrl or right ctrl");
  EXPECT_EQ(keys.describe(Action::VOLUME_DOWN), "page down or -");
  keys.bind(Action::SKIP, {});
  EXPECT_EQ(keys.describe(Action::SKIP), "unbound");
}

struct LabelCase {
  std::string name;
  std::string label;
};

class ButtonLabels : public ::testing::TestWithParam<LabelCase> {};

// An unknown name comes back exactly as given, capitals included, although the lookup ignores
// case.
TEST_P(ButtonLabels, IgnoreCaseAndPassUnknownNamesThrough) {
  EXPECT_EQ(button_label(GetParam().name), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonLabels,
                         ::testing::Values(LabelCase{"lefttrigger", "Left trigger, L2"},
                                           LabelCase{"LEFTTRIGGER", "Left trigger, L2"},
                                           LabelCase{"DpUp", "D-pad up"}, LabelCase{"start", "Start, or options"},
                                           LabelCase{"rightstick", "Right stick click, R3"},
                                           LabelCase{"Paddle1", "Paddle1"}, LabelCase{"", ""}));

TEST(Bindings, EveryDefaultButtonHasALabel) {
  for (const auto& [action, buttons] : PadMap::default_bindings()) {
    // A name without a label is returned unchanged, so a label equal to its name means the label
    // is missing. Actions with no default button add nothing to check.
    for (const auto& b : buttons) EXPECT_NE(button_label(b), b) << action;
  }
}

// ---------------------------------------------------------------- conflicts

TEST(Bindings, TheDefaultKeysConflictNowhereInPlay) {
  KeyMap keys;
  // "return" serves both confirm and skip by default, so an empty result shows that the call
  // without arguments does not compare every action.
  EXPECT_TRUE(keys.conflicts().empty());
}

TEST(Bindings, ConflictsListEveryKeyBoundToTwoOfTheGivenActions) {
  KeyMap keys;
  // "a" and "A" fold to one key, and shake must still be listed once under it.
  keys.bind(Action::SHAKE, {"a", "A", "left ctrl"});
  keys.bind(Action::HAND_RIGHT, {"a"});
  auto found = keys.conflicts();
  // Shake and hand_right join foot_left, which has "a" by default. Stopping here keeps the lookup
  // below from adding an empty entry to the map.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found["a"], (Names{"foot_left", "hand_right", "shake"}));

  auto menus = keys.conflicts({"confirm", "skip", "cancel", "pause"});
  // Return, keypad enter and escape. Backspace belongs to cancel alone, so it is no conflict.
  EXPECT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus["return"], (Names{"confirm", "skip"}));
  EXPECT_EQ(menus["keypad enter"], (Names{"confirm", "skip"}));
  // Cancel was named before pause in the question, but the answer keeps the table's order.
  EXPECT_EQ(menus["escape"], (Names{"pause", "cancel"}));
}

// ---------------------------------------------------------------- saving

TEST(Bindings, SaveGoesToTheGivenPathElseTheLoadedOne) {
  TempDir dir;
  PadMap pad;
  pad.load(dir / "controller.json");
  pad.bind(Action::SHAKE, {"X", "Y"});
  EXPECT_EQ(pad.save(), dir / "controller.json");
  // The folder "other" does not exist yet; the save has to create it.
  EXPECT_EQ(pad.save(dir / "other/copy.json"), dir / "other/copy.json");
  // Saving a copy elsewhere does not change which file the map belongs to.
  EXPECT_EQ(pad.path(), dir / "controller.json");

  // Both files are read by a new map, so the bindings found must come from disk.
  for (auto path : {dir / "controller.json", dir / "other/copy.json"}) {
    PadMap again;
    again.load(path);
    EXPECT_EQ(again.buttons_for(Action::SHAKE), (Names{"x", "y"})) << path;
    EXPECT_EQ(again.bindings(), pad.bindings()) << path;
  }
}

TEST(Bindings, AFailedSaveReachesTheCaller) {
  TempDir dir;
  // A folder under the file's own name makes the write fail.
  fs::create_directories(dir / "keys.json");
  KeyMap keys;
  // A load passes over a failed write of the defaults, but a save was asked for, so its caller has
  // to learn that nothing was stored.
  EXPECT_THROW(keys.save(dir / "keys.json"), std::runtime_error);
}

}  // namespace
}  // namespace vh2
