/*
 * Pins down how trigger statements are read from level data, which property keys hold them for
 * which agent type, and in what order they come out. Single statements go through
 * parse_trigger_statement, whole property sets through parse_triggers and trigger_keys, and script
 * names through message_name. Order matters throughout: triggers are grouped by the type's own
 * list of names first and by their place in the properties second. Some rules about accepted input
 * types are checked when the file is compiled.
 */
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/message_names.h"
#include "core/trigger.h"
#include "core/trigger_keys.h"

namespace vh2 {
namespace {

using nlohmann::ordered_json;
using Strings = std::map<std::string, std::string>;
using Opt = std::optional<std::string>;

// One statement and what it should parse to. When kept is false the remaining fields are not
// looked at. The options stay text, and an option that is absent differs from one that is present
// but empty.
struct StatementCase {
  const char* statement;
  bool kept;
  const char* name;
  Strings parameters;
  Opt count, after_count, after_delay, min_delay, max_delay;
};

// One colon parts the name from the parameters, semicolons part the pairs, and a pair needs
// exactly one equals sign. One bad pair drops the whole statement, so "X:name=a;" fails on the
// empty pair after the semicolon. With a second colon the parameters are ignored instead and the
// name is kept: "X:a=1:b=2" is X without parameters.
TEST(TriggerStatement, Grammar) {
  // Spaces are kept in names, keys and values, and the last of two equal keys wins. Option names
  // are matched with their case, so "Count" is an ordinary parameter while "count" is taken out of
  // the parameters.
  const StatementCase cases[] = {
      {"DisableWalk", true, "DisableWalk", {}, {}, {}, {}, {}, {}},
      {"ActivateAgentWithName:name=keep_going;count=1;afterDelay=0.5", true, "ActivateAgentWithName",
       {{"name", "keep_going"}}, "1", {}, "0.5", {}, {}},
      {"X:afterCount=3;minDelay=1;maxDelay=2.5", true, "X", {}, {}, "3", {}, "1", "2.5"},
      {"X:", false, "", {}, {}, {}, {}, {}, {}},
      {"X:name=a;", false, "", {}, {}, {}, {}, {}, {}},
      {"X:a=b=c", false, "", {}, {}, {}, {}, {}, {}},
      {"X:a;b=1", false, "", {}, {}, {}, {}, {}, {}},
      {"X:a=1:b=2", true, "X", {}, {}, {}, {}, {}, {}},
      {"X::a=1", true, "X", {}, {}, {}, {}, {}, {}},
      {"", true, "", {}, {}, {}, {}, {}, {}},
      {" X : a = b", true, " X ", {{" a ", " b"}}, {}, {}, {}, {}, {}},
      {"X:a=1;a=2", true, "X", {{"a", "2"}}, {}, {}, {}, {}, {}},
      {"X:count=1;count=4", true, "X", {}, "4", {}, {}, {}, {}},
      {"X:Count=1;AfterDelay=2", true, "X", {{"Count", "1"}, {"AfterDelay", "2"}}, {}, {}, {}, {}, {}},
      {"X:a=", true, "X", {{"a", ""}}, {}, {}, {}, {}, {}},
      {"X:count=;afterDelay=abc", true, "X", {}, "", {}, "abc", {}, {}},
      {"VGE_ACTION_Shake", true, "VGE_ACTION_Shake", {}, {}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto trigger = parse_trigger_statement("OnActivate", c.statement);
    ASSERT_EQ(trigger.has_value(), c.kept);
    // A dropped statement has no fields to compare.
    if (!trigger) continue;
    EXPECT_EQ(trigger->trigger_type, "OnActivate");
    EXPECT_EQ(trigger->key, "OnActivate");
    // The raw text stays whole, including options that were moved out of the parameters.
    EXPECT_EQ(trigger->raw, c.statement);
    EXPECT_EQ(trigger->notification_name, c.name);
    EXPECT_EQ(trigger->parameters, c.parameters);
    EXPECT_EQ(trigger->count, c.count);
    EXPECT_EQ(trigger->after_count, c.after_count);
    // Not checked for being a number at this stage: "abc" comes through as written.
    EXPECT_EQ(trigger->after_delay, c.after_delay);
    EXPECT_EQ(trigger->min_delay, c.min_delay);
    EXPECT_EQ(trigger->max_delay, c.max_delay);
  }
}

TEST(TriggerStatement, CloneIsIndependent) {
  auto original = *parse_trigger_statement("OnLoad", "PlaySound:soundName=a");
  Trigger copy = original.clone();
  // If the clone shared its parameter map, this write would show up in the original below.
  copy.parameters["soundName"] = "b";
  EXPECT_EQ(original.parameters.at("soundName"), "a");
  EXPECT_NE(copy, original);
}

TEST(MessageNames, ScriptNamesAreMappedIntoTheMessageFamily) {
  const std::string prefix(MESSAGE_PREFIX);
  EXPECT_EQ(message_name("DisableWalk"), VGE_MESSAGE_DisableWalk);
  // A name that already has the prefix passes unchanged and does not get it twice.
  EXPECT_EQ(message_name(VGE_MESSAGE_DisableWalk), VGE_MESSAGE_DisableWalk);
  // Scripts cannot fake a player action or an input event.
  EXPECT_EQ(message_name(VGE_ACTION_Shake), prefix + std::string(VGE_ACTION_Shake));
  EXPECT_EQ(message_name(VGE_INPUT_DoubleTap), prefix + std::string(VGE_INPUT_DoubleTap));
  EXPECT_EQ(message_name(""), prefix);
  // The prefix is matched exactly, case included.
  EXPECT_EQ(message_name("vge_message_X"), prefix + "vge_message_X");
  // A prefix that lacks its last character does not count as one, so the full prefix goes in front
  // of it.
  EXPECT_EQ(message_name(prefix.substr(0, prefix.size() - 1)), prefix + prefix.substr(0, prefix.size() - 1));
}

TEST(MessageNames, EachNameIsUniqueAndInOneFamily) {
  std::set<std::string_view> seen;
  for (std::string_view name : MESSAGE_NAMES) {
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    // Stays zero when no family matches, which the first check below reports.
    std::size_t prefix = 0;
    for (std::string_view family : {ACTION_PREFIX, INPUT_PREFIX, MESSAGE_PREFIX}) {
      if (name.starts_with(family)) prefix = family.size();
    }
    EXPECT_GT(prefix, 0u) << name << " is in no family";
    // The name must go on after its family prefix.
    EXPECT_GT(name.size(), prefix) << name << " is a bare prefix";
  }
}

struct KeyCase {
  const char* type;
  const char* key;
  const char* name;  // empty when no trigger key
};

TEST(TriggerKeys, WhichKeysAreTriggersOfWhichType) {
  // A key is a trigger name of its type, alone or followed by an underscore and any suffix, even
  // an empty one: OnActivate_ counts, OnActivated does not. Type and key are matched with their
  // case. Each type has its own names, so OnChase works for a Monster but not for a Follower, and
  // an unknown type has none.
  const KeyCase cases[] = {
      {"Monster", "OnActivate", "OnActivate"},
      {"Monster", "OnActivate_2", "OnActivate"},
      {"Monster", "OnActivate_", "OnActivate"},
      {"Monster", "OnActivated", ""},
      {"Monster", "onActivate", ""},
      {"Monster", "OnClapTooMuch", "OnClapTooMuch"},
      {"Monster", "OnClapTooMuch_3", "OnClapTooMuch"},
      {"Monster", "OnChase", "OnChase"},
      {"Monster", "OnSoundEnd", ""},
      {"Monster", "OnGagging", ""},
      {"Sound", "OnSoundEnd", "OnSoundEnd"},
      {"Sound", "OnSkip_2", "OnSkip"},
      {"Sound", "OnCollect", ""},
      {"Collectible", "OnCollect", "OnCollect"},
      {"Fireworks", "OnGoOff", "OnGoOff"},
      {"Follower", "OnProximity", "OnProximity"},
      {"Follower", "OnChase", ""},
      {"Player", "OnGagging", "OnGagging"},
      {"Player", "OnEmptyHand_2", "OnEmptyHand"},
      {"Player", "OnActivate", ""},
      {"Room", "OnEnter", "OnEnter"},
      {"Room", "OnStillLimit", "OnStillLimit"},
      {"Surface", "OnDeadlyYes", "OnDeadlyYes"},
      {"Surface", "OnLoad", ""},
      {"Path", "OnEnter", ""},
      {"NPC", "OnActivate", ""},
      {"monster", "OnActivate", ""},
      {"", "OnActivate", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trigger_name_of_key(c.type, c.key), c.name) << c.type << " " << c.key;
  }
}

TEST(TriggerKeys, ParseGroupsByTypeOrderThenFileOrder) {
  // The bar separates statements within one value. "Loaded|" therefore holds a second, empty
  // statement, which is kept with an empty name, and "Third;x" has no colon, so all of it is the
  // name. "Broken:" is the one that does not parse.
  const auto properties = ordered_json::parse(R"({
    "OnClap": "Clapped",
    "OnActivate_2": "Second:name=b",
    "collideRadius": "3",
    "OnActivate": "First:name=a|Broken:|Third;x",
    "OnActivated": "NotATrigger",
    "OnLoad": "Loaded|",
    "OnSoundEnd": "NotAMonsterTrigger"
  })");
  const ParsedTriggers parsed = parse_triggers("Monster", properties);
  struct Expected {
    const char* type;
    const char* key;
    const char* name;
  };
  // OnLoad comes before OnActivate, which comes before OnClap, in the agent list.
  const Expected expected[] = {
      {"OnLoad", "OnLoad", "Loaded"},
      {"OnLoad", "OnLoad", ""},
      {"OnActivate", "OnActivate_2", "Second"},
      {"OnActivate", "OnActivate", "First"},
      {"OnActivate", "OnActivate", "Third;x"},
      {"OnClap", "OnClap", "Clapped"},
  };
  // Must stop the test on a mismatch, because the loop below indexes both lists.
  ASSERT_EQ(parsed.triggers.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parsed.triggers[i].trigger_type, expected[i].type);
    EXPECT_EQ(parsed.triggers[i].key, expected[i].key);
    EXPECT_EQ(parsed.triggers[i].notification_name, expected[i].name);
  }
  EXPECT_EQ(parsed.triggers[3].parameters.at("name"), "a");
  // A dropped statement is reported with its key and its text, and the statements around it in the
  // same value survive.
  EXPECT_EQ(parsed.dropped, std::vector<std::string>{"OnActivate: Broken:"});
  // These are the keys as written, with their suffixes, not the trigger types.
  EXPECT_EQ(trigger_keys("Monster", properties),
            (std::set<std::string>{"OnActivate", "OnActivate_2", "OnClap", "OnLoad"}));
  // The same properties give a sound agent its OnSoundEnd and nothing changes for paths.
  EXPECT_EQ(trigger_keys("Sound", properties),
            (std::set<std::string>{"OnActivate", "OnActivate_2", "OnClap", "OnLoad", "OnSoundEnd"}));
  // A Path has no trigger names at all, so the same properties give it nothing.
  EXPECT_TRUE(parse_triggers("Path", properties).triggers.empty());
  EXPECT_TRUE(trigger_keys("Path", properties).empty());
}

TEST(TriggerKeys, ValuesAreReadAsText) {
  // Values that are no strings are turned into text and then parsed as statements, so 2.0 keeps
  // its decimal and becomes the name "2.0".
  const auto properties = ordered_json::parse(R"({"OnEnter": 5, "OnExit": 2.0, "OnJump": true})");
  const ParsedTriggers parsed = parse_triggers("Surface", properties);
  ASSERT_EQ(parsed.triggers.size(), 3u);
  EXPECT_EQ(parsed.triggers[0].notification_name, "true");  // OnJump precedes OnEnter among floor names
  EXPECT_EQ(parsed.triggers[1].notification_name, "5");
  EXPECT_EQ(parsed.triggers[2].notification_name, "2.0");
}

TEST(TriggerKeys, PropertiesThatAreNoObjectHoldNoTriggers) {
  // The array and the string contain a trigger name, but as a value and not as a key, so it must
  // not be picked up.
  for (const auto& value : {ordered_json(nullptr), ordered_json::array({"OnLoad"}), ordered_json("OnLoad")}) {
    EXPECT_TRUE(parse_triggers("Player", value).triggers.empty()) << value.dump();
    EXPECT_TRUE(trigger_keys("Player", value).empty()) << value.dump();
  }
}

// Properties sorted by key have lost the file order that statements of one
// type fire in, so the sorted JSON form is no input (and is not converted).
template <class Properties>
concept TriggerInput = requires(const Properties& p) {
  // These calls are never run; the concept only asks whether they would compile.
  parse_triggers("Room", p);
  trigger_keys("Room", p);
};
static_assert(TriggerInput<PropertyTexts>);
static_assert(TriggerInput<nlohmann::ordered_json>);
// Breaks the build if a new overload or an implicit conversion starts to accept key-sorted JSON.
static_assert(!TriggerInput<nlohmann::json>);

TEST(TriggerKeys, TextPropertiesGiveTheirTriggersInFileOrder) {
  // OnStep is written first but comes last, because OnEnter precedes it among the Room names.
  // Within OnEnter the written order holds, so B comes before C.
  const PropertyTexts texts = {{"OnStep", "A:count=2"}, {"OnEnter_2", "B"}, {"OnEnter", "C"}};
  const ParsedTriggers parsed = parse_triggers("Room", texts);
  ASSERT_EQ(parsed.triggers.size(), 3u);
  EXPECT_EQ(parsed.triggers[0].notification_name, "B");
  EXPECT_EQ(parsed.triggers[1].notification_name, "C");
  EXPECT_EQ(parsed.triggers[2].count, "2");
  EXPECT_EQ(trigger_keys("Room", texts), (std::set<std::string>{"OnEnter", "OnEnter_2", "OnStep"}));
}

}  // namespace
}  // namespace vh2
