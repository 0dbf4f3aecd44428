// The per-level changes to parsed level data and the sounds added to banks.
#include "world/level_additions.h"

#include <gtest/gtest.h>

#include "core/message_names.h"
#include "core/trigger.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using test::Json;
using test::LevelRig;
using test::MapBuilder;
using test::TempDir;

// Throws instead of returning null, so a misspelt agent name fails the test and shows that name.
// The reference points into data and is good only as long as data is.
const LevelObject& agent_of(const LevelData& data, const std::string& name) {
  const LevelObject* a = data.agent(name);
  if (!a) throw std::runtime_error("no agent " + name);
  return *a;
}

// (type, statement) of every trigger, in order.
std::vector<std::pair<std::string, std::string>> statements(const LevelObject& object) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Trigger& t : object.triggers) out.emplace_back(t.trigger_type, t.raw);
  return out;
}

TEST(LevelAdditions, EveryStatementOfTheTablesParses) {
  // Both tables go through the parser row by row. The agent and the text are part of the failure
  // message, because the loop alone wouldn't tell which row is broken.
  for (const auto& agent : level_additions::AGENTS())
    for (const auto& s : agent.triggers)
      EXPECT_TRUE(parse_trigger_statement(s.type, s.text)) << agent.name << ": " << s.text;
  for (const auto& added : level_additions::TRIGGERS())
    EXPECT_TRUE(parse_trigger_statement(added.statement.type, added.statement.text))
        << added.agent << ": " << added.statement.text;
}

TEST(LevelAdditions, IntroGetsThreeSoundAgentsNumberedAfterTheFilesAndInactive) {
  LevelRig rig;
  rig.use_recording_entities();
  auto map = MapBuilder()
                 .agent("Sound", "intro1a", 0, 0, {{"OnSoundEnd", "Other"}})
                 .agent("Collectible", "memory1active", 0, 0)
                 .agent("Sound", "see_fountain_prompt", 0, 0);
  Level& level = rig.load(map, "vh2_Intro");
  // The map's three agents keep the first places, and the added ones follow at indexes 3 to 5,
  // with ids that go on from the file's.
  ASSERT_EQ(level.agents().size(), 6u);
  const std::pair<const char*, std::int64_t> added[] = {
      {"intro1a_timer", 3}, {"intro1a_prompt", 4}, {"keep_going", 5}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(added[i].first);
    auto* a = rig.agent(3 + i);
    EXPECT_EQ(a->name(), added[i].first);
    EXPECT_EQ(a->agent_id, added[i].second);
    EXPECT_EQ(a->activity, (std::vector<bool>{false}));
  }
  const LevelData& data = level.data();
  const LevelObject& prompt = agent_of(data, "intro1a_prompt");
  EXPECT_EQ(prompt.type, "Sound");
  EXPECT_EQ(prompt.x, 70);
  EXPECT_EQ(prompt.y, -38);
  EXPECT_EQ(prompt.applied["gain"], 1.8);
  EXPECT_EQ(prompt.applied["spatialized"], true);
  EXPECT_EQ(prompt.applied["soundList"], "INTRO_SPEECH_training_1a_prompt_SPA_UOS");
  EXPECT_EQ(prompt.raw, prompt.applied);
  // The type is checked by itself because a floating-point value would still compare equal to the
  // same whole number.
  EXPECT_TRUE(agent_of(data, "keep_going").applied["soundPriority"].is_number_integer());

  // Their statements work like file statements: the timer activates the prompt 8 s later.
  auto* timer = rig.agent(3);
  // The agent has one statement for this event. It has a delay, so it waits in delayed() and isn't
  // posted at once.
  EXPECT_EQ(timer->trigger("OnActivate"), 1u);
  ASSERT_EQ(timer->delayed().size(), 1u);
  EXPECT_EQ(timer->delayed()[0].message, VGE_MESSAGE_ActivateAgentWithName);

  // And the file's agents got theirs, after their own.
  using S = std::vector<std::pair<std::string, std::string>>;
  // An added statement goes behind the file's own, so the order given by the level file is kept.
  EXPECT_EQ(statements(agent_of(data, "intro1a")),
            (S{{"OnSoundEnd", "Other"}, {"OnSoundEnd", "ActivateAgentWithName:name=intro1a_timer"}}));
  EXPECT_EQ(statements(agent_of(data, "memory1active")),
            (S{{"OnEnteringShootRange", "DeactivateAgentWithName:name=intro1a_timer;clean=YES"},
               {"OnEnteringShootRange", "DeactivateAgentWithName:name=intro1a_prompt"}}));
}

// The additions need only the parsed data, so no rig is built here. With no agent to go on from,
// the first added id is 1 and not 0.
TEST(LevelAdditions, AddedAgentsOfALevelWithoutAgentsStartAtOne) {
  LevelData data = MapBuilder().parse("vh2_7");
  level_additions::apply(data);
  ASSERT_EQ(data.agents.size(), 2u);
  EXPECT_EQ(data.agents[0].name, "pull_timer");
  EXPECT_EQ(data.agents[0].agent_id, 1);
  EXPECT_EQ(data.agents[1].agent_id, 2);
}

TEST(LevelAdditions, TheShakeLessonNeedsSixteenShakes) {
  LevelRig rig;
  rig.use_recording_entities(false);
  // JSON keys must be unique, so the suffix in OnShake_2 gives the object a second statement for
  // the same event. A single OnShake trigger below counts for both.
  auto map = MapBuilder().agent(
      "Sound", "instruction_shake", 0, 0,
      {{"OnShake", "ActivateAgentWithName:name=after_shake;afterCount=7"}, {"OnShake_2", "Other:afterCount=7"}});
  Level& level = rig.load(map, "vh2_18b");
  const auto& triggers = agent_of(level.data(), "instruction_shake").triggers;
  ASSERT_EQ(triggers.size(), 2u);
  EXPECT_EQ(triggers[0].after_count, "15");
  EXPECT_EQ(triggers[1].after_count, "7");  // not the statement named

  auto* shake = rig.agent(0);
  int first_follow_up = 0, first_other = 0;
  // afterCount is the number of events to let pass: 15 answers on the 16th shake, 7 on the 8th.
  // Draining the bus after each shake ties the first message heard to the shake that caused it.
  for (int i = 1; i <= 20; ++i) {
    shake->trigger("OnShake");
    rig.bus.drain();
    if (!first_follow_up && rig.count(VGE_MESSAGE_ActivateAgentWithName)) first_follow_up = i;
    if (!first_other && rig.count("VGE_MESSAGE_Other")) first_other = i;
  }
  EXPECT_EQ(first_follow_up, 16);
  EXPECT_EQ(first_other, 8);
}

TEST(LevelAdditions, ApplyingTwiceChangesARecordOnce) {
  for (const char* level : {"vh2_Intro", "vh2_14", "vh2_5a"}) {
    SCOPED_TRACE(level);
    // One map serves three kinds of change: vh2_Intro adds agents, vh2_5a adds statements to
    // machine and vh2_14 adds a take to the sound list.
    LevelData data = MapBuilder()
                         .agent("Sound", "intro1a", 0, 0)
                         .agent("Monster", "machine", 0, 0, {{"OnCollide", "Bump"}})
                         .agent("Sound", "use_extinguisher_to_collect_2", 0, 0, {{"soundList", "a"}})
                         .parse(level);
    level_additions::apply(data);
    const std::size_t agents = data.agents.size();
    std::vector<std::size_t> trigger_counts;
    for (const LevelObject& a : data.agents) trigger_counts.push_back(a.triggers.size());
    // A copy taken between the two calls. If the second call appended the take again, the counts
    // of agents and triggers wouldn't show it, but this comparison would.
    const Json list = agent_of(data, "use_extinguisher_to_collect_2").applied["soundList"];
    level_additions::apply(data);
    EXPECT_EQ(data.agents.size(), agents);
    for (std::size_t i = 0; i < agents; ++i) EXPECT_EQ(data.agents[i].triggers.size(), trigger_counts[i]);
    EXPECT_EQ(agent_of(data, "use_extinguisher_to_collect_2").applied["soundList"], list);
    EXPECT_TRUE(data.additions_applied);
  }
}

TEST(LevelAdditions, DropsComeAfterAdditions) {
  LevelData data = MapBuilder()
                       .agent("Monster", "machine", 0, 0,
                              {{"OnSoundEnd", "Gone"}, {"OnSoundEnd_2", "AlsoGone"}, {"OnCollide", "Kept"}})
                       .agent("Sound", "hand_detector", 0, 0,
                              {{"OnLeftHand", "L"}, {"OnRightHand", "R"}, {"OnActivate", "Stays"}})
                       .parse("vh2_5a");
  // A drop goes by agent and event, so both OnSoundEnd statements leave, the one under the _2 key
  // too. The file's OnCollide stays, and the four added statements line up behind it.
  level_additions::apply(data);
  using S = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(statements(agent_of(data, "machine")),
            (S{{"OnCollide", "Kept"},
               {"OnCollide", "DeactivateAgentWithName:name=machine;afterDelay=1"},
               {"OnCollide", "VGE_MESSAGE_DisableWalk:afterDelay=1"},
               {"OnCollide", "VGE_MESSAGE_DisableHands:afterDelay=1"},
               {"OnCollide", "ActivateAgentWithName:name=button;afterDelay=1"}}));
  // The hand detector's drop belongs to another level.
  EXPECT_EQ(agent_of(data, "hand_detector").triggers.size(), 3u);

  // In vh2_1 the same detector loses its statements for the left and right hand and keeps
  // OnActivate, so a drop depends on the level as well as on the agent.
  LevelData one = MapBuilder()
                      .agent("Sound", "hand_detector", 0, 0,
                             {{"OnLeftHand", "L"}, {"OnRightHand", "R"}, {"OnActivate", "Stays"}})
                      .agent("Collectible", "memory3", 0, 0)
                      .parse("vh2_1");
  level_additions::apply(one);
  EXPECT_EQ(statements(agent_of(one, "hand_detector")), (S{{"OnActivate", "Stays"}}));
  // A row for both hands adds each statement once per hand, left first.
  EXPECT_EQ(statements(agent_of(one, "memory3")),
            (S{{"OnLeftHand", "DeactivateAgentWithName:name=open_case_timer;clean=YES"},
               {"OnRightHand", "DeactivateAgentWithName:name=open_case_timer;clean=YES"},
               {"OnLeftHand", "DeactivateAgentWithName:name=open_case_prompt"},
               {"OnRightHand", "DeactivateAgentWithName:name=open_case_prompt"}}));
}

TEST(LevelAdditions, ExtraTakesJoinTheSoundList) {
  LevelData data = MapBuilder()
                       .agent("Sound", "use_extinguisher_to_collect_2", 0, 0, {{"soundList", "14_a&14_b"}})
                       .agent("Sound", "use_extinguisher_to_collect_3", 0, 0)
                       .parse("vh2_14");
  // The take is joined on with the & separator. An agent without a list gets the same text, so its
  // list starts with the separator.
  level_additions::apply(data);
  EXPECT_EQ(agent_of(data, "use_extinguisher_to_collect_2").applied["soundList"],
            "14_a&14_b&14_SPEECH_smash_it_UOS");
  EXPECT_EQ(agent_of(data, "use_extinguisher_to_collect_3").applied["soundList"], "&14_SPEECH_smash_it_UOS");
}

TEST(LevelAdditions, TheWarningSoundNameIsCorrectedInEveryObject) {
  // The two spellings differ only in where the double underscore stands: after 14 in the map,
  // after SPEECH once corrected.
  const Json play = {{"OnEnter", "PlaySound:soundName=14__SPEECH_warning_short"}};
  for (const char* level : {"vh2_14", "vh2_13"}) {
    SCOPED_TRACE(level);
    // The name is put into the room, a floor, an agent and the player, since each holds statements
    // of its own. vh2_13 gets the same map and must keep the old name.
    LevelData data = MapBuilder(400, 300, {{"OnEnter", "PlaySound:soundName=14__SPEECH_warning_short;gain=2"}})
                         .surface("f", 0, 0, 10, 10, play)
                         .agent("Sound", "s", 0, 0, {{"OnActivate", "PlaySound:soundName=14__SPEECH_warning_short"}})
                         .player(0, 0, {{"OnTrip", "PlaySound:soundName=14__SPEECH_warning_short"}})
                         .parse(level);
    level_additions::apply(data);
    const std::string expected =
        std::string(level) == "vh2_14" ? "14_SPEECH__warning_short" : "14__SPEECH_warning_short";
    // The at call throws for a statement without a soundName, so a statement of another kind in
    // this data would fail the test too.
    for (const LevelObject* object : data.objects())
      for (const Trigger& t : object->triggers) EXPECT_EQ(t.parameters.at("soundName"), expected) << object->type;
    // Only the sound name is replaced; the gain in the same statement survives.
    EXPECT_EQ(data.room.triggers.at(0).parameters.at("gain"), "2");
  }
}

TEST(LevelAdditions, InactivityHintsAreReplacedOrRemoved) {
  struct Case {
    const char* level;
    std::optional<std::string> hints;
  };
  // An empty optional means that the hints are removed altogether. vh2_2 is the control and keeps
  // the value from the file.
  const Case cases[] = {
      {"vh2_9", "9_SPEECH_hint"}, {"vh2_10", "10_SPEECH_hint"}, {"vh2_14", std::nullopt},
      {"vh2_18", std::nullopt},   {"vh2_2", "file_hint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    LevelData data = MapBuilder(400, 300, {{"inactivitySounds", "file_hint"}}).parse(c.level);
    level_additions::apply(data);
    ASSERT_EQ(data.inactivity_sound_list.has_value(), c.hints.has_value());
    if (c.hints) {
      EXPECT_EQ(*data.inactivity_sound_list, *c.hints);
    }
  }
}

TEST(LevelAdditions, EnsuredLinesAreDeclaredWhenTheirFileExists) {
  LevelRig rig;
  const std::string file = "sounds/vh2_Intro/INTRO_SPEECH_prompt_no_walk_SPA_UOS.m4a";
  // The result counts the lines declared. It is 0 for vh2_5a while the file is missing, and 0 for
  // vh2_2 even with the file there, because the lines to ensure depend on the level.
  EXPECT_EQ(level_additions::ensure_sounds(*rig.bank, "vh2_5a"), 0);  // no file yet
  rig.dir.write(file, "x");
  EXPECT_EQ(level_additions::ensure_sounds(*rig.bank, "vh2_2"), 0);
  EXPECT_EQ(level_additions::ensure_sounds(*rig.bank, "vh2_5a"), 1);
  ASSERT_TRUE(rig.bank->has("INTRO_SPEECH_prompt_no_walk_SPA_UOS"));
  EXPECT_FALSE(rig.bank->spec("INTRO_SPEECH_prompt_no_walk_SPA_UOS")->spatialized);
  // The call for vh2_5a has already declared this sound, yet it counts again, so the result is not
  // the number of new sounds.
  EXPECT_EQ(level_additions::ensure_sounds(*rig.bank, "vh2_11a"), 1);
}

TEST(LevelAdditions, ExtraSoundsComeFromTheDataRootFirstThenTheResourceRoot) {
  struct Case {
    const char* label;
    bool in_data, in_resources;
    int declared;
  };
  const Case cases[] = {
      {"neither", false, false, 0},
      {"data root", true, false, 2},
      {"resource root", false, true, 2},
      {"both", true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LevelRig rig;
    TempDir data, resources;
    // The folder differs by root: requested_sounds in the data root, requested/sounds in the
    // resource root. One letter is enough as content, since declaring a sound doesn't need valid
    // audio.
    for (const char* file : {"penguin_death_stab.wav", "trip_glass.wav"}) {
      if (c.in_data) data.write(std::string("requested_sounds/") + file, "x");
      if (c.in_resources) resources.write(std::string("requested/sounds/") + file, "x");
    }
    // With both roots filled the count is still 2 and not 4, because each file is declared once,
    // from the first root that has it.
    EXPECT_EQ(level_additions::add_to(*rig.bank, data.path(), resources.path()), c.declared);
    EXPECT_EQ(rig.bank->has(std::string(level_additions::PENGUIN_STAB_DEATH)), c.declared > 0);
    if (c.declared) {
      EXPECT_TRUE(rig.bank->spec(std::string(level_additions::PENGUIN_STAB_DEATH))->spatialized);
      EXPECT_FALSE(rig.bank->spec("requested_trip_glass")->spatialized);
      const auto path = level_additions::sound_path("trip_glass.wav", data.path(), resources.path());
      ASSERT_TRUE(path);
      EXPECT_EQ(*path, c.in_data ? data.path() / "requested_sounds" / "trip_glass.wav"
                                 : resources.path() / "requested" / "sounds" / "trip_glass.wav");
    }
  }
}

TEST(LevelAdditions, OnlyTheTripSoundFoundIsDeclared) {
  LevelRig rig;
  TempDir data, resources;
  resources.write("requested/sounds/trip_glass.wav", "x");
  // Each file is looked up by itself, so a missing stab sound doesn't keep the trip sound out of
  // the bank.
  EXPECT_EQ(level_additions::add_to(*rig.bank, data.path(), resources.path()), 1);
  EXPECT_TRUE(rig.bank->has("requested_trip_glass"));
  EXPECT_FALSE(rig.bank->has(std::string(level_additions::PENGUIN_STAB_DEATH)));
}

}  // namespace
}  // namespace vh2
