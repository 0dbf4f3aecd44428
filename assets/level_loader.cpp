#include "assets/level_loader.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "assets/ascii.h"
#include "assets/data_pack.h"
#include "assets/setter_schema.h"
#include "core/conversions.h"
#include "core/trigger_keys.h"
#include "util/json_file.h"

namespace vh2 {

using Json = nlohmann::ordered_json;

namespace {

// One map object with the layer that held it.
struct MapObject {
  Json* json;
  std::string type;
  const std::string* layer;  // into the list of layer names
};

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

double number(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v ? ns_float(*v) : 0.0;
}

// A text member: strings as they are, other values in their text form; absent
// and null give the empty text.
std::string text(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : value_text(*v);
}

// An object's type. Tiled 1.9 saved it as "class"; that name is read when "type"
// is absent.
std::string type_of(const Json& obj) {
  if (member(obj, "type")) return text(obj, "type");
  return text(obj, "class");
}

// Properties in either of Tiled's forms: a map from key to value, or (current
// Tiled) an array of {"name", "type", "value"} objects, taken in array order.
// Each map object becomes one LevelObject, so its properties are moved out of the
// document rather than copied.
Json properties_of(Json& obj) {
  auto it = obj.find("properties");
  Json out = Json::object();
  if (it == obj.end()) return out;
  Json* p = &*it;
  if (p->is_object()) return std::move(*p);
  if (p->is_array()) {
    for (const auto& item : *p) {
      const Json* name = member(item, "name");
      if (!name || !name->is_string()) continue;
      const Json* value = member(item, "value");
      out[name->get<std::string>()] = value ? *value : Json(nullptr);
    }
  }
  return out;
}

bool is_object_layer(const Json& layer) {
  const Json* type = member(layer, "type");
  return !type || (type->is_string() && type->get_ref<const std::string&>() == "objectgroup");
}

constexpr std::size_t MAX_JSON_DEPTH = 512;
constexpr int MAX_GROUP_DEPTH = 64;

// Object layers in document order; those inside group layers count as if they
// stood at the top level. Groups nested past the limit are noted and not read.
void collect_layers(Json& layers, std::vector<MapObject>& out, std::deque<std::string>& names,
                    std::vector<LevelNote>& notes, int depth = 0) {
  if (!layers.is_array()) return;
  for (auto& layer : layers) {
    if (!layer.is_object()) continue;
    const Json* type = member(layer, "type");
    if (type && type->is_string() && type->get_ref<const std::string&>() == "group") {
      auto inner = layer.find("layers");
      if (inner == layer.end()) continue;
      if (depth >= MAX_GROUP_DEPTH) {
        notes.push_back({"group layer", text(layer, "name"), "",
                         "not read: groups nested more than " + std::to_string(MAX_GROUP_DEPTH) + " deep"});
        continue;
      }
      collect_layers(*inner, out, names, notes, depth + 1);
      continue;
    }
    if (!is_object_layer(layer)) continue;
    auto objects = layer.find("objects");
    if (objects == layer.end() || !objects->is_array()) continue;
    names.push_back(text(layer, "name"));
    for (auto& o : *objects) {
      if (o.is_object()) out.push_back({&o, type_of(o), &names.back()});
    }
  }
}

bool is_agent_type(std::string_view type) {
  return std::find(AGENT_TYPES.begin(), AGENT_TYPES.end(), type) != AGENT_TYPES.end();
}

// Every trigger name begins with "On", so only those properties are handed to
// the trigger parser (taken as text, in file order); the rest cannot matter.
void parse_object_triggers(LevelObject& obj) {
  PropertyTexts texts;
  for (const auto& [key, value] : obj.raw.items()) {
    if (key.rfind("On", 0) == 0) texts.emplace_back(key, value.is_string() ? value.get<std::string>() : value_text(value));
  }
  auto parsed = parse_triggers(obj.type, texts);
  obj.triggers = std::move(parsed.triggers);
  obj.malformed = std::move(parsed.dropped);
}

// From a map point: 10 pixels right and 10 up, in level coordinates.
Point place(const Json& obj, Point mid) {
  const double x = number(obj, "x"), y = number(obj, "y");
  return {x + PLACE_OFFSET - mid.x, -((y - PLACE_OFFSET) - mid.y)};
}


const Json* property(const LevelObject& o, std::string_view key) { return member(o.raw, key); }

std::string number_text(double v) {
  std::string s = value_text(Json(v));
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// What the map says of an object's shape that the loader does not read.
void note_shape(LevelObject& o, const Json& j) {
  const bool agent = is_agent_type(o.type);
  if (const Json* r = member(j, "rotation"); r && r->is_number() && r->get<double>() != 0.0)
    o.notes.push_back("rotation " + number_text(r->get<double>()) + " not read");
  if (member(j, "polyline") && o.type != "Path") o.notes.push_back("polyline not read: only a Path reads one");
  if (o.type == "Surface") {
    const std::string size = number_text(number(j, "width")) + "x" + number_text(number(j, "height"));
    if (const Json* e = member(j, "ellipse"); e && e->is_boolean() && e->get<bool>()) {
      const Json* circle = property(o, "isCircle");
      if (!circle || !ns_bool(*circle))
        o.notes.push_back("ellipse read as its bounding rectangle " + size + " (isCircle makes it a circle)");
      else if (number(j, "width") != number(j, "height"))
        o.notes.push_back("ellipse " + size + " read as a circle (isCircle): an ellipse is not a circle");
    }
    if (member(j, "polygon")) o.notes.push_back("polygon not read: the floor is its rectangle " + size);
  }
  if (agent && member(j, "text")) o.notes.push_back("a text object read as an agent at its top-left corner");
  if (const Json* t = member(j, "template"))
    o.notes.push_back("template " + (t->is_string() ? t->get<std::string>() : value_text(*t)) +
                      " not read: its type, name and properties are not used");
}

// A Tiled color ("#rrggbb" or "#aarrggbb").
bool looks_like_color(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

LevelObject base_object(const MapObject& m, std::string type) {
  LevelObject o;
  o.type = std::move(type);
  o.layer = *m.layer;
  o.name = text(*m.json, "name");
  o.raw = properties_of(*m.json);
  note_shape(o, *m.json);
  return o;
}

}  // namespace

Json LevelObject::get(std::string_view key, Json fallback) const {
  auto it = applied.find(key);
  return it == applied.end() ? std::move(fallback) : *it;
}

std::vector<const LevelObject*> LevelData::objects() const {
  std::vector<const LevelObject*> out{&room};
  for (const auto* list : {&paths, &floors, &agents}) {
    for (const auto& o : *list) out.push_back(&o);
  }
  if (player) out.push_back(&*player);
  return out;
}

const LevelObject* LevelData::agent(std::string_view name) const {
  for (const auto& a : agents) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

std::string_view type_class(std::string_view map_type) {
  for (const auto& [type, cls] : TYPE_CLASS) {
    if (type == map_type) return cls;
  }
  return {};
}

void apply_properties(LevelObject& obj) {
  const std::string_view cls = obj.cls ? std::string_view(*obj.cls) : std::string_view();
  for (const auto& [key, value] : obj.raw.items()) {
    if (key.rfind("On", 0) == 0) {
      if (trigger_name_of_key(obj.type, key).empty()) obj.dropped_keys.push_back(key);
      continue;
    }
    auto type = setter_type(cls, key);
    if (!type) {
      obj.ignored.push_back(key);
      continue;
    }
    if (*type == ArgType::Float || *type == ArgType::Integer) {
      const char* kind = value.is_object() ? "a class value"
                         : value.is_array() ? "a list value"
                         : looks_like_color(value) ? "a color value"
                                                   : nullptr;
      if (kind) obj.notes.push_back(key + ": " + kind + " given to a number, read as 0");
    }
    std::string name = key;
    name[0] = ascii_lower(name[0]);  // a key the schema answers is never empty
    obj.applied[name] = kvc_value(*type, value);
  }
}

LevelData parse_level(std::string_view json_text, const std::string& name) {
  Json doc;
  try {
    doc = Json::parse(json_text.begin(), json_text.end());
  } catch (const nlohmann::json::out_of_range& e) {
    // A number past the range of a double (1e400) is valid JSON the parser
    // cannot hold.
    throw std::runtime_error(name + ": a number out of range: " + e.what());
  }
  // Copying and writing out values recurses: thousands of nested arrays in one
  // property would run off the end of the stack.
  if (nested_deeper_than(doc, MAX_JSON_DEPTH))
    throw std::runtime_error(name + ": values nested more than " + std::to_string(MAX_JSON_DEPTH) + " deep");
  LevelData level;
  level.name = name;
  std::vector<MapObject> objects;
  std::deque<std::string> layer_names;
  if (doc.is_object()) {
    if (auto layers = doc.find("layers"); layers != doc.end())
      collect_layers(*layers, objects, layer_names, level.notes);
  }

  // Pass 1: the room. The last Room object of the file is the room.
  const MapObject* room = nullptr;
  for (const auto& m : objects) {
    if (m.type == "Room") room = &m;
  }
  if (!room) throw std::runtime_error(name + ": no Room object");
  for (const auto& m : objects) {
    if (m.type == "Room" && &m != room)
      level.notes.push_back({"Room", text(*m.json, "name"), *m.layer, "passed over: the last Room of the file is the room"});
  }
  const MapObject* last_player = nullptr;
  for (const auto& m : objects) {
    if (m.type == "Player") last_player = &m;
  }
  for (const auto& m : objects) {
    if (m.type == "Player" && &m != last_player)
      level.notes.push_back({"Player", text(*m.json, "name"), *m.layer, "passed over: the last Player of the file is the player"});
  }
  {
    const Json& r = *room->json;
    const double w = number(r, "width"), h = number(r, "height"), x = number(r, "x"), y = number(r, "y");
    level.rect = {-w / 2, -h / 2, w, h};
    level.mid = {x + w / 2, y + h / 2};
    LevelObject o = base_object(*room, "Room");
    o.cls = "VGELevel";
    o.name = name;
    o.rect = level.rect;
    o.applied["runBPM"] = ROOM_RUN_BPM;
    o.applied["tripBPM"] = ROOM_TRIP_BPM;
    if (const Json* v = property(o, "runBPM")) o.applied["runBPM"] = ns_float(*v);
    if (const Json* v = property(o, "tripBPM")) o.applied["tripBPM"] = ns_float(*v);
    const Json* size = property(o, "reverbRoomSize");
    const Json* damp = property(o, "reverbDampening");
    const Json* volume = property(o, "reverbVolume");
    level.reverb = {size ? ns_float(*size) : ROOM_REVERB.room_size, damp ? ns_float(*damp) : ROOM_REVERB.dampening,
                    volume ? ns_float(*volume) : ROOM_REVERB.volume};
    parse_object_triggers(o);
    apply_properties(o);
    if (const Json* v = property(o, "inactivitySounds")) level.inactivity_sound_list = *v;
    level.room = std::move(o);
  }
  const Point mid = level.mid;

  // Pass 2: everything but the room and the player.
  for (const auto& m : objects) {
    const Json& j = *m.json;
    const std::string& type = m.type;
    if (type == "Room" || type == "Player") continue;
    LevelObject o = base_object(m, type);
    if (is_agent_type(type)) {
      auto cls = type_class(type);
      if (cls.empty()) {
        level.unbuilt.push_back(std::move(o));
        continue;
      }
      o.cls = std::string(cls);
      o.agent_id = static_cast<std::int64_t>(level.agents.size());
      parse_object_triggers(o);
      if (o.name.empty()) o.name = "default_agent_" + std::to_string(o.agent_id);
      auto p = place(j, mid);
      o.x = p.x, o.y = p.y;
      level.agents.push_back(std::move(o));
      apply_properties(level.agents.back());
    } else if (type == "Path") {
      o.cls = "VGEPath";
      const double ox = number(j, "x"), oy = number(j, "y");
      if (const Json* line = member(j, "polyline"); line && line->is_array()) {
        for (const auto& pt : *line) o.polyline.push_back({ox + number(pt, "x") - mid.x, -(oy + number(pt, "y") - mid.y)});
      }
      level.paths.push_back(std::move(o));
      apply_properties(level.paths.back());
    } else if (type == "Surface") {
      o.cls = "VGESurface";
      const double x = number(j, "x"), y = number(j, "y"), w = number(j, "width"), h = number(j, "height");
      o.rect = Rect{x - mid.x, -(y - mid.y) - h, w, h};
      o.surface_id = static_cast<std::int64_t>(level.floors.size()) + 1;
      const Json* z = property(o, "z");
      o.z = z ? ns_int(*z) : 0;
      const Json* circle = property(o, "isCircle");
      o.is_circle = circle ? ns_bool(*circle) : false;
      parse_object_triggers(o);
      const Json* run = property(o, "runBPM");
      const Json* trip = property(o, "tripBPM");
      o.applied["runBPM"] = run ? ns_float(*run) : SURFACE_RUN_BPM;
      o.applied["tripBPM"] = trip ? ns_float(*trip) : SURFACE_TRIP_BPM;
      o.applied["active"] = true;
      level.floors.push_back(std::move(o));
      apply_properties(level.floors.back());
    } else {
      level.unbuilt.push_back(std::move(o));
    }
  }

  // Pass 3: the player; the last one of the file counts.
  for (const auto& m : objects) {
    if (m.type != "Player") continue;
    LevelObject o = base_object(m, "Player");
    o.cls = "VGEPlayer";
    auto p = place(*m.json, mid);
    o.x = p.x, o.y = p.y;
    parse_object_triggers(o);
    apply_properties(o);
    level.player = std::move(o);
  }
  return level;
}

LevelData load_level(const std::filesystem::path& path, std::string name) {
  if (name.empty()) name = path.stem().string();
  return parse_level(datapack::read_text(path), name);
}

std::filesystem::path level_path(const std::filesystem::path& bundle, const std::string& name,
                                 const std::string& product) {
  return bundle / "levels" / product / (name + ".json");
}

}  // namespace vh2
