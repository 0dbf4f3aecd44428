/*
 * Patches a parsed level's data before the level is built and declares extra sounds in a sound
 * bank. Fixed tables, most of them keyed by level name, hold the changes, and each data table has
 * one function that applies the rows matching the level. apply() runs those functions in a set
 * order and once per LevelData, working on agents, triggers, sound lists and hints in place. Rows
 * naming an agent the level lacks are skipped. The sound functions are separate: they work on a
 * SoundBank and return how many sounds they declared.
 */
#include "world/level_additions.h"

#include <algorithm>

#include "assets/data_pack.h"
#include "audio/sound_bank.h"
#include "core/trigger.h"
#include "util/paths.h"
#include "world/object_properties.h"

namespace vh2::level_additions {

namespace {

// The prompts speak recorded lines the levels never wire up: a timer agent
// starts when the lesson starts and, unless the player acts first, activates
// the prompt a few seconds later.
const std::vector<AddedAgent> ADDED_AGENTS = {
    {"vh2_Intro", "intro1a_timer", 70, -38,
     {{"active", false}, {"collideRadius", 0.0}},
     {{"OnActivate", "ActivateAgentWithName:name=intro1a_prompt;afterDelay=8"}}},
    {"vh2_Intro", "intro1a_prompt", 70, -38,
     {{"active", false},
      {"gain", 1.8},
      {"looping", false},
      {"skippable", false},
      {"soundList", std::string_view("INTRO_SPEECH_training_1a_prompt_SPA_UOS")},
      {"spatialized", true}},
     {{"OnSoundEnd", "DeactivateAgentWithName:name=intro1a_prompt"}}},
    {"vh2_Intro", "keep_going", 72, -36,
     {{"active", false},
      {"gain", 1.8},
      {"looping", false},
      {"skippable", false},
      {"soundList", std::string_view("INTRO_SPEECH_training_thats_it_SPA_UOS")},
      {"soundPriority", std::int64_t{1}},
      {"spatialized", true}},
     {}},
    {"vh2_1", "open_case_timer", -176, -6,
     {{"active", false}, {"collideRadius", 0.0}},
     {{"OnActivate", "ActivateAgentWithName:name=open_case_prompt;afterDelay=8"}}},
    {"vh2_1", "open_case_prompt", -176, -6,
     {{"active", false},
      {"collideRadius", 0.0},
      {"looping", false},
      {"skippable", false},
      {"soundList", std::string_view("1_SPEECH_open_case")},
      {"soundPriority", std::int64_t{2}},
      {"spatialized", false},
      {"wetGain", 0.0}},
     {{"OnSoundEnd", "DeactivateAgentWithName:name=open_case_prompt"}}},
    {"vh2_7", "pull_timer", -255, -73,
     {{"active", false}, {"collideRadius", 0.0}},
     {{"OnActivate", "ActivateAgentWithName:name=pull_prompt;afterDelay=5"}}},
    {"vh2_7", "pull_prompt", -255, -73,
     {{"active", false},
      {"collideRadius", 0.0},
      {"gain", 1.3},
      {"looping", false},
      {"skippable", false},
      {"soundList", std::string_view("7_SPEECH_prompt_pull_yourself_out")},
      {"soundPriority", std::int64_t{3}},
      {"spatialized", false}},
     {{"OnSoundEnd", "DeactivateAgentWithName:name=pull_prompt"}}},
};

// Trigger types for the two hands, used both to add statements and to drop triggers. drop_triggers
// compares them with a trigger's type as exact text.
constexpr std::string_view LEFT = "OnLeftHand";
constexpr std::string_view RIGHT = "OnRightHand";

// A statement added for both hands goes in once per hand, left first.
const std::vector<AddedStatement> ADDED_STATEMENTS = {
    {"vh2_Intro", "intro1a", {"OnSoundEnd", "ActivateAgentWithName:name=intro1a_timer"}},
    {"vh2_Intro", "memory1active", {"OnEnteringShootRange", "DeactivateAgentWithName:name=intro1a_timer;clean=YES"}},
    {"vh2_Intro", "memory1active", {"OnEnteringShootRange", "DeactivateAgentWithName:name=intro1a_prompt"}},
    {"vh2_Intro", "see_fountain_prompt", {"OnSoundEnd", "ActivateAgentWithName:name=keep_going;count=1;afterDelay=0.5"}},
    {"vh2_Intro", "see_gramophone_prompt",
     {"OnSoundEnd", "ActivateAgentWithName:name=keep_going;count=1;afterDelay=0.5"}},
    {"vh2_Intro", "turn_back_to_me_prompt", {"OnActivate", "DeallocAgentWithName:name=keep_going"}},
    {"vh2_1", "smash_instructions", {"OnSoundEnd", "ActivateAgentWithName:name=open_case_timer;count=1"}},
    {"vh2_5a", "machine", {"OnCollide", "DeactivateAgentWithName:name=machine;afterDelay=1"}},
    {"vh2_5a", "machine", {"OnCollide", "VGE_MESSAGE_DisableWalk:afterDelay=1"}},
    {"vh2_5a", "machine", {"OnCollide", "VGE_MESSAGE_DisableHands:afterDelay=1"}},
    {"vh2_5a", "machine", {"OnCollide", "ActivateAgentWithName:name=button;afterDelay=1"}},
    {"vh2_1", "memory3", {LEFT, "DeactivateAgentWithName:name=open_case_timer;clean=YES"}},
    {"vh2_1", "memory3", {RIGHT, "DeactivateAgentWithName:name=open_case_timer;clean=YES"}},
    {"vh2_1", "memory3", {LEFT, "DeactivateAgentWithName:name=open_case_prompt"}},
    {"vh2_1", "memory3", {RIGHT, "DeactivateAgentWithName:name=open_case_prompt"}},
    {"vh2_7", "floor_fall_warning", {"OnSoundEnd", "ActivateAgentWithName:name=pull_timer"}},
    {"vh2_7", "hand_release1", {LEFT, "DeactivateAgentWithName:name=pull_timer;clean=YES"}},
    {"vh2_7", "hand_release1", {RIGHT, "DeactivateAgentWithName:name=pull_timer;clean=YES"}},
    {"vh2_7", "hand_release1", {LEFT, "DeactivateAgentWithName:name=pull_prompt"}},
    {"vh2_7", "hand_release1", {RIGHT, "DeactivateAgentWithName:name=pull_prompt"}},
    {"vh2_18", "memory3", {"OnCollect", "VGE_MESSAGE_DisableWalk"}},
    {"vh2_18", "memory3", {"OnCollect", "DeallocAgentWithName:name=keep_moving"}},
    {"vh2_18", "camera_prompt", {"OnSoundEnd", "VGE_MESSAGE_EnableWalk"}},
    {"vh2_14", "can", {"OnStab", "DeallocAgentWithName:name=warning_can"}},
    {"vh2_14", "can", {"OnStab", "DeallocAgentWithName:name=can_explode"}},
    {"vh2_14", "can", {"OnBeatenSoundEnd", "DeallocAgentWithName:name=can"}},
    {"vh2_14", "can_explode", {"OnStab", "DeallocAgentWithName:name=warning_can"}},
    {"vh2_14", "can_explode", {"OnStab", "DeallocAgentWithName:name=can"}},
    {"vh2_14", "can_explode", {"OnBeatenSoundEnd", "DeallocAgentWithName:name=can_explode"}},
    {"vh2_14", "firework_put_off", {"OnActivate", "DeallocAgentWithName:name=firework_intro"}},
    {"vh2_14", "firework_put_off", {"OnActivate", "DeallocAgentWithName:name=firework_1"}},
    {"vh2_14", "firework_put_off", {"OnActivate", "DeallocAgentWithName:name=warning_firework"}},
    {"vh2_14", "firework_put_off", {"OnActivate", "DeallocAgentWithName:name=can_explode2"}},
    {"vh2_14", "can_explode2", {"OnStab", "DeallocAgentWithName:name=firework_intro"}},
    {"vh2_14", "can_explode2", {"OnStab", "DeallocAgentWithName:name=firework_1"}},
    {"vh2_14", "can_explode2", {"OnStab", "DeallocAgentWithName:name=warning_firework"}},
    {"vh2_14", "can_explode2", {"OnBeatenSoundEnd", "DeallocAgentWithName:name=can_explode2"}},
    {"vh2_16", "memory1", {LEFT, "PlaySound:soundName=16_SPEECH_oncollect_1;afterDelay=1"}},
    {"vh2_16", "memory1", {RIGHT, "PlaySound:soundName=16_SPEECH_oncollect_1;afterDelay=1"}},
    {"vh2_16", "memory2", {LEFT, "PlaySound:soundName=16_SPEECH_oncollect_1;afterDelay=1"}},
    {"vh2_16", "memory2", {RIGHT, "PlaySound:soundName=16_SPEECH_oncollect_1;afterDelay=1"}},
};

// Every trigger of a listed type goes, whatever its statement says. The machine loses what
// followed the end of its sound; the statements added to it above hang on OnCollide instead and so
// stay.
const std::vector<DroppedTriggers> DROPPED = {
    {"vh2_1", "hand_detector", {LEFT, RIGHT}},
    {"vh2_5a", "machine", {"OnSoundEnd"}},
};

// The follow-up of the shake lesson waits for the sixteenth shake.
const std::vector<ChangedTrigger> CHANGED = {
    {"vh2_18b", "instruction_shake", "OnShake", "ActivateAgentWithName:name=after_shake;afterCount=7", "15"},
};

// Each line is put behind the agent's existing sound list, so the recordings already there are
// kept.
const std::vector<ExtraTake> TAKES = {
    {"vh2_14", "use_extinguisher_to_collect_2", "14_SPEECH_smash_it_UOS"},
    {"vh2_14", "use_extinguisher_to_collect_3", "14_SPEECH_smash_it_UOS"},
    {"vh2_18", "keep_moving", "18_SPEECH__keep_moving"},
};

// Replaces a parameter's value, not its key: in vh2_14, a soundName equal to the third field
// becomes the fourth. Other values and other parameters are left alone.
const std::vector<Rename> RENAMED = {
    {"vh2_14", "soundName", "14__SPEECH_warning_short", "14_SPEECH__warning_short"},
};

// A text replaces the level's hint list and nullopt removes it. A level without a row keeps the
// list from its own data.
const std::vector<InactivityHints> HINTS = {
    {"vh2_9", "9_SPEECH_hint"},
    {"vh2_10", "10_SPEECH_hint"},
    {"vh2_14", std::nullopt},
    {"vh2_18", std::nullopt},
};

// These two levels use a line whose recording lies in the folder of vh2_Intro, so the file is
// given by its full relative path.
const std::vector<EnsuredLine> ENSURED = {
    {"vh2_5a", "INTRO_SPEECH_prompt_no_walk_SPA_UOS", "sounds/vh2_Intro/INTRO_SPEECH_prompt_no_walk_SPA_UOS.m4a"},
    {"vh2_11a", "INTRO_SPEECH_prompt_no_walk_SPA_UOS", "sounds/vh2_Intro/INTRO_SPEECH_prompt_no_walk_SPA_UOS.m4a"},
};

// Name in the bank, file name and whether the sound is spatialized. The rows carry no level, so
// add_to offers them to whichever bank it is given.
const std::vector<ExtraSound> EXTRA_SOUNDS = {
    {PENGUIN_STAB_DEATH, "penguin_death_stab.wav", true},
    {"requested_trip_glass", "trip_glass.wav", false},
};

// Turns a table value into JSON of the matching type, so false stays a boolean, 1.8 a
// floating-point number and an int64 an integer.
nlohmann::ordered_json json_of(const Value& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        // The view is copied into a string because the JSON value has to own its text.
        if constexpr (std::is_same_v<T, std::string_view>)
          return std::string(v);
        else
          return v;
      },
      value);
}

// Returns the first agent with the name, or null. The pointer leads into data.agents and is void
// once that vector grows, so it must not be kept across add_agents.
LevelObject* agent_named(LevelData& data, std::string_view name) {
  for (LevelObject& agent : data.agents)
    if (agent.name == name) return &agent;
  return nullptr;
}

// New agents are numbered after the largest id in the level: with ids 3, 7 and 5, the added ones
// get 8, 9 and so on in table order. A level without agents starts at 1.
void add_agents(LevelData& data) {
  std::int64_t next = 1;
  if (!data.agents.empty()) {
    // Starting from a real id rather than 0 keeps the rule for negative ids too: -5 and -2 lead to
    // -1.
    std::int64_t largest = data.agents.front().agent_id;
    for (const LevelObject& agent : data.agents) largest = std::max(largest, agent.agent_id);
    next = largest + 1;
  }
  for (const AddedAgent& added : ADDED_AGENTS) {
    if (added.level != data.name) continue;
    LevelObject object;
    object.type = "Sound";
    object.cls = "VGESound";
    object.name = std::string(added.name);
    object.x = added.x;
    object.y = added.y;
    object.agent_id = next++;
    for (const Property& property : added.properties) object.raw[std::string(property.key)] = json_of(property.value);
    // Both sets of properties start equal. add_takes later changes only the applied one, so raw
    // keeps the values as first given.
    object.applied = object.raw;
    // A statement that cannot be parsed is left out without a report, and the agent is still
    // added.
    for (const Statement& statement : added.triggers)
      if (auto trigger = parse_trigger_statement(statement.type, statement.text)) object.triggers.push_back(*trigger);
    data.agents.push_back(std::move(object));
  }
}

// Appends each parsed statement behind the triggers the agent already has. Two rows for the same
// agent and type, such as the OnCollide rows of the machine, become two separate triggers in table
// order.
void add_statements(LevelData& data) {
  for (const AddedStatement& added : ADDED_STATEMENTS) {
    if (added.level != data.name) continue;
    LevelObject* agent = agent_named(data, added.agent);
    if (!agent) continue;
    if (auto trigger = parse_trigger_statement(added.statement.type, added.statement.text))
      agent->triggers.push_back(*trigger);
  }
}

// Removes by trigger type alone, so a statement that add_statements put in under a dropped type
// would go as well. No row in the tables does that at present.
void drop_triggers(LevelData& data) {
  for (const DroppedTriggers& dropped : DROPPED) {
    if (dropped.level != data.name) continue;
    LevelObject* agent = agent_named(data, dropped.agent);
    if (!agent) continue;
    std::erase_if(agent->triggers, [&](const Trigger& t) {
      return std::find(dropped.types.begin(), dropped.types.end(), t.trigger_type) != dropped.types.end();
    });
  }
}

// Both the type and the full statement text must match, so a level whose statement is worded
// differently is left as it is. Only the parsed count changes: the instruction_shake trigger then
// waits on 15, while its raw text still reads afterCount=7.
void change_triggers(LevelData& data) {
  for (const ChangedTrigger& changed : CHANGED) {
    if (changed.level != data.name) continue;
    LevelObject* agent = agent_named(data, changed.agent);
    if (!agent) continue;
    for (Trigger& trigger : agent->triggers)
      if (trigger.trigger_type == changed.type && trigger.raw == changed.statement)
        trigger.after_count = std::string(changed.after_count);
  }
}

void add_takes(LevelData& data) {
  for (const ExtraTake& take : TAKES) {
    if (take.level != data.name) continue;
    LevelObject* agent = agent_named(data, take.agent);
    if (!agent) continue;
    // The list is read through the property reader and written back to the applied properties. A
    // list "a" for use_extinguisher_to_collect_2 becomes "a&14_SPEECH_smash_it_UOS", with '&'
    // between the entries.
    const std::string old = properties::Reader(*agent).text("soundList").value_or(std::string());
    agent->applied["soundList"] = old + "&" + std::string(take.line);
  }
}

// Visits the triggers of the room, paths, floors, agents and player, since a statement with the
// old value can hang on any of them.
void rename_parameters(LevelData& data) {
  for (const Rename& rename : RENAMED) {
    if (rename.level != data.name) continue;
    const auto fix = [&](LevelObject& object) {
      for (Trigger& trigger : object.triggers) {
        auto it = trigger.parameters.find(std::string(rename.parameter));
        if (it != trigger.parameters.end() && it->second == rename.from) it->second = std::string(rename.to);
      }
    };
    fix(data.room);
    for (LevelObject& object : data.paths) fix(object);
    for (LevelObject& object : data.floors) fix(object);
    for (LevelObject& object : data.agents) fix(object);
    if (data.player) fix(*data.player);
  }
}

// Removing the list means Level::load finds none and sets no hints; a message can still give the
// level a list later.
void replace_hints(LevelData& data) {
  for (const InactivityHints& hints : HINTS) {
    if (hints.level != data.name) continue;
    if (hints.sounds)
      data.inactivity_sound_list = nlohmann::ordered_json(std::string(*hints.sounds));
    else
      data.inactivity_sound_list.reset();
  }
}

}  // namespace

// The spans look into tables with static storage, so they stay valid while the program runs. They
// give read-only access to the same rows that apply() and the sound functions use.
std::span<const AddedAgent> AGENTS() { return ADDED_AGENTS; }
std::span<const AddedStatement> TRIGGERS() { return ADDED_STATEMENTS; }
std::span<const DroppedTriggers> DROP_TRIGGERS() { return DROPPED; }
std::span<const ChangedTrigger> CHANGED_TRIGGERS() { return CHANGED; }
std::span<const ExtraTake> EXTRA_TAKES() { return TAKES; }
std::span<const Rename> RENAMES() { return RENAMED; }
std::span<const InactivityHints> INACTIVITY() { return HINTS; }
std::span<const EnsuredLine> ENSURE() { return ENSURED; }
std::span<const ExtraSound> SOUNDS() { return EXTRA_SOUNDS; }

// The flag travels with the data, so a second call does nothing. Without it the added agents would
// appear twice under new ids, statements would double, and each extra take would be appended
// again.
void apply(LevelData& data) {
  if (data.additions_applied) return;
  data.additions_applied = true;
  // Additions come before drops, so statements added to an agent survive a
  // drop of other types on it.
  add_agents(data);
  // Placed after the agents, so that a statement could also be added to an agent from
  // ADDED_AGENTS, and before the renames, so that added statements are covered by them too.
  add_statements(data);
  drop_triggers(data);
  change_triggers(data);
  add_takes(data);
  rename_parameters(data);
  replace_hints(data);
}

// Counts only the lines for which the bank reports success. A level without rows in the table
// gives 0 and leaves the bank untouched.
int ensure_sounds(SoundBank& bank, std::string_view level) {
  int declared = 0;
  for (const EnsuredLine& line : ENSURED)
    if (line.level == level && bank.ensure(std::string(line.name), std::string(line.file), false)) ++declared;
  return declared;
}

// The data root comes first, so a file there takes precedence over one of the same name under the
// resource root. For trip_glass.wav the order is requested_sounds/trip_glass.wav under the data
// root, then requested/sounds/trip_glass.wav under the resource root. Absent when neither is a
// file.
std::optional<std::filesystem::path> sound_path(std::string_view file, const std::filesystem::path& data_root,
                                                const std::filesystem::path& resource_root) {
  for (const std::filesystem::path& candidate :
       {data_root / "requested_sounds" / file, resource_root / "requested" / "sounds" / file})
    if (datapack::isfile(candidate)) return candidate;
  return std::nullopt;
}

// The same search with the game bundle as data root and the program's own resource root.
std::optional<std::filesystem::path> sound_path(std::string_view file) {
  return sound_path(file, game_bundle(), paths::resource_root());
}

// A sound whose file is in neither place is skipped and does not stop the others, so the result
// runs from 0 to the number of rows. A caller that needs all of them has to compare the count
// itself.
int add_to(SoundBank& bank, const std::filesystem::path& data_root, const std::filesystem::path& resource_root) {
  int declared = 0;
  for (const ExtraSound& extra : EXTRA_SOUNDS) {
    const auto path = sound_path(extra.file, data_root, resource_root);
    // The path is tested first, because it may be absent and is dereferenced in the call. The
    // bank's answer decides whether the sound is counted.
    if (path && bank.add_file(std::string(extra.name), *path, extra.spatialized)) ++declared;
  }
  return declared;
}

int add_to(SoundBank& bank) { return add_to(bank, game_bundle(), paths::resource_root()); }

}  // namespace vh2::level_additions
