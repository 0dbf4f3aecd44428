#pragma once
// Changes applied to the parsed data of some levels before they are built, and
// sounds added to every level's bank.
//
// The shipped level files are read as they are; these tables add prompt agents
// that speak recorded lines the levels never wire up, extra trigger statements,
// removed or changed triggers, extra takes of a line, a corrected sound name,
// other inactivity hints, and lines a level borrows from another level's folder.
// Everything is written in the game's own trigger language and applied to the
// LevelData record, so the rest of the engine treats it like file data.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/level_data.h"

namespace vh2 {

class SoundBank;

namespace level_additions {

// A typed property value of an added agent; it serves as both the raw and the
// converted property.
using Value = std::variant<bool, double, std::int64_t, std::string_view>;

struct Property {
  std::string_view key;
  Value value;
};

// One trigger statement: its type ("OnSoundEnd") and its text.
struct Statement {
  std::string_view type;
  std::string_view text;
};

// A Sound agent added to a level.
struct AddedAgent {
  std::string_view level;
  std::string_view name;
  double x;
  double y;
  std::vector<Property> properties;
  std::vector<Statement> triggers;
};

// A statement appended to an agent's triggers.
struct AddedStatement {
  std::string_view level;
  std::string_view agent;
  Statement statement;
};

// Every trigger of the listed types is removed from the agent.
struct DroppedTriggers {
  std::string_view level;
  std::string_view agent;
  std::vector<std::string_view> types;
};

// The trigger of that type whose statement is exactly `statement` gets another after-count.
struct ChangedTrigger {
  std::string_view level;
  std::string_view agent;
  std::string_view type;
  std::string_view statement;
  std::string_view after_count;
};

// A line added to the agent's sound list.
struct ExtraTake {
  std::string_view level;
  std::string_view agent;
  std::string_view line;
};

// In every trigger of every object of the level, a parameter value replaced.
struct Rename {
  std::string_view level;
  std::string_view parameter;
  std::string_view from;
  std::string_view to;
};

// The level's inactivity hints replaced; none means the level has no hints.
struct InactivityHints {
  std::string_view level;
  std::optional<std::string_view> sounds;
};

// A line declared in the level's bank when the bank lacks it, not positioned.
struct EnsuredLine {
  std::string_view level;
  std::string_view name;
  std::string_view file;  // relative to the data root
};

// A sound declared in every level's bank under its own name.
struct ExtraSound {
  std::string_view name;
  std::string_view file;
  bool spatialized;
};

std::span<const AddedAgent> AGENTS();
std::span<const AddedStatement> TRIGGERS();
std::span<const DroppedTriggers> DROP_TRIGGERS();
std::span<const ChangedTrigger> CHANGED_TRIGGERS();
std::span<const ExtraTake> EXTRA_TAKES();
std::span<const Rename> RENAMES();
std::span<const InactivityHints> INACTIVITY();
std::span<const EnsuredLine> ENSURE();
std::span<const ExtraSound> SOUNDS();

// The stabbed death of the follower's knife, added to every bank.
inline constexpr std::string_view PENGUIN_STAB_DEATH = "requested_penguin_death_stab";

// Changes a freshly parsed record for its level; a record is changed once only.
void apply(LevelData& data);

// Declares the level's ensured lines in the bank; how many it accepted.
int ensure_sounds(SoundBank& bank, std::string_view level);
// Declares every extra sound whose file is found; how many the bank accepted.
int add_to(SoundBank& bank);
// The extra sound's file: first under "requested_sounds" in the data root, then
// under "requested/sounds" in the resource root; none when neither has it.
std::optional<std::filesystem::path> sound_path(std::string_view file);
// The same with the two roots given.
std::optional<std::filesystem::path> sound_path(std::string_view file, const std::filesystem::path& data_root,
                                                const std::filesystem::path& resource_root);
int add_to(SoundBank& bank, const std::filesystem::path& data_root, const std::filesystem::path& resource_root);

}  // namespace level_additions
}  // namespace vh2
