/*
 * Runs one floor area or room of a level: it fires scripted triggers as the player enters, steps,
 * jumps or leaves, kills on lethal ground, and keeps a looping sound at the floor's point nearest
 * the player. Bus messages and direct calls change shared flags such as active_, is_lethal_ and
 * player_is_on_surface_, and update_running() advances the timers that depend on them. The ways to
 * die meet in kill(), which starts the death sound; when that ends, the level is asked to load
 * again. Rooms subscribe only to activation, deactivation and jumps.
 */
#include "world/surface.h"

#include <cmath>

#include "audio/monitor_pump.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "world/level.h"
#include "world/object_properties.h"

namespace vh2 {

namespace {

// Timers and distances are compared in single precision, so doubles are narrowed here explicitly
// before they enter such sums.
float single(double value) { return static_cast<float>(value); }

}  // namespace

Surface::Surface(MessageBus& bus, Rect rect, int surface_id, int z, bool is_circle, std::string name, Rng& rng,
                 Level& level)
    : TriggerHost(bus, std::move(name), Point{}, rng),
      client_(bus, this),
      level_(&level),
      rect_(rect),
      surface_id_(surface_id),
      z_(z),
      is_circle_(is_circle),
      is_room_(false) {
  subscribe_common();
  subscribe_floor();
}

// A room is given no level, which is why presence and busy reports test level_ first.
Surface::Surface(RoomTag, MessageBus& bus, Rect rect, std::string name, Rng& rng)
    : TriggerHost(bus, std::move(name), Point{}, rng),
      client_(bus, this),
      rect_(rect),
      surface_id_(0),
      z_(0),
      is_circle_(false),
      is_room_(true) {
  subscribe_common();
}

Surface::~Surface() = default;

void Surface::subscribe_common() {
  client_.subscribe(VGE_MESSAGE_ActivateAgentWithName, [this](std::string_view, const Params& p) { on_activate_by_name(p); });
  client_.subscribe(VGE_MESSAGE_DeactivateAgentWithName,
                    [this](std::string_view, const Params& p) { on_deactivate_by_name(p); });
  client_.subscribe(VGE_ACTION_Jump, [this](std::string_view, const Params&) { on_jump(); });
}

// Kept apart from the common subscriptions so that a room ignores pausing, the follower, lethal
// switches and player movement.
void Surface::subscribe_floor() {
  client_.subscribe(VGE_MESSAGE_SetLethalForSurfaceWithName, [this](std::string_view, const Params& p) {
    const std::string* target = p.find_text("name");
    if (target && *target == name()) set_is_lethal(ns_bool(p.get("value")));
  });
  client_.subscribe(VGE_MESSAGE_PlayerMovedToPosition, [this](std::string_view, const Params& p) {
    // Only a real point moves the sound; a script's text position is not one.
    const Param* position = p.find("position");
    if (!position || !std::holds_alternative<Point>(*position)) return;
    last_player_pos_ = std::get<Point>(*position);
    compute_new_player_position(last_player_pos_.x, last_player_pos_.y);
  });
  client_.subscribe(VGE_MESSAGE_FollowerIsClose, [this](std::string_view, const Params&) { set_follower_is_close(); });
  client_.subscribe(VGE_MESSAGE_FollowerIsFar, [this](std::string_view, const Params&) { set_follower_is_far(); });
  client_.subscribe(VGE_MESSAGE_PauseAgents, [this](std::string_view, const Params&) { pause_agents(); });
  client_.subscribe(VGE_MESSAGE_UnpauseAgents, [this](std::string_view, const Params&) { unpause_agents(); });
}

// The radius is half the width; the height only helps to place the centre. The edge itself is
// outside: for a 4 by 4 rect at the origin, the point (4, 2) lies 2 from the centre, which is not
// less than 2.
bool Surface::circle_contains(double x, double y) const {
  const double cx = rect_.x + rect_.width / 2;
  const double cy = rect_.y + rect_.height / 2;
  const float dx = single(cx - x);
  const float dy = single(cy - y);
  const float square = dx * dx + dy * dy;
  return std::sqrt(square) < rect_.width / 2;
}

// --- properties ---------------------------------------------------------------

void Surface::apply(const LevelObject& object) {
  add_triggers(object.triggers);
  const properties::Reader p(object);
  if (auto v = p.real("runBPM")) run_bpm = *v;
  if (auto v = p.real("tripBPM")) trip_bpm = *v;
  if (auto v = p.text("footstepsPrefix")) footsteps_prefix = *v;
  if (auto v = p.real("footstepsGain")) footsteps_gain = *v;
  if (auto v = p.text("shuffleSound")) shuffle_sound = *v;
  if (auto v = p.boolean("multipleOnEnter")) multiple_on_enter = *v;
  if (auto v = p.boolean("isWalled")) is_walled = *v;
  if (auto v = p.integer("stepTriggerOdds")) step_trigger_odds = *v;
  if (auto v = p.integer("activationCounter")) activation_counter = *v;
  if (auto v = p.real("gain")) gain = *v;
  if (auto v = p.boolean("isUnderwater")) is_underwater = *v;
  if (auto v = p.real("stillLimit")) still_limit_ = single(*v);
  if (auto v = p.text("deathCause")) death_cause = *v;
  if (auto v = p.text("deathSound")) death_sound = *v;
  if (auto v = p.real("deathGain")) death_gain = *v;
  if (auto v = p.real("lethalAfter")) lethal_after_ = single(*v);
  if (auto v = p.real("deadlyTime")) deadly_time_ = single(*v);
  if (auto v = p.real("safeTime")) set_safe_time(single(*v));
  if (auto v = p.real("followerTime")) follower_time_ = single(*v);
  if (auto v = p.text("followerAlertSound")) follower_alert_sound = *v;
  if (auto v = p.boolean("followerNotDeadly")) follower_not_deadly = *v;
  if (auto v = p.boolean("notOn4")) not_on4 = *v;
  if (auto v = p.boolean("unpausable")) unpausable = *v;
  // Set directly: a floor built switched off must not run the effects of switching on.
  if (auto v = p.boolean("active")) active_ = *v;
  // Goes through the setter, which can kill at once if the player already stands here, so the
  // death fields and followerNotDeadly are read before it.
  if (auto v = p.boolean("isLethal")) set_is_lethal(*v);
  if (auto v = p.text("sound")) set_sound(*v);
}

void Surface::set_safe_time(float value) {
  safe_time_ = value;
  // A floor that starts safe turns lethal early in its first cycle; level data
  // is timed to this.
  safe_timer_ = value - 0.1f;
}

// --- switching on and off -------------------------------------------------------

void Surface::set_active(bool value) {
  active_ = value;
  if (!value) return;
  mark_busy();
  if (on_activated) on_activated();
  check_lethal();
  if (!sound_name_.empty()) initialise_sound();
}

void Surface::on_activate_by_name(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target || name().empty() || *target != name()) return;
  // Counts down the messages needed: with a counter of 3 the first two only lower it and the third
  // switches the floor on. It is not reset, so later messages each activate the floor again.
  activation_counter -= 1;
  if (activation_counter > 0) return;
  set_active(true);
  still_timer_ = 0.0f;
  trigger("OnActivate");
}

void Surface::on_deactivate_by_name(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target) return;
  if (*target != name()) {
    // "*" addresses every floor unless a non-zero type limits it to agents of that type.
    if (*target != "*") return;
    const Param* type = params.find("type");
    if (type && ns_int(*type) != 0) return;
  }
  // Cleared before deactivate(), so delays that OnDeactivate itself sets up are kept.
  if (ns_bool(params.get("clean"))) clear_delays();
  deactivate();
}

void Surface::deactivate() {
  // Clearing the flag first also makes a sound setup still queued by set_sound() do nothing when
  // it runs.
  set_active(false);
  if (spatial_sound_ && (spatial_sound_->playing() || spatial_sound_->paused())) {
    spatial_sound_->stop();
    // The sound is the bank's one instance of its name; another floor naming it
    // keeps moving it, so this one must stop holding it.
    spatial_sound_.reset();
  }
  trigger("OnDeactivate");
}

// --- the player ------------------------------------------------------------------

void Surface::set_player_is_on_surface(bool value) {
  // Repeated reports of the same presence stop here, so the level hears only of changes.
  if (player_is_on_surface_ == value) return;
  player_is_on_surface_ = value;
  if (value) mark_busy();
  if (level_) level_->floor_presence_changed(*this);
}

// Called when the floor is switched on, stepped on or unpaused, the moments at which its timers
// may have something to count.
void Surface::mark_busy() {
  if (level_) level_->mark_floor_busy(*this);
}

void Surface::trigger_on_enter(bool just_stepped) {
  // Without multiple_on_enter a second entry stops before presence is set, so from then on the
  // floor does not see the player through this call: no lethal check, jump count or stillness.
  if (entered_ && !multiple_on_enter) return;
  entered_ = true;
  set_player_is_on_surface(true);
  trigger("OnEnter");
  if (just_stepped) trigger_on_step();
  check_lethal();
}

void Surface::trigger_on_exit() {
  if (exited_ && !multiple_on_enter) return;
  exited_ = true;
  set_player_is_on_surface(false);
  trigger("OnExit");
}

void Surface::trigger_on_step() {
  // The draw is made whatever the odds, so the shared random sequence advances by one for each
  // step. Odds of 25 accept remainders 0 to 24; 100 always fires and 0 never does.
  const auto draw = static_cast<std::uint32_t>(rng()());
  if (static_cast<std::int64_t>(draw % 100) < step_trigger_odds) trigger("OnStep");
  still_timer_ = 0.0f;
}

void Surface::trigger_on_trip() { trigger("OnTrip"); }

void Surface::trigger_on_pebble() { trigger("OnPebble"); }

void Surface::on_jump() {
  if (!player_is_on_surface_) return;
  trigger("OnJump");
  // Only the four latest jumps are kept; a fifth pushes out the oldest.
  jumps_time_.push_back(bus().now());
  while (jumps_time_.size() >= 5) jumps_time_.pop_front();
  const std::size_t n = jumps_time_.size();
  // The gaps add up to newest minus oldest. Jumps at 0, 0.6 and 1.2 give 1.2 / 3 = 0.4, which is
  // under 0.5 and fires although each gap is 0.6.
  float sum = 0.0f;
  for (std::size_t i = 1; i < n; ++i) sum = single(static_cast<double>(sum) + (jumps_time_[i] - jumps_time_[i - 1]));
  // The average is over the count of jumps, not of gaps.
  if (n >= 3 && sum / static_cast<float>(n) < 0.5f) {
    trigger("OnJumpTooMuch");
    // Starting afresh means at least three more jumps before the trigger can fire again.
    jumps_time_.clear();
  }
}

// --- lethal floors ---------------------------------------------------------------

void Surface::set_is_lethal(bool value) {
  is_lethal_ = value;
  // Checked at once so that a floor turning lethal under a standing player kills without a new
  // entry.
  check_lethal();
}

void Surface::check_lethal() {
  if (is_lethal_ && player_is_on_surface_) kill();
}

void Surface::kill() {
  if (killed_) return;
  trigger("OnKill");
  // A floor that is not deadly only reports: whatever called kill calls it
  // again on later updates, and OnKill fires each time.
  if (follower_not_deadly) return;
  client_.post(VGE_MESSAGE_DisableWalk);
  client_.post(VGE_MESSAGE_DisableHands);
  // From here on kill() returns at its first line, so the disabling messages and the death sound
  // happen once.
  killed_ = true;
  if (spatial_sound_) spatial_sound_->stop();
  play_death_sound();
}

void Surface::play_death_sound() {
  // With no level name or no death sound, nothing is played and no reload is requested from here.
  if (level_name_.empty() || !death_sound || death_sound->empty()) return;
  std::shared_ptr<Sound> sound = level_->bank().any_sound_with_prefix(*death_sound);
  // With no sound to wait for, the reload is requested immediately.
  if (!sound) {
    client_.post(VGE_MESSAGE_ShutDownLevel);
    restart_level();
    return;
  }
  // Held so that pausing and unpausing reach the death sound too.
  lethal_sound_ = sound;
  sound->set_spatialized(false);
  sound->set_looping(false);
  sound->set_gain(death_gain);
  sound->play();
  level_->monitors().add(
      sound,
      [this](double position, double duration) {
        if (position < duration) return false;
        // The reload is queued instead of being posted from inside the monitor's own callback.
        // Both lambdas use this floor, so it must still exist when they run.
        client_.dispatch_async([this] {
          client_.post(VGE_MESSAGE_ShutDownLevel);
          restart_level();
        });
        return true;
      },
      this);
}

void Surface::restart_level() {
  client_.post(VGE_MESSAGE_LoadLevelWithName,
               Params{{"name", level_name_},
                      {"deathCause", death_cause ? *death_cause : std::string(DEFAULT_DEATH_CAUSE)}});
}

// --- the floor's sound -------------------------------------------------------------

void Surface::set_sound(std::string name) {
  sound_name_ = std::move(name);
  // The active flag is read when the queued block runs, not now, so a floor switched off in
  // between stays silent. set_active(true) sets the sound up later from the stored name.
  client_.dispatch_async([this] {
    if (active_) initialise_sound();
  });
}

void Surface::initialise_sound() {
  std::shared_ptr<Sound> sound = level_->bank().sound(sound_name_);
  // An unknown name leaves any sound already held in place.
  if (!sound) return;
  spatial_sound_ = sound;
  sound->set_gain(gain);
  sound->set_spatialized(true);
  sound->set_planar(Vec3{single(rect_.x + rect_.width / 2), single(rect_.y + rect_.height / 2), 0.0});
  if (!active_) return;
  sound->set_looping(true);
  sound->play();
  // Moves the sound from the centre to the point nearest the last known player position, without
  // waiting for the next movement message.
  compute_new_player_position(last_player_pos_.x, last_player_pos_.y);
}

void Surface::compute_new_player_position(double px, double py) {
  if (!spatial_sound_) return;
  // Clamps one axis to the floor shrunk by the inset at both ends. If the inset were 1, a floor
  // from 10 with size 20 would span 11 to 29: a player at 5 gives 11, at 40 gives 29, at 15 stays
  // 15.
  const auto nearest = [](double lo, double size, double p) {
    const double low = lo + SOUND_INSET;
    const double high = low + (size - 2 * SOUND_INSET);
    if (low > p) return low;
    if (high < p) return high;
    return p;
  };
  spatial_sound_->set_planar(Vec3{single(nearest(rect_.x, rect_.width, px)), single(nearest(rect_.y, rect_.height, py)), 0.0});
}

// --- pause and the follower ----------------------------------------------------------

void Surface::stop_follower_alert() {
  if (follower_alert_ && follower_alert_->playing()) follower_alert_->stop();
}

void Surface::pause_agents() {
  if (unpausable) return;
  paused_ = true;
  // Time the follower spent close before a pause does not count towards the kill afterwards.
  follower_timer_ = 0.0f;
  stop_follower_alert();
  if (spatial_sound_ && spatial_sound_->playing()) spatial_sound_->pause();
  if (lethal_sound_ && lethal_sound_->playing()) lethal_sound_->pause();
}

void Surface::unpause_agents() {
  if (unpausable) return;
  paused_ = false;
  follower_timer_ = 0.0f;
  mark_busy();
  stop_follower_alert();
  // Resuming continues only a paused sound; one stopped meanwhile stays stopped.
  if (spatial_sound_) spatial_sound_->resume();
  if (lethal_sound_) lethal_sound_->resume();
}

// --- the clock -------------------------------------------------------------------------

// An active, unpaused floor with something to count.
void Surface::update_running(double dt) {
  const float step = single(dt);

  if (player_is_on_surface_ && is_follower_close_ && follower_time_ > 0.0f) {
    const bool alert_playing = follower_alert_ && follower_alert_->playing();
    // A timer at exactly zero marks a new approach; once it has grown, the alert is not started
    // again during the same one.
    if (!alert_playing && follower_timer_ == 0.0f && follower_alert_sound) {
      if (std::shared_ptr<Sound> alert = level_->bank().sound(*follower_alert_sound)) {
        follower_alert_ = alert;
        alert->set_spatialized(false);
        alert->set_looping(false);
        alert->play();
      }
    }
    // When the player or follower leaves, the timer keeps its value if it is no greater than the
    // linger time, and a later approach counts on from there without a new alert.
    follower_timer_ += step;
  } else if (follower_timer_ > FOLLOWER_ALERT_LINGER) {
    follower_timer_ = 0.0f;
    stop_follower_alert();
  }
  if (follower_time_ > 0.0f && follower_timer_ > follower_time_ && !killed_) {
    stop_follower_alert();
    kill();
  }

  // The cycle needs both times; with either at zero, lethality changes only through
  // set_is_lethal() calls from elsewhere.
  if (deadly_time_ != 0.0f && safe_time_ != 0.0f) {
    if (is_lethal_) {
      deadly_timer_ += step;
      // The limit must be passed, not just reached, and the excess is dropped: with a deadly time
      // of 1 and steps of 0.25, the fifth update switches at 1.25 and the safe phase starts from
      // 0.
      if (deadly_timer_ > deadly_time_) {
        deadly_timer_ = 0.0f;
        safe_timer_ = 0.0f;
        set_is_lethal(false);
        trigger("OnDeadlyNo");
      }
    } else {
      safe_timer_ += step;
      if (safe_timer_ > safe_time_) {
        deadly_timer_ = 0.0f;
        safe_timer_ = 0.0f;
        // This can kill a player standing here, so OnKill may fire before OnDeadlyYes.
        set_is_lethal(true);
        trigger("OnDeadlyYes");
      }
    }
  }

  if (player_is_on_surface_) {
    still_timer_ += step;
    const float limit = still_limit_;
    // The window is one step wide, so the trigger fires at most once per still spell: with a limit
    // of 2 and steps of 0.3, it fires at 2.1 but not at 2.4, which is beyond 2.3.
    if (limit > 0.0f && limit < still_timer_ && still_timer_ < single(limit + step)) trigger("OnStillLimit");
    if (lethal_after_ != 0.0f && still_timer_ > lethal_after_ && !killed_) kill();
  }

  // Most floors hold no delayed statement; the check keeps the tick from
  // calling through for them.
  if (!delayed().empty()) update_delays(dt);
}

}  // namespace vh2
