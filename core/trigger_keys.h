#pragma once
// Which properties of a level object are trigger statements, and their parsing.
//
// A property key is a trigger key of an object type when it equals one of the
// type's trigger names or begins with that name and "_" (a second statement
// list of one event is written `OnActivate_2`). Object types without a list of
// their own (paths, agent types that are not built) have no triggers.
#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/trigger.h"

namespace vh2 {

inline constexpr std::array<std::string_view, 17> AGENT_TRIGGER_NAMES = {
    "OnLoad",   "OnLeftHand", "OnRightHand", "OnPathEnd", "OnEnteringShootRange", "OnDeactivate",
    "OnActivate", "OnShoot",  "OnShootMissed", "OnCollide", "OnClap",             "OnClapTooMuch",
    "OnHitWall", "OnStab",    "OnStep",      "OnShake",   "OnRouteChange"};

inline constexpr std::array<std::string_view, 13> FLOOR_TRIGGER_NAMES = {
    "OnKill",   "OnJump", "OnJumpTooMuch", "OnEnter",   "OnStep",     "OnDeactivate", "OnActivate",
    "OnPebble", "OnExit", "OnDeadlyYes",   "OnDeadlyNo", "OnTrip",    "OnStillLimit"};

namespace trigger_lists {

template <std::size_t N, std::size_t M>
constexpr std::array<std::string_view, N + M> join(const std::array<std::string_view, N>& a,
                                                   const std::array<std::string_view, M>& b) {
  std::array<std::string_view, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = b[i];
  return out;
}

inline constexpr auto FIREWORKS =
    join(AGENT_TRIGGER_NAMES, std::array<std::string_view, 3>{"OnGoOff", "OnExplosion", "OnSoundEnd"});
inline constexpr auto COLLECTIBLE =
    join(AGENT_TRIGGER_NAMES, std::array<std::string_view, 3>{"OnSoundEnd", "OnCollect", "OnSkip"});
inline constexpr auto SOUND = join(AGENT_TRIGGER_NAMES, std::array<std::string_view, 2>{"OnSoundEnd", "OnSkip"});
inline constexpr auto MONSTER =
    join(AGENT_TRIGGER_NAMES, std::array<std::string_view, 5>{"OnPlayerLastPosition", "OnChase", "OnBeatMissed",
                                                              "OnShotSoundEnd", "OnBeatenSoundEnd"});
inline constexpr auto FOLLOWER = join(AGENT_TRIGGER_NAMES, std::array<std::string_view, 1>{"OnProximity"});
inline constexpr std::array<std::string_view, 14> PLAYER = {
    "OnEmptyHand", "OnShootMissed", "OnBeatMissed", "OnLeftHand",     "OnRightHand", "OnShoot",    "OnTrip",
    "OnLoad",      "OnClap",        "OnClapTooMuch", "OnHitWall",     "OnGagging",   "OnPathEnd", "OnShake"};

}  // namespace trigger_lists

struct ObjectTriggerNames {
  std::string_view object_type;  // the map object's type
  std::span<const std::string_view> names;  // in the order triggers are grouped
};

inline constexpr std::array<ObjectTriggerNames, 8> TRIGGER_NAMES = {{
    {"Fireworks", trigger_lists::FIREWORKS},
    {"Collectible", trigger_lists::COLLECTIBLE},
    {"Sound", trigger_lists::SOUND},
    {"Monster", trigger_lists::MONSTER},
    {"Follower", trigger_lists::FOLLOWER},
    {"Player", trigger_lists::PLAYER},
    {"Room", FLOOR_TRIGGER_NAMES},
    {"Surface", FLOOR_TRIGGER_NAMES},
}};

// The trigger names of a map object type; empty for a type without triggers.
std::span<const std::string_view> trigger_names(std::string_view object_type);

// The trigger name a property key stands for under the object type, or an empty
// view when the key is no trigger key of that type.
std::string_view trigger_name_of_key(std::string_view object_type, std::string_view key);

// A property list in file order, every value already taken as text.
using PropertyTexts = std::vector<std::pair<std::string, std::string>>;

struct ParsedTriggers {
  std::vector<Trigger> triggers;      // grouped by type in the type's order, keys in file order
  std::vector<std::string> dropped;   // refused statements, each as "{key}: {statement}"
};

// The object's trigger statements. Each trigger-key value is read as text, split
// at "|" and every statement parsed; refused statements are reported, the
// others of the same property still load. A properties value that is not a JSON
// object reads as no properties.
//
// Properties come in file order only: statements of one type fire in the order
// of their keys in the file, which a JSON object sorted by key has lost. The
// sorted form is refused at compile time rather than converted.
ParsedTriggers parse_triggers(std::string_view object_type, const PropertyTexts& properties);
ParsedTriggers parse_triggers(std::string_view object_type, const nlohmann::ordered_json& properties);
ParsedTriggers parse_triggers(std::string_view object_type, const nlohmann::json& properties) = delete;

// The property keys that are trigger keys of the object type.
std::set<std::string> trigger_keys(std::string_view object_type, const PropertyTexts& properties);
std::set<std::string> trigger_keys(std::string_view object_type, const nlohmann::ordered_json& properties);
std::set<std::string> trigger_keys(std::string_view object_type, const nlohmann::json& properties) = delete;

}  // namespace vh2
