#pragma once
// One loaded level: its room, floors, paths, agents and player, its sound
// monitors and its clock.
//
// The level is itself a floor: the room, the first entry of its own floor list
// (id 0), so that while the room is switched on every point inside it has a
// floor. Agents, floors and the player reach the level by reference for queries
// (its bank, monitors, player, paths); everything that changes it from outside
// arrives as a message.
//
// The game object creates a level from a parsed level file, loads it inside the
// bus scope `scope_key()`, ticks it every 0.05 s of game time and disposes of it.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/level_data.h"
#include "audio/monitor_pump.h"
#include "core/message_bus.h"
#include "core/random.h"
#include "save/game_progress.h"
#include "save/game_tracker.h"
#include "world/entity_factory.h"
#include "world/level_agent.h"
#include "world/level_player.h"
#include "world/path.h"
#include "world/surface.h"

namespace vh2 {

class Sound;
class SoundBank;

class Level : public Surface {
 public:
  static constexpr double TICK = 0.05;
  static constexpr double PLAYER_TICK = 0.1;
  static constexpr double MENU_ATMOS_DELAY = 5.0;
  static constexpr double IDLE_HINT_TIME = 30.0;

  // Changes the engine's reverb: room size, dampening, volume; an absent value
  // keeps the current one.
  using ReverbFn = std::function<void(std::optional<double>, std::optional<double>, std::optional<double>)>;

  // Subscribes the room's messages and the level's own. `entities` defaults to
  // the shared factory.
  Level(MessageBus& bus, LevelData data, SoundBank& bank, bool voice_over, GameProgress* progress, Rng& rng,
        ReverbFn reverb_fn, const EntityFactory* entities = nullptr);
  ~Level() override;

  // Builds everything from the data: additions, room, hints, reverb, floors,
  // paths, agents, player, then announces the level.
  void load();
  // One 0.05 s step: hints, agents, floors (room first), the player at half
  // rate, the underwater clock, the room again, the tracker's clock.
  void tick();
  // Makes the level deaf and silent.
  void dispose();

  // --- queries -------------------------------------------------------------
  // The highest switched-on floor under the point (ties to the earlier floor,
  // so a floor must stand above the room to be found over it); null for none.
  Surface* surface_for_position(double x, double y) const;
  // The last floor in list order that the player stands on; null for none.
  Surface* current_floor() const;
  bool can_player_move_to_position(double x, double y) const;
  void compute_player_moved_to_position(double x, double y, bool just_stepped);
  // Re-evaluates the player's floor after a floor was switched on.
  void surface_was_activated();
  const Path* path_with_name(std::string_view name) const;
  LevelAgent* agent(std::string_view name) const;
  // The largest sound priority among active agents whose sound plays; 0 for none.
  std::int64_t highest_priority_playing_sound() const;
  // A skippable active agent's line is playing.
  bool narration_playing() const;

  const LevelData& data() const { return data_; }
  SoundBank& bank() const { return *bank_; }
  MonitorPump& monitors() { return monitors_; }
  LevelPlayer* player() const { return player_.get(); }
  ScopeKey scope_key() const { return this; }
  const std::vector<Surface*>& floors() const { return floors_; }
  const std::vector<LevelAgent*>& agents() const { return agents_; }
  const std::vector<Path>& paths() const { return paths_; }

  // --- state the game object and the entities share --------------------------
  bool voice_over;
  std::set<std::string, std::less<>> always_blind;
  std::set<std::string, std::less<>> suppressed_lines;
  GameProgress* progress;
  GameTracker* tracker = nullptr;
  // The tracker's level clock, advanced by every tick in single precision.
  float* tracker_clock = nullptr;
  ReverbFn reverb_fn;
  std::int64_t collectibles_collected = 0;
  std::int64_t pictures_taken = 0;
  std::function<void(const std::string&)> on_line_ended;
  std::function<void()> play_whoosh;
  bool paused_game = false;
  const std::string hit_wall_sound = "hitwall";

  // --- walking and the inactivity hints ----------------------------------------
  bool can_walk() const { return can_walk_; }
  // Absent until a level sets a time: hints then wait IDLE_HINT_TIME and each plays once.
  std::optional<double> inactivity_time() const { return inactivity_time_; }
  double last_activity() const { return last_activity_; }
  const std::vector<std::string>& inactivity_sounds() const { return inactivity_sounds_; }
  std::size_t current_inactivity_sound() const { return current_inactivity_sound_; }
  const std::shared_ptr<Sound>& inactivity_sound() const { return inactivity_sound_; }
  void set_inactivity_sound_list(std::string_view list);

  std::int64_t player_update_value() const { return player_update_value_; }
  bool shut_down() const { return shut_down_; }

  // Called by a floor when the player's presence on it changes.
  void floor_presence_changed(const Surface& floor);
  // Called by a floor that may have something to do in the next tick.
  void mark_floor_busy(const Surface& floor);

 private:
  // Where a floor is, kept beside the list so the lookup walks one flat array.
  struct FloorSlot {
    double x0, y0, x1, y1;
    std::int64_t z;
    bool circle;
  };
  FloorSlot slot_of(const Surface& floor) const;
  void add_floor(Surface& floor);

  void subscribe_level();
  void build_agent(const LevelObject& object);
  void build_player(const LevelObject& object);
  void update_hints();
  void play_next_hint();
  void on_shut_down(const Params& params);
  void on_dealloc(const Params& params);
  void on_reverb(const Params& params);
  void set_walk(bool value);

  LevelData data_;
  SoundBank* bank_;
  const EntityFactory* entities_;
  MonitorPump monitors_;

  std::vector<std::unique_ptr<Surface>> owned_floors_;
  std::vector<Surface*> floors_;
  std::vector<FloorSlot> slots_;
  // Per floor: whether the tick must update it. Cleared when an update leaves
  // the floor idle, set again by the floor's own events.
  std::vector<std::uint8_t> floor_busy_;
  std::set<std::size_t> floors_under_player_;
  std::vector<Path> paths_;
  std::vector<LevelAgent*> agents_;
  // Every agent ever built, freed ones included: a freed agent leaves the list
  // above but stays alive until the level goes, since a block it queued may
  // still be waiting for the next drain.
  std::vector<std::unique_ptr<LevelAgent>> owned_agents_;
  std::unique_ptr<LevelPlayer> player_;

  bool can_walk_ = false;
  std::optional<double> inactivity_time_;
  double last_activity_;
  std::vector<std::string> inactivity_sounds_;
  std::size_t current_inactivity_sound_ = 0;
  std::shared_ptr<Sound> inactivity_sound_;
  std::int64_t player_update_value_ = 0;
  bool shut_down_ = false;
};

}  // namespace vh2
