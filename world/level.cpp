/*
 * Runs one loaded level from construction to disposal. The constructor subscribes to the bus,
 * load() turns the level data into floors, paths, agents and a player, tick() advances them in a
 * fixed order, and dispose() ends it. Floor lookups rest on three lists that share one index,
 * floors_, slots_ and floor_busy_, while floors_under_player_ holds indices into them. Player
 * movement arrives as a message, is resolved to a floor and may fire that floor's triggers. The
 * hints share last_activity_ with the message handlers, so a handler that resets it delays the
 * next hint.
 */
#include "world/level.h"

#include <algorithm>

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "world/agent_tweaks.h"
#include "world/level_additions.h"
#include "world/object_properties.h"

namespace vh2 {

namespace {

// The result has at least one part, because a piece is stored before the loop can end: "a&b" gives
// "a" and "b", "a&" gives "a" and an empty string, and empty text gives a single empty string.
std::vector<std::string> split_at_ampersand(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('&', start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

// The base class is initialised before the members, so data.rect and data.name are read before
// data is moved into data_. The room gets its properties and its place in the floor list later, in
// load().
Level::Level(MessageBus& bus, LevelData data, SoundBank& bank, bool voice_over, GameProgress* progress, Rng& rng,
             ReverbFn reverb_fn, const EntityFactory* entities)
    : Surface(RoomTag{}, bus, data.rect, data.name, rng),
      voice_over(voice_over),
      progress(progress),
      reverb_fn(std::move(reverb_fn)),
      data_(std::move(data)),
      bank_(&bank),
      entities_(entities ? entities : &EntityFactory::shared()),
      last_activity_(bus.now()) {
  attach_level(*this);
  subscribe_level();
}

Level::~Level() = default;

void Level::subscribe_level() {
  const BusClient& c = client();
  c.subscribe(VGE_MESSAGE_PlayerMovedToPosition, [this](std::string_view, const Params& p) {
    const bool just_stepped = ns_bool(p.get("justStepped"));
    // Only a step counts as activity; a position report without one leaves the hint wait running.
    if (just_stepped) last_activity_ = bus().now();
    const Param* position = p.find("position");
    if (!position || !std::holds_alternative<Point>(*position)) return;
    const Point at = std::get<Point>(*position);
    compute_player_moved_to_position(at.x, at.y, just_stepped);
  });
  c.subscribe(VGE_MESSAGE_ShutDownLevel, [this](std::string_view, const Params& p) { on_shut_down(p); });
  c.subscribe(VGE_MESSAGE_ChangeReverbSettings, [this](std::string_view, const Params& p) { on_reverb(p); });
  c.subscribe(VGE_MESSAGE_ChangeInactivitySoundList, [this](std::string_view, const Params& p) {
    const Param* list = p.find("soundList");
    set_inactivity_sound_list(list ? value_text(*list) : std::string());
  });
  c.subscribe(VGE_MESSAGE_ChangeInactivityTime, [this](std::string_view, const Params& p) {
    // Once a time is set the hints are timed. Restarting the wait keeps idle time gathered so far
    // from counting towards the new one.
    inactivity_time_ = ns_float(p.get("value"));
    last_activity_ = bus().now();
  });
  c.subscribe(VGE_MESSAGE_DeallocAgentWithName, [this](std::string_view, const Params& p) { on_dealloc(p); });
  c.subscribe(VGE_MESSAGE_EnableWalk, [this](std::string_view, const Params&) { set_walk(true); });
  c.subscribe(VGE_MESSAGE_DisableWalk, [this](std::string_view, const Params&) { set_walk(false); });
  c.subscribe(VGE_MESSAGE_SetControlSettingsToDefault, [this](std::string_view, const Params&) { set_walk(true); });
}

// --- loading ---------------------------------------------------------------------

void Level::load() {
  // Has to run before anything is built, since all that follows reads data_.
  level_additions::apply(data_);

  apply(data_.room);
  set_z(static_cast<int>(properties::Reader(data_.room).integer("z").value_or(0)));
  // Added first, so the room gets index 0. Its z must be set by now because add_floor copies it
  // into the slot.
  add_floor(*this);

  if (data_.inactivity_sound_list && !data_.inactivity_sound_list->is_null()) {
    const std::string list = properties::text_of(*data_.inactivity_sound_list);
    if (!list.empty()) set_inactivity_sound_list(list);
  }

  if (reverb_fn) reverb_fn(data_.reverb.room_size, data_.reverb.dampening, data_.reverb.volume);

  // Each floor is configured completely before add_floor, whose slot copies its rectangle and z.
  for (const LevelObject& object : data_.floors) {
    auto floor = std::make_unique<Surface>(bus(), object.rect.value_or(Rect{}), static_cast<int>(object.surface_id),
                                           static_cast<int>(object.z), object.is_circle, object.name, rng(), *this);
    floor->set_level_name(name());
    floor->set_position(Point{0.0, 0.0});
    floor->apply(object);
    floor->on_activated = [this] { surface_was_activated(); };
    add_floor(*floor);
    owned_floors_.push_back(std::move(floor));
  }

  for (const LevelObject& object : data_.paths) paths_.push_back(Path{object.name, object.polyline});

  // Paths and floors are in place before the agents, and the agents before the player, so a maker
  // that is handed *this can already look up what came earlier.
  for (const LevelObject& object : data_.agents) build_agent(object);

  if (data_.player) build_player(*data_.player);

  client().post(VGE_MESSAGE_LevelInited, Params{{"level", static_cast<TriggerHost*>(this)}});

  client().call_after(MENU_ATMOS_DELAY, [this] {
    client().post(VGE_MESSAGE_FadeOutMenuAtmos);
    client().post(VGE_MESSAGE_RemoveFullScreenImage);
  });
}

void Level::build_agent(const LevelObject& object) {
  std::unique_ptr<LevelAgent> made = entities_->make_agent(bus(), *this, object, rng());
  if (!made) return;
  LevelAgent* agent = made.get();
  apply_agent_tweaks(name(), *agent);
  agent->agent_id = object.agent_id;
  agent->playlist_name = name();
  agents_.push_back(agent);
  owned_agents_.push_back(std::move(made));

  // An agent without the property starts switched off. The queued call below uses the same value,
  // so a switch made while the rest of the level loads is undone at the drain.
  const bool active = properties::Reader(object).boolean("active").value_or(false);
  if (active) agent->set_active(true);
  // Every agent gets its activity again at the first drain, ahead of any
  // trigger of the level, so that what loading set off settles first.
  bus().dispatch_async([agent, active] { agent->set_active(active); }, agent->owner());
}

// Without a maker, or when the maker returns null, player_ stays null, which is why the other
// methods test it. Position and properties are set before the messages go out, so the posted
// position is the player's own.
void Level::build_player(const LevelObject& object) {
  if (!entities_->player) return;
  player_ = entities_->player(bus(), *this, *bank_, progress, rng());
  if (!player_) return;
  player_->set_position(Point{object.x, object.y});
  player_->apply(object);
  client().post(VGE_MESSAGE_SetControlSettingsToDefault);
  client().post(VGE_MESSAGE_MovePlayerToPosition, Params{{"position", player_->position()}});
}

// --- floors ------------------------------------------------------------------------

Level::FloorSlot Level::slot_of(const Surface& floor) const {
  // A negative size is turned around first: x 10 with width -4 becomes x0 6 and x1 10. The slot is
  // a copy taken once, in add_floor, so a later change to the floor's rectangle or z would not
  // reach surface_for_position.
  const Rect r = normalized(floor.rect());
  return FloorSlot{r.x, r.y, r.x + r.width, r.y + r.height, floor.z(), floor.is_circle()};
}

// Nothing is taken out of these lists again, so an index stays valid for the level's life. A floor
// starts busy so that the first tick visits it.
void Level::add_floor(Surface& floor) {
  floor.set_index_in_level(floors_.size());
  floors_.push_back(&floor);
  slots_.push_back(slot_of(floor));
  floor_busy_.push_back(1);
}

void Level::mark_floor_busy(const Surface& floor) {
  const std::size_t index = floor.index_in_level();
  // The pointer comparison guards against a floor that is not in the list yet, whose index could
  // name another floor's entry.
  if (index < floors_.size() && floors_[index] == &floor) floor_busy_[index] = 1;
}

void Level::floor_presence_changed(const Surface& floor) {
  const std::size_t index = floor.index_in_level();
  if (index >= floors_.size() || floors_[index] != &floor) return;
  if (floor.player_is_on_surface())
    floors_under_player_.insert(index);
  else
    floors_under_player_.erase(index);
}

// best_z rises only after a floor has passed all tests, so an inactive floor never hides one below
// it. With the room at z 0 and two floors at z 0 and z 2 over the point, the room is taken first,
// the z 0 floor is skipped as not higher, and the z 2 floor wins.
Surface* Level::surface_for_position(double x, double y) const {
  Surface* best = nullptr;
  std::int64_t best_z = std::numeric_limits<std::int32_t>::min();
  const std::size_t n = slots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const FloorSlot& s = slots_[i];
    // The cheap tests first; the floor itself is looked at only when it could win.
    if (!(s.x0 <= x && x < s.x1 && s.y0 <= y && y < s.y1)) continue;
    if (s.z <= best_z) continue;
    Surface* floor = floors_[i];
    if (!floor->active()) continue;
    if (s.circle && !floor->circle_contains(x, y)) continue;
    best = floor;
    best_z = s.z;
  }
  return best;
}

// The set is sorted, so its last element is the largest index: with 0 and 3 in it, floor 3 is
// returned.
Surface* Level::current_floor() const {
  return floors_under_player_.empty() ? nullptr : floors_[*floors_under_player_.rbegin()];
}

// Compares surface ids, not pointers, and no floor counts as id 0, like the room. Moving between
// two walled floors that share id 4 is allowed; moving from either of them to the room is refused.
bool Level::can_player_move_to_position(double x, double y) const {
  if (!contains(x, y)) return false;
  const Surface* current = current_floor();
  const Surface* target = surface_for_position(x, y);
  const int current_id = current ? current->surface_id() : 0;
  const int target_id = target ? target->surface_id() : 0;
  if (current_id == target_id) return true;
  if (current && current->is_walled) return false;
  if (target && target->is_walled) return false;
  return true;
}

void Level::compute_player_moved_to_position(double x, double y, bool just_stepped) {
  std::optional<std::string> prefix;
  if (player_) prefix = player_->footsteps_prefix();
  Surface* current = current_floor();
  Surface* target = surface_for_position(x, y);
  const int target_id = target ? target->surface_id() : 0;

  // Floors that share an id count as one: no exit or enter trigger fires, and the player's
  // presence stays on the floor that had it.
  if (current && current->surface_id() == target_id) {
    if (just_stepped && target) target->trigger_on_step();
    if (target && target->footsteps_prefix) prefix = target->footsteps_prefix;
  } else {
    if (current) {
      // Cleared before the exit trigger runs, so whatever that sets off finds the player already
      // gone from this floor.
      current->set_player_is_on_surface(false);
      current->trigger_on_exit();
    }
    if (target) {
      // Tested before the flag is set on the next line; the other way round the enter trigger
      // would never fire.
      if (!target->player_is_on_surface()) target->trigger_on_enter(just_stepped);
      target->set_player_is_on_surface(true);
      if (target->footsteps_prefix) prefix = target->footsteps_prefix;
      if (player_) {
        // A tempo of 0 or less keeps the player's current one, whereas a floor without a shuffle
        // sound clears the player's.
        if (target->trip_bpm > 0) player_->set_trip_bpm(target->trip_bpm);
        if (target->run_bpm > 0) player_->set_run_bpm(target->run_bpm);
        player_->set_shuffle_sound(target->shuffle_sound.value_or(std::string()));
        player_->set_is_underwater(target->is_underwater);
        // Underwater time runs on from one underwater floor to the next.
        if (!target->is_underwater) player_->reset_underwater_duration();
      }
    }
  }
  // The prefix began as the player's own, so a floor that sets none lets the previous footsteps
  // carry on.
  if (prefix && player_) player_->set_footsteps_prefix(*prefix);

  // Posted on each call, even when the floor did not change. No floor reports id 0, as the room
  // does, but without a name.
  Params report{{"id", static_cast<std::int64_t>(target_id)}};
  if (target) report.set("name", target->name());
  client().post(VGE_MESSAGE_PlayerWalkedOnSurfaceWithId, report);
}

void Level::surface_was_activated() {
  if (!player_) return;
  const Point at = player_->position();
  compute_player_moved_to_position(at.x, at.y, false);
}

// --- queries ------------------------------------------------------------------------

const Path* Level::path_with_name(std::string_view wanted) const {
  for (const Path& path : paths_)
    if (path.name == wanted) return &path;
  return nullptr;
}

LevelAgent* Level::agent(std::string_view wanted) const {
  for (LevelAgent* a : agents_)
    if (a->name() == wanted) return a;
  return nullptr;
}

// Starting from an absent value lets negative priorities count: playing sounds at -5 and -2 give
// -2, not 0.
std::int64_t Level::highest_priority_playing_sound() const {
  std::optional<std::int64_t> highest;
  for (const LevelAgent* a : agents_) {
    if (!a->is_active()) continue;
    const std::shared_ptr<Sound>& sound = a->current_sound();
    if (!sound || !sound->playing()) continue;
    if (!highest || a->sound_priority() > *highest) highest = a->sound_priority();
  }
  return highest.value_or(0);
}

bool Level::narration_playing() const {
  return std::any_of(agents_.begin(), agents_.end(), [](const LevelAgent* a) {
    return a->is_active() && a->is_skippable() && a->current_sound() && a->current_sound()->playing();
  });
}

// --- the tick -------------------------------------------------------------------------

void Level::tick() {
  // Set by dispose() alone; after a ShutDownLevel message the level still ticks.
  if (shut_down_) return;
  update_hints();

  // A snapshot: an agent freed during this tick is not updated after that.
  const std::vector<LevelAgent*> agents = agents_;
  // Freed agents stay in owned_agents_, so the pointers in the snapshot remain valid and can be
  // asked whether they left.
  for (LevelAgent* a : agents)
    if (!a->left_level()) a->update(TICK);

  // Floors in list order, the room first; an idle floor's update would change
  // nothing, so only the busy ones are visited.
  for (std::size_t i = 0; i < floors_.size(); ++i) {
    if (!floor_busy_[i]) continue;
    Surface* floor = floors_[i];
    floor->update(TICK);
    if (floor->is_idle()) floor_busy_[i] = 0;
  }

  // The player is updated on odd counts with a doubled step: 20 ticks of 0.05 s make 10 updates of
  // 0.1 s, one second either way.
  player_update_value_ += 1;
  if (player_) {
    if (player_update_value_ % 2 == 1) player_->update(PLAYER_TICK);
    player_->increase_underwater_duration(TICK);
  }

  // The room counts down a second time, so its delays run at double speed.
  update(TICK);

  if (tracker_clock) *tracker_clock = *tracker_clock + static_cast<float>(TICK);
}

// --- walking and hints ----------------------------------------------------------------

void Level::set_walk(bool value) {
  can_walk_ = value;
  last_activity_ = bus().now();
}

void Level::set_inactivity_sound_list(std::string_view list) {
  inactivity_sounds_ = split_at_ampersand(list);
  current_inactivity_sound_ = 0;
}

void Level::update_hints() {
  if (inactivity_sounds_.empty()) return;
  const double now = bus().now();
  if (inactivity_sound_ && inactivity_sound_->playing()) {
    last_activity_ = now;
    return;
  }
  // Pulling last_activity_ up to now makes the full wait start when the hindrance ends. A playing
  // sound of priority 0 holds hints back only if its agent is skippable.
  if (!can_walk_ || highest_priority_playing_sound() > 0 || narration_playing()) {
    last_activity_ = now;
    return;
  }
  // Until a level sets a time, each hint plays once, in order, after the idle
  // wait; a set time makes the hints cycle without end.
  const bool timed = inactivity_time_.has_value();
  if (!timed && current_inactivity_sound_ >= inactivity_sounds_.size()) return;
  const double wait = timed ? *inactivity_time_ : IDLE_HINT_TIME;
  // The comparison is strict: with the last activity at 100 and a wait of 30, the hint comes on
  // the first tick after 130.
  if (wait < now - last_activity_) play_next_hint();
}

void Level::play_next_hint() {
  if (inactivity_sound_ && inactivity_sound_->playing()) inactivity_sound_->stop();
  // The count keeps growing in timed mode, so it is wrapped: with three hints, count 4 picks index
  // 1.
  const std::string& hint = inactivity_sounds_[current_inactivity_sound_ % inactivity_sounds_.size()];
  inactivity_sound_ = bank_->sound(hint);
  // A hint missing from the bank is tried again on later ticks.
  if (!inactivity_sound_) return;
  std::shared_ptr<Sound> sound = inactivity_sound_;
  sound->set_spatialized(false);
  sound->set_looping(false);
  sound->play();
  // Lies ahead of the clock, so the wait runs from the hint's expected end: started at 100 and
  // lasting 4 s, it gives 104.
  last_activity_ = bus().now() + sound->duration();
  current_inactivity_sound_ += 1;
  // The monitor keeps its own copy of the hint's name, since the list may be replaced while the
  // sound plays.
  if (on_line_ended) {
    monitors_.add(
        sound,
        [this, hint](double position, double duration) {
          if (position < duration) return false;
          if (on_line_ended) on_line_ended(hint);
          return true;
        },
        this);
  }
}

// --- messages ---------------------------------------------------------------------------

void Level::on_reverb(const Params& params) {
  if (!reverb_fn) return;
  // A missing key becomes an absent value, which keeps the current setting, rather than a zero.
  const auto real = [&](std::string_view key) -> std::optional<double> {
    const Param* value = params.find(key);
    if (!value) return std::nullopt;
    return ns_float(*value);
  };
  reverb_fn(real("reverbRoomSize"), real("reverbDampening"), real("reverbVolume"));
}

// The agent named as sender is spared, so its own sound and delays can go on. The loops run over
// copies because deactivation may reach code that changes the lists.
void Level::on_shut_down(const Params& params) {
  const std::string* sender = params.find_text("senderName");
  for (LevelAgent* a : std::vector<LevelAgent*>(agents_)) {
    if (sender && a->name() == *sender) continue;
    a->deactivate_with_no_callback();
    a->clear_delays();
  }
  for (Surface* floor : std::vector<Surface*>(floors_)) floor->deactivate();
  if (inactivity_sound_ && inactivity_sound_->playing()) inactivity_sound_->stop();
  // An empty list makes update_hints return at once. The DisableWalk posted below also comes back
  // to this level's own handler.
  inactivity_sounds_.clear();
  client().post(VGE_MESSAGE_DisableHands);
  client().post(VGE_MESSAGE_DisableWalk);
  client().post(VGE_MESSAGE_DisableRotation);
}

// Silences every agent with the name, but takes only the last of them in list order off agents_.
// An unknown name changes nothing.
void Level::on_dealloc(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target) return;
  LevelAgent* last = nullptr;
  for (LevelAgent* a : std::vector<LevelAgent*>(agents_)) {
    if (a->name() != *target) continue;
    bus().cancel_owner(a->owner());
    a->deactivate_with_no_callback();
    a->clear_delays();
    last = a;
  }
  if (!last) return;
  agents_.erase(std::find(agents_.begin(), agents_.end(), last));
  // Tells a tick in progress to skip this agent, which its snapshot may still hold.
  last->left_level_ = true;
  monitors_.remove_owner(last->owner());
  bus().forget(last->owner());
}

void Level::dispose() {
  shut_down_ = true;
  // Monitors go first, so stopping the sounds below cannot set off one of them.
  monitors_.clear();
  for (LevelAgent* a : agents_) {
    const std::shared_ptr<Sound>& sound = a->current_sound();
    if (sound && sound->playing()) sound->stop();
  }
  bus().drop_scope(scope_key());
  client().forget();
}

}  // namespace vh2
