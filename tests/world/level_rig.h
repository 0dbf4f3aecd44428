#pragma once
// Levels for tests: small Tiled maps written in code, loaded by the real level
// file parser, built on a real bus and a real sound bank over an audio engine
// with OpenAL Soft's null output, and driven through game time the way the
// game object drives them (10 ms steps, a level tick every fifth).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/level_loader.h"
#include "audio/audio_engine.h"
#include "audio/sound_bank.h"
#include "core/message_bus.h"
#include "core/random.h"
#include "tests/support/temp_dir.h"
#include "world/level.h"

namespace vh2::test {

using Json = nlohmann::ordered_json;

// Builds a Tiled map whose room is w by h map pixels at the map's origin. Every
// position given to it is in level coordinates (origin at the room's centre, y up).
class MapBuilder {
 public:
  explicit MapBuilder(double w = 400, double h = 300, Json room_properties = Json::object());

  // A floor whose lower-left corner is (x, y) in level coordinates.
  MapBuilder& surface(const std::string& name, double x, double y, double w, double h,
                      Json properties = Json::object());
  // An agent standing at (x, y) in level coordinates.
  MapBuilder& agent(const std::string& type, const std::string& name, double x, double y,
                    Json properties = Json::object());
  MapBuilder& player(double x, double y, Json properties = Json::object());
  MapBuilder& path(const std::string& name, const std::vector<Point>& points);

  std::string text() const { return map_.dump(); }
  LevelData parse(const std::string& level_name) const { return parse_level(text(), level_name); }

 private:
  Json& objects() { return map_["layers"][0]["objects"]; }
  double mid_x_, mid_y_;
  Json map_;
};

// One message as a test saw it.
struct Heard {
  std::string name;
  Params params;
  double at;  // game time
};

// Stands in for the player class, which the level reaches only through
// LevelPlayer: records what the level asks of it.
class RecordingPlayer : public LevelPlayer {
 public:
  RecordingPlayer(MessageBus& bus, Rng& rng) : LevelPlayer(bus, "player", Point{}, rng) {}

  void apply(const LevelObject&) override { ++applied; }
  void update(double dt) override { updates.push_back({bus().now(), dt}); }
  const std::optional<std::string>& footsteps_prefix() const override { return prefix; }
  void set_footsteps_prefix(const std::string& p) override { prefix = p; }
  void set_trip_bpm(double v) override { trip_bpm = v; }
  void set_run_bpm(double v) override { run_bpm = v; }
  void set_shuffle_sound(const std::string& s) override { shuffle = s; }
  void set_is_underwater(bool v) override { underwater = v; }
  void reset_underwater_duration() override {
    ++underwater_resets;
    underwater_time = 0;
  }
  void increase_underwater_duration(double dt) override { underwater_time += dt; }
  double bearing_degrees() const override { return bearing; }

  int applied = 0;
  std::vector<std::pair<double, double>> updates;  // (game time, dt)
  std::optional<std::string> prefix;
  double trip_bpm = 0, run_bpm = 0;
  std::string shuffle;
  bool underwater = false;
  int underwater_resets = 0;
  double underwater_time = 0;
  double bearing = 90.0;
};

// Stands in for the agent classes: records its activity and updates.
class RecordingAgent : public LevelAgent {
 public:
  RecordingAgent(MessageBus& bus, const LevelObject& object, Rng& rng)
      : LevelAgent(bus, object.name, Point{object.x, object.y}, rng) {
    add_triggers(object.triggers);
  }

  bool is_active() const override { return active; }
  const std::shared_ptr<Sound>& current_sound() const override { return sound; }
  std::int64_t sound_priority() const override { return priority; }
  bool is_skippable() const override { return skippable; }
  void set_active(bool value) override {
    active = value;
    activity.push_back(value);
  }
  void update(double dt) override { updates.push_back(dt); }
  void deactivate_with_no_callback() override {
    active = false;
    ++silenced;
  }
  bool set_tweak(std::string_view field, const TweakValue& value) override {
    tweaks.emplace_back(std::string(field), value);
    return true;
  }

  bool active = false;
  std::shared_ptr<Sound> sound;
  std::int64_t priority = 0;
  bool skippable = false;
  std::vector<bool> activity;
  std::vector<double> updates;
  int silenced = 0;
  std::vector<std::pair<std::string, TweakValue>> tweaks;
};

// A level with everything it needs, driven on game time.
class LevelRig {
 public:
  // `audio_output` is OpenAL Soft's output as VH2_AUDIO_OUTPUT names it: "null",
  // or "wave:PATH" to record the mix (once per test program: OpenAL Soft reads
  // its configuration once per process).
  explicit LevelRig(const std::string& audio_output = "null");
  ~LevelRig();

  // A one-channel WAV of that many seconds, declared in the bank under `name`.
  void add_sound(const std::string& name, double seconds, bool spatialized = true);
  // Registers the recording stand-ins as the level's agent and player classes.
  void use_recording_entities(bool with_player = true);

  // Builds the level from the map and loads it as the game object does:
  // inside its bus scope, then one delivery at the current game time.
  Level& load(const MapBuilder& map, const std::string& name = "vh2_test");
  Level& load(LevelData data);
  Level& level() { return *level_; }
  RecordingPlayer* player() { return static_cast<RecordingPlayer*>(level_->player()); }
  RecordingAgent* agent(std::size_t i) { return static_cast<RecordingAgent*>(level_->agents().at(i)); }

  // Advances game time by whole 10 ms steps: monitors, every fifth step a
  // level tick, then the bus's delivery.
  void steps(int n);
  void run(double seconds) { steps(static_cast<int>(seconds * 100 + 0.5)); }
  // Runs until the condition holds or `limit` seconds of game time have
  // passed, letting real time pass too so that the null output plays sounds.
  bool run_until(const std::function<bool()>& done, double limit);
  int ticks() const { return ticks_; }
  double now() const { return bus.now(); }

  // Posts the player's move report as the player does (position and justStepped).
  void move_player(double x, double y, bool just_stepped = true);
  // Immediate post followed by one delivery, as after a player's press.
  void post(std::string_view name, const Params& params = {});

  // Messages heard, by name, in order.
  std::vector<Heard> heard(std::string_view name) const;
  std::size_t count(std::string_view name) const { return heard(name).size(); }
  const std::vector<Heard>& all_heard() const { return heard_; }
  void clear_heard() { heard_.clear(); }

  TempDir dir;
  MessageBus bus;
  Rng rng{12345};
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<SoundBank> bank;
  EntityFactory entities;
  std::vector<std::tuple<std::optional<double>, std::optional<double>, std::optional<double>>> reverb_calls;

 private:
  std::unique_ptr<Level> level_;
  std::vector<Heard> heard_;
  std::int64_t step_count_ = 0;
  int ticks_ = 0;
  int tick_phase_ = 0;
};

// The level's floor of that name; a test that names a missing floor fails loudly.
inline Surface& floor_named(Level& level, const std::string& name) {
  for (Surface* s : level.floors())
    if (s->name() == name) return *s;
  throw std::runtime_error("no floor " + name);
}

}  // namespace vh2::test
