#pragma once
// Reads a Tiled map exported as JSON into a LevelData record. Member order is
// kept throughout: triggers and diagnostics follow the file.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "assets/level_data.h"

namespace vh2 {

// The map object types that are agents; only those with an engine class are built.
inline constexpr std::array<std::string_view, 11> AGENT_TYPES = {
    "Collectible", "Monster", "Follower", "Summoner", "Position", "NPC",
    "Sound",       "Beatable", "TagPlayer", "ForgetfulMan", "Fireworks"};

// Map type to engine class. The agent types missing here are not built.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> TYPE_CLASS = {{
    {"Room", "VGELevel"},
    {"Surface", "VGESurface"},
    {"Player", "VGEPlayer"},
    {"Path", "VGEPath"},
    {"Sound", "VGESound"},
    {"Collectible", "VGECollectible"},
    {"Monster", "VGEEnemy"},
    {"Follower", "VGEFollower"},
    {"Fireworks", "VGEFireworks"},
}};

// The engine class built for a map type; empty for a type that builds nothing.
std::string_view type_class(std::string_view map_type);

// Fills applied, ignored and dropped_keys of the object from its raw properties.
void apply_properties(LevelObject& obj);

// The level file at `path`, read through the data pack; `name` defaults to the
// file's stem. A level without a Room object fails with "{name}: no Room object";
// a file that is missing or not valid JSON fails with the reading or parsing error.
LevelData load_level(const std::filesystem::path& path, std::string name = {});
// The same from the file's text.
LevelData parse_level(std::string_view json_text, const std::string& name);

inline constexpr const char* LEVEL_PRODUCT = "vesperhollow2";
// <bundle>/levels/<product>/<name>.json
std::filesystem::path level_path(const std::filesystem::path& bundle, const std::string& name,
                                 const std::string& product = LEVEL_PRODUCT);

}  // namespace vh2
