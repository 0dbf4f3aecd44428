// vh2tool tiled-project OUT.tiled-project: a Tiled project whose custom types
// are the engine's own setter schema, so that an author who gives a map object
// a type gets that class's fields to fill in: one class per map type the
// engine builds, with every key its class (and its bases) accepts, typed as
// the setter converts it, and the trigger keys of the type (statement text).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/tool/tool_command.h"
#include "assets/ascii.h"
#include "assets/level_loader.h"
#include "assets/setter_schema.h"
#include "core/trigger_keys.h"

namespace vh2::tool {

namespace {

using Json = nlohmann::ordered_json;

// "setCollideRadius:" back to the key the level file writes, "collideRadius".
std::string key_of(const std::string& setter) {
  std::string key = setter.substr(3, setter.size() - 4);
  if (!key.empty()) key[0] = ascii_lower(key[0]);
  return key;
}

// The Tiled property type a setter's argument is written as, and the value a
// new property of it starts at. The engine's own default stands for a key the
// map leaves out, and Tiled writes only the properties an author set, so these
// values are a starting point for the author, never read by the game.
Json member(const std::string& name, ArgType type) {
  switch (type) {
    case ArgType::Float: return {{"name", name}, {"type", "float"}, {"value", 0.0}};
    case ArgType::Integer: return {{"name", name}, {"type", "int"}, {"value", 0}};
    case ArgType::Boolean: return {{"name", name}, {"type", "bool"}, {"value", false}};
    // Sound names, lists, points and rectangles: the loader reads them as the text written.
    case ArgType::Object:
    case ArgType::Point:
    case ArgType::Rect: return {{"name", name}, {"type", "string"}, {"value", ""}};
  }
  return {};
}

Json project() {
  Json types = Json::array();
  int id = 1;
  for (const auto& [map_type, cls] : TYPE_CLASS) {
    Json members = Json::array();
    std::set<std::string> seen;
    const auto add = [&](Json m) {
      if (seen.insert(m["name"].get<std::string>()).second) members.push_back(std::move(m));
    };
    for (const auto& [setter, type] : SETTERS().at(std::string(cls))) add(member(key_of(setter), type));
    // The room's reverb is read by the loader itself rather than through a setter.
    if (map_type == "Room")
      for (const char* key : {"reverbRoomSize", "reverbDampening", "reverbVolume"}) add(member(key, ArgType::Float));
    // Trigger keys: statements ("Message|name:value|...", several joined by "|").
    for (std::string_view trigger : trigger_names(map_type)) add(member(std::string(trigger), ArgType::Object));
    std::sort(members.begin(), members.end(),
              [](const Json& a, const Json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
    types.push_back({{"id", id++},
                     {"name", std::string(map_type)},
                     {"type", "class"},
                     // Tiled 1.9 and later offer a class for objects only when it says so.
                     {"useAs", Json::array({"object"})},
                     {"color", "#ffa0a0a4"},
                     {"drawFill", true},
                     {"members", std::move(members)}});
  }
  return {{"automappingRulesFile", ""},
          {"commands", Json::array()},
          {"extensionsPath", "extensions"},
          {"folders", Json::array({"."})},
          {"propertyTypes", std::move(types)}};
}

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 1, 1);
  const std::string text = project().dump(4) + "\n";
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + args[0]);
  std::printf("wrote %s: %zu object types\n", args[0].c_str(), TYPE_CLASS.size());
  return 0;
}

}  // namespace

Command tiled_project_command() {
  return {"tiled-project", "write a Tiled project with the engine's object types",
          "usage: vh2tool tiled-project OUT.tiled-project\n"
          "  Writes a Tiled project whose custom types are the engine's map object types\n"
          "  (Room, Surface, Player, Path, Sound, Collectible, Monster, Follower,\n"
          "  Fireworks), each with every key the engine reads for it, typed as the\n"
          "  engine converts it, and its trigger keys. Open the levels' folder with it.\n",
          run};
}

}  // namespace vh2::tool
