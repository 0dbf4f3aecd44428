/*
 * Runs a real level from a map written in code, on a clock that moves only when a test moves it.
 * The map is given in level coordinates, turned into those of the map format, parsed and loaded
 * onto the rig's message bus. A test then drives the level in steps of 0.01 s or by posting
 * messages, and reads the result from a record of the messages heard. Recording entities must be
 * chosen before the load, which hands the factories to the new level.
 */
#include "tests/world/level_rig.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/message_names.h"
#include "tests/audio/wav.h"

namespace vh2::test {

// --- the map ---------------------------------------------------------------------

MapBuilder::MapBuilder(double w, double h, Json room_properties) : mid_x_(w / 2), mid_y_(h / 2) {
  Json room = {{"type", "Room"}, {"name", "room"}, {"x", 0}, {"y", 0}, {"width", w}, {"height", h}};
  room["properties"] = std::move(room_properties);
  map_ = {{"layers", Json::array({Json{{"type", "objectgroup"}, {"name", "objects"}, {"objects", Json::array({room})}}})}};
}

// In a 400 by 300 map, a 20 by 20 floor at (0, 0) is written at (200, 130), since its top edge
// lies 20 above the middle.
MapBuilder& MapBuilder::surface(const std::string& name, double x, double y, double w, double h, Json properties) {
  // The map's y grows downwards and its rectangles hang from their top-left corner.
  objects().push_back(Json{{"type", "Surface"},
                           {"name", name},
                           {"x", x + mid_x_},
                           {"y", mid_y_ - (y + h)},
                           {"width", w},
                           {"height", h},
                           {"properties", std::move(properties)}});
  return *this;
}

// The loader's shift is undone in advance: in a 400 by 300 map, an agent at (0, 0) is written at
// (190, 160).
MapBuilder& MapBuilder::agent(const std::string& type, const std::string& name, double x, double y, Json properties) {
  // The loader puts an object 10 pixels right of and above its map point.
  objects().push_back(Json{{"type", type},
                           {"name", name},
                           {"x", x + mid_x_ - 10},
                           {"y", mid_y_ + 10 - y},
                           {"properties", std::move(properties)}});
  return *this;
}

MapBuilder& MapBuilder::player(double x, double y, Json properties) {
  objects().push_back(Json{{"type", "Player"},
                           {"name", "player"},
                           {"x", x + mid_x_ - 10},
                           {"y", mid_y_ + 10 - y},
                           {"properties", std::move(properties)}});
  return *this;
}

MapBuilder& MapBuilder::path(const std::string& name, const std::vector<Point>& points) {
  Json line = Json::array();
  // Points are relative to the path's own place in the middle of the map, so only the direction of
  // y has to be turned.
  for (const Point& p : points) line.push_back(Json{{"x", p.x}, {"y", -p.y}});
  objects().push_back(Json{{"type", "Path"}, {"name", name}, {"x", mid_x_}, {"y", mid_y_}, {"polyline", line}});
  return *this;
}

// --- the rig ------------------------------------------------------------------------

LevelRig::LevelRig(const std::string& audio_output) {
  // Set before the engine is made, so the choice of output is in place when the engine opens.
  setenv("VH2_AUDIO_OUTPUT", audio_output.c_str(), 1);
  // Each test keeps its own OpenAL configuration and volume file; the null
  // output mixes in real time without a sound card.
  EngineOptions options;
  options.config_file = dir.path() / "alsoft.ini";
  options.volume_file = dir.path() / "audio.json";
  options.want_reverb = false;
  engine = std::make_unique<AudioEngine>(options);
  engine->open(false);
  bank = std::make_unique<SoundBank>(*engine, dir.path());
  bus.subscribe_any([this](std::string_view name, const Params& params) {
    heard_.push_back(Heard{std::string(name), params, bus.now()});
  });
}

LevelRig::~LevelRig() {
  if (level_) {
    // The order matters: the level is disposed while the bus still works, and the bus is cleared
    // before the level is destroyed, so nothing left on it can reach a level that is gone.
    level_->dispose();
    bus.clear();
    level_.reset();
  }
  if (bank) bank->stop_all();
}

void LevelRig::add_sound(const std::string& name, double seconds, bool spatialized) {
  const auto frames = static_cast<std::size_t>(seconds * 44100);
  const auto path = dir.path() / (name + ".wav");
  write_wav16(path, 1, 44100, std::vector<std::int16_t>(frames, 800));
  bank->add_file(name, path, spatialized);
}

void LevelRig::use_recording_entities(bool with_player) {
  for (std::string_view cls : {SOUND_AGENT_CLASS, COLLECTIBLE_CLASS, ENEMY_CLASS, FOLLOWER_CLASS, GAME_AGENT_CLASS})
    entities.agents[std::string(cls)] = [](MessageBus& b, Level&, const LevelObject& o, Rng& r) {
      return std::make_unique<RecordingAgent>(b, o, r);
    };
  if (with_player)
    entities.player = [](MessageBus& b, Level&, SoundBank&, GameProgress*, Rng& r) {
      return std::make_unique<RecordingPlayer>(b, r);
    };
}

Level& LevelRig::load(const MapBuilder& map, const std::string& name) { return load(map.parse(name)); }

Level& LevelRig::load(LevelData data) {
  level_ = std::make_unique<Level>(
      bus, std::move(data), *bank, false, nullptr, rng,
      [this](std::optional<double> a, std::optional<double> b, std::optional<double> c) {
        reverb_calls.emplace_back(a, b, c);
      },
      &entities);
  {
    auto scope = bus.scope(level_->scope_key());
    level_->load();
  }
  // Delivers what loading posted without moving the clock.
  bus.update(bus.now());
  return *level_;
}

void LevelRig::steps(int n) {
  for (int i = 0; i < n; ++i) {
    ++step_count_;
    const double now = bus.now() + 0.01;
    bus.set_now(now);
    if (level_ && !level_->paused_game) {
      level_->monitors().advance(0.01);
      // Five steps make one level update of 0.05 s. The phase is kept between calls, so steps(3)
      // and steps(2) together give one update. A paused level gets none, while the clock and the
      // bus go on.
      if (++tick_phase_ == 5) {
        tick_phase_ = 0;
        level_->tick();
        ++ticks_;
      }
    }
    bus.update(now);
  }
}

bool LevelRig::run_until(const std::function<bool()>& done, double limit) {
  // Adding 0.5 rounds to the nearest step, so a product just below a whole number doesn't lose
  // one.
  const int total = static_cast<int>(limit * 100 + 0.5);
  for (int i = 0; i < total; ++i) {
    if (done()) return true;
    steps(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

void LevelRig::move_player(double x, double y, bool just_stepped) {
  bus.post(VGE_MESSAGE_PlayerMovedToPosition, Params{{"position", Point{x, y}}, {"justStepped", just_stepped}});
  bus.update(bus.now());
}

void LevelRig::post(std::string_view name, const Params& params) {
  bus.post(name, params);
  bus.update(bus.now());
}

std::vector<Heard> LevelRig::heard(std::string_view name) const {
  std::vector<Heard> out;
  for (const Heard& h : heard_)
    if (h.name == name) out.push_back(h);
  return out;
}

}  // namespace vh2::test
