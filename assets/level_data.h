#pragma once
// One parsed level file: the room, floors, paths, agents and player as the loader
// read them, with positions in level coordinates (origin at the room's centre, Y
// up, map pixels), converted properties and parsed triggers. Nothing here builds
// game objects; the level builds them from this record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/params.h"
#include "core/trigger.h"

namespace vh2 {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;  // lower-left corner, then size
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Reverb {
  double room_size = 1.5, dampening = 50.0, volume = 1.0;
  friend bool operator==(const Reverb&, const Reverb&) = default;
};

inline constexpr double ROOM_RUN_BPM = 180.0;
inline constexpr double ROOM_TRIP_BPM = 280.0;
inline constexpr double SURFACE_RUN_BPM = 180.0;
inline constexpr double SURFACE_TRIP_BPM = 350.0;
inline constexpr Reverb ROOM_REVERB{1.5, 50.0, 1.0};
inline constexpr double PLACE_OFFSET = 10.0;

struct LevelObject {
  std::string type;                // the map object's type
  std::optional<std::string> cls;  // the engine class built for it; none when not built
  std::string name;
  std::string layer;               // the map layer that held it
  double x = 0, y = 0;             // agents and the player
  std::optional<Rect> rect;        // the room and each surface
  std::int64_t z = 0;              // a surface's height order
  std::int64_t surface_id = -1;    // 1 for the first surface of the file
  std::int64_t agent_id = -1;      // 0 for the first built agent
  bool is_circle = false;
  std::vector<Point> polyline;     // a path's points
  nlohmann::ordered_json raw = nlohmann::ordered_json::object();      // properties as read, file order
  nlohmann::ordered_json applied = nlohmann::ordered_json::object();  // accepted and converted
  std::vector<std::string> ignored;       // keys the class does not accept
  std::vector<std::string> dropped_keys;  // "On..." keys that are no trigger keys
  std::vector<Trigger> triggers;
  std::vector<std::string> malformed;     // refused statements, "key: statement"
  std::vector<std::string> notes;         // what the loader read otherwise than written (for vh2tool check)

  // applied[key], or the default when the key is not there.
  nlohmann::ordered_json get(std::string_view key, nlohmann::ordered_json fallback = nullptr) const;
};

// Something of the file that the loader passed over without an object to hang
// it on (a second Room, layers nested too deep), for vh2tool check.
struct LevelNote {
  std::string type;  // the map object's type, or "group layer"
  std::string name;
  std::string layer;
  std::string text;
};

struct LevelData {
  std::string name;
  Rect rect;   // the room's rectangle, (-w/2, -h/2, w, h)
  Point mid;   // the room's centre in map pixels
  LevelObject room;
  Reverb reverb;
  std::optional<LevelObject> player;
  std::vector<LevelObject> agents;
  std::vector<LevelObject> floors;
  std::vector<LevelObject> paths;
  std::vector<LevelObject> unbuilt;
  std::vector<LevelNote> notes;
  std::optional<nlohmann::ordered_json> inactivity_sound_list;
  // Set once the per-level data additions have been applied to this record, so
  // that they are applied once only.
  bool additions_applied = false;

  // The room, the paths, the floors, the agents and the player, in that order.
  std::vector<const LevelObject*> objects() const;
  // The first agent of that name.
  const LevelObject* agent(std::string_view name) const;
};

}  // namespace vh2
