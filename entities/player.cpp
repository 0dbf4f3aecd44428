/*
 * Turns bus messages into the player's turns, steps, trips, path walks and spoken lines, and posts
 * the outcome back on the bus. A step message chooses a target one stride ahead, plays the
 * footstep and records the time; the glide to that target happens later, in update. The times of
 * recent steps give a tempo, which selects both the footstep sound and the walking, running or
 * tripping state. In one tick a path takes precedence over constant speed, and constant speed over
 * a single step. Spoken lines and the trip and wall warnings share voice_over_sound_ and its
 * priority, so a new one has to deal with whatever is still playing there.
 */
#include "entities/player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "entities/player_target.h"
#include "save/game_progress.h"
#include "world/level.h"
#include "world/object_properties.h"
#include "util/saturating.h"

namespace vh2 {

namespace {

// Indexed by state_ in get_state_dictionary, so the order has to match the values of STANDING,
// WALKING, RUNNING and TRIPPING. A state outside 0..3 makes at() throw.
constexpr std::array<std::string_view, 4> STATE_NAMES = {"Standing", "Walking", "Running", "Tripping"};
// The training levels, where the first trips and wall hits are explained aloud.
constexpr std::array<std::string_view, 2> WARNING_LEVELS = {"vh2_Intro", "vh2_1"};
// Floors whose trip sound goes by another name than their footsteps.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> TRIP_ALIASES = {{
    {"squelch_gravel", "gravel_squelch"},
    {"cracker", "stone"},
}};
// Lines that are sounds in the player's own hands: never placed in the world.
constexpr std::array<std::string_view, 2> IN_YOUR_HANDS = {"18_camera_photo_taken", "beatsound"};
// Names the pending return to STANDING after a trip, so that a later step or another trip can
// cancel it.
constexpr std::string_view STATE_TOKEN = "state";
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Rounds to single precision. A double has to pass through here before an equality test with a
// float field: 0.1 as a double differs from 0.1f.
float f32(double v) { return static_cast<float>(v); }

// One wrap into 0..2pi, not a modulo: a turn of more than a full circle at once
// stays out of range, as the level data expects.
double wrap_once(float a) {
  // For example -0.5 becomes about 5.783 and 7.0 becomes about 0.717, while 14.0 becomes about
  // 7.717 and is left there.
  double r = a;
  if (a < 0.0f)
    r = static_cast<double>(a) + TWO_PI;
  else if (a > TWO_PI)
    r = static_cast<double>(a) - TWO_PI;
  return f32(r);
}

// The footsteps bank a floor name stands for in sound names; "(null)" for none.
std::string prefix_text(const std::optional<std::string>& prefix) {
  // An unset prefix and an empty one are treated alike, so a lookup is then made for a name such
  // as "footwalk_(null)".
  return prefix && !prefix->empty() ? *prefix : std::string("(null)");
}

bool contains_text(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string upper(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::toupper has undefined behaviour for a negative char,
  // which bytes above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

}  // namespace

// Parses text of the form "{x, y}", with blanks allowed around each part: "{12, -3.5}" gives 12
// and -3.5. A missing brace or comma, a bad number or trailing text yields a default Point, so the
// caller gets no separate sign of failure.
Point cg_point_from_string(std::string_view text) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  // Collects the longest run of characters that can occur in a number, then requires strtod to use
  // up the whole run. "1e3" passes, whereas "1-2" is collected as one piece and refused because
  // strtod stops at the minus.
  const auto number = [&](double& out) {
    const std::size_t start = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
                               text[i] == '.' || text[i] == 'e' || text[i] == 'E'))
      ++i;
    if (i == start) return false;
    const std::string piece(text.substr(start, i - start));
    char* end = nullptr;
    out = std::strtod(piece.c_str(), &end);
    return end == piece.c_str() + piece.size();
  };
  Point p;
  blanks();
  if (i >= text.size() || text[i] != '{') return {};
  ++i;
  blanks();
  if (!number(p.x)) return {};
  blanks();
  if (i >= text.size() || text[i] != ',') return {};
  ++i;
  blanks();
  // p.x is already filled in here, so a failure returns a fresh Point rather than half of a pair.
  if (!number(p.y)) return {};
  blanks();
  if (i >= text.size() || text[i] != '}') return {};
  ++i;
  blanks();
  if (i != text.size()) return {};
  return p;
}

Player::Player(MessageBus& bus, Level& level, SoundBank& bank, GameProgress* progress, Rng& rng)
    : LevelPlayer(bus, "player", Point{}, rng),
      client_(bus, owner()),
      level_(level),
      bank_(bank),
      progress_(progress) {
  // Comes after the members are initialised, because the handlers capture this and work on them.
  // progress may be null and is tested before each use.
  subscribe();
}

Player::~Player() {
  // The line-end callbacks added in watch_line_end capture this, so they have to go before the
  // player does.
  level_.monitors().remove_owner(owner());
}

void Player::subscribe() {
  const BusClient& c = client_;
  c.subscribe(VGE_MESSAGE_LevelInited, [this](std::string_view, const Params&) { trigger("OnLoad"); });
  c.subscribe(VGE_ACTION_RotatePlayerFromAngle, [this](std::string_view, const Params& p) {
    // "value" wins over "angle" when a message carries both; set_start_angle posts its angle under
    // "value" too.
    const Param* v = p.find("value");
    rotate_from_angle(ns_float(v ? *v : p.get("angle")));
  });
  c.subscribe(VGE_ACTION_RotatePlayerToFixedAngle, [this](std::string_view, const Params& p) {
    const Param* v = p.find("value");
    rotate_to_fixed(ns_float(v ? *v : p.get("angle")));
  });
  c.subscribe(VGE_ACTION_OneStep, [this](std::string_view, const Params& p) {
    const std::string* foot = p.find_text("lastFoot");
    move_forward_one_step(foot ? *foot : std::string());
  });
  c.subscribe(VGE_ACTION_Jump, [this](std::string_view, const Params&) { jump(); });
  c.subscribe(VGE_ACTION_Hand, [this](std::string_view, const Params& p) {
    const Param* hand = p.find("Hand");
    hand_pressed(hand ? value_text(*hand) : std::string());
  });
  c.subscribe(VGE_MESSAGE_ChangeHandAction, [this](std::string_view, const Params& p) {
    if (const Param* left = p.find("leftHand")) left_hand_action_ = value_text(*left);
    if (const Param* right = p.find("rightHand")) right_hand_action_ = value_text(*right);
  });
  c.subscribe(VGE_ACTION_Trip, [this](std::string_view, const Params&) { trip(); });
  c.subscribe(VGE_ACTION_HandsClapped, [this](std::string_view, const Params&) { clap(); });
  c.subscribe(VGE_MESSAGE_DisableClap, [this](std::string_view, const Params&) { disable_clap_ = true; });
  c.subscribe(VGE_MESSAGE_EnableClap, [this](std::string_view, const Params&) { disable_clap_ = false; });
  c.subscribe(VGE_MESSAGE_InCollideRangeValueChanged, [this](std::string_view, const Params& p) {
    const std::string* sender = p.find_text("senderName");
    if (!sender) return;
    // A report of leaving from a sender that is not recorded is ignored, since the iterator is
    // tested before it is erased.
    if (ns_bool(p.get("value")))
      objects_in_range_.insert(*sender);
    else if (const auto it = objects_in_range_.find(*sender); it != objects_in_range_.end())
      objects_in_range_.erase(it);
  });
  c.subscribe(VGE_MESSAGE_MovePlayerToPosition, [this](std::string_view, const Params& p) {
    // Only a pair of numbers places the player; a trigger's position text does not.
    const Param* at = p.find("position");
    if (!at || !std::holds_alternative<Point>(*at)) return;
    const Point to = std::get<Point>(*at);
    move_player_to_position(to.x, to.y);
  });
  c.subscribe(VGE_MESSAGE_PlaySound, [this](std::string_view, const Params& p) { on_play_sound(p); });
  c.subscribe(VGE_MESSAGE_ApplyBpmConstraint, [this](std::string_view, const Params& p) {
    const double value = ns_float(p.get("value"));
    // Has to run before bpm_constraint_ changes, because set_trip_bpm refuses a new value while a
    // nonzero constraint is in force. Starting from a constraint of 0, a message with 120 sets
    // both to 120; a following 90 changes the constraint and leaves the trip tempo at 120.
    set_trip_bpm(value);
    bpm_constraint_ = f32(value);
  });
  c.subscribe(VGE_MESSAGE_ApplyProximityRadiusToPlayer,
              [this](std::string_view, const Params& p) { proximity_radius_ = f32(ns_float(p.get("value"))); });
  c.subscribe(VGE_MESSAGE_StartedSoundWithPriority, [this](std::string_view, const Params& p) {
    const std::int64_t priority = ns_int(p.get("priority"));
    // Equal priority is enough to cut the current line, so of two sounds with the same rank the
    // newer one is heard.
    if (priority >= voice_over_priority_ && voice_over_sound_ && voice_over_sound_->playing()) voice_over_sound_->stop();
  });
  c.subscribe(VGE_MESSAGE_Vibrate, [this](std::string_view, const Params&) { vibrate(); });
  c.subscribe(VGE_MESSAGE_ResetUnderwaterTimer, [this](std::string_view, const Params&) { reset_underwater_duration(); });
  c.subscribe(VGE_MESSAGE_FollowPathWithName, [this](std::string_view, const Params& p) {
    const std::string* sender = p.find_text("senderName");
    // This message can be meant for someone else, so it needs the player's name as sender. The
    // next one is addressed to the player by its kind and needs no sender.
    if (!sender || *sender != name()) return;
    const std::string* path = p.find_text("name");
    follow_path(path ? *path : std::string());
  });
  c.subscribe(VGE_MESSAGE_MakePlayerFollowPathWithName, [this](std::string_view, const Params& p) {
    const std::string* path = p.find_text("name");
    follow_path(path ? *path : std::string());
  });
  c.subscribe(VGE_MESSAGE_StopFollowingPath, [this](std::string_view, const Params& p) {
    const std::string* sender = p.find_text("senderName");
    // A stop without a sender counts as meant for the player; one that names somebody else is
    // ignored.
    if (!sender || *sender == name()) stop_following_path();
  });
  c.subscribe(VGE_MESSAGE_ShutDownLevel, [this](std::string_view, const Params&) { stop_following_path(); });
}

// --- settings ----------------------------------------------------------------------

void Player::apply(const LevelObject& object) {
  // A property that the object lacks leaves the field as it was, so defaults survive and a second
  // call changes just what it names.
  add_triggers(object.triggers);
  const properties::Reader r(object);
  if (auto v = r.real("pixelsPerStep")) pixels_per_step_ = *v;
  if (auto v = r.real("footstepsGain")) footsteps_gain_ = *v;
  if (auto v = r.text("clapSound")) clap_sound_ = *v;
  if (auto v = r.text("jumpSound")) jump_sound_ = *v;
  if (auto v = r.text("leftHandAction")) left_hand_action_ = *v;
  if (auto v = r.text("rightHandAction")) right_hand_action_ = *v;
  if (auto v = r.text("emptyLeftHandSound")) empty_left_hand_sound_ = *v;
  if (auto v = r.text("emptyRightHandSound")) empty_right_hand_sound_ = *v;
  if (auto v = r.real("reloadTime")) reload_time_ = f32(*v);
  if (auto v = r.text("shootSound")) shoot_sound_ = *v;
  if (auto v = r.real("underwaterMaxDuration")) underwater_max_duration_ = *v;
  if (auto v = r.text("gaggingSound")) gagging_sound_ = *v;
  if (auto v = r.text("drowningSound")) drowning_sound_ = *v;
  if (auto v = r.real("pathSpeed")) path_speed_ = *v;
  if (auto v = r.text("beatSound")) beat_sound_ = *v;
  if (auto v = r.real("constantSpeed")) constant_speed_ = *v;
  if (auto v = r.real("wetGain")) wet_gain_ = *v;
  if (auto v = r.real("dryGain")) dry_gain_ = *v;
  if (auto v = r.real("startAngle")) set_start_angle(*v);
}

// --- turning -------------------------------------------------------------------------

void Player::rotate_from_angle(double delta) {
  // Both angles are in radians and are added in single precision. From 6.0, a turn of 0.5 gives
  // 6.5, which wraps to about 0.217.
  const float a = f32(delta) + f32(player_angle_);
  player_angle_ = wrap_once(a);
  compute_new_orientation_vector();
}

void Player::rotate_to_fixed(double angle) {
  player_angle_ = wrap_once(f32(angle));
  compute_new_orientation_vector();
}

void Player::set_start_angle(double degrees) {
  start_angle_ = degrees;
  // Level data gives degrees while the player's angle is in radians: 90 becomes about 1.5708. The
  // turn itself goes through the bus and is done by rotate_to_fixed when the message is handled.
  const float radians = f32(static_cast<double>(f32(degrees)) * std::numbers::pi / 180.0);
  client_.post(VGE_ACTION_RotatePlayerToFixedAngle, Params{{"value", static_cast<double>(radians)}});
}

void Player::compute_new_orientation_vector() {
  double x = std::cos(player_angle_);
  double y = std::sin(player_angle_);
  // The sum of squares is close to 1 already; dividing by its root removes the rounding error, so
  // a step keeps its exact length in every direction.
  const float n = f32(x * x + y * y);
  if (n > 0.0f) {
    const double len = std::sqrt(static_cast<double>(n));
    x /= len;
    y /= len;
  }
  orientation_vector_ = Point{x, y};
  // Agents re-place their sounds on every report, so small turns are batched:
  // a report goes out once the facing is more than 5 degrees from the last one.
  const float difference = last_hrtf_angle_ - f32(player_angle_);
  // The last reported angle changes just on a report, so small turns add up: three turns of 2
  // degrees are reported on the third. The difference is not wrapped, so going from 6.27 to 0.01
  // radians counts as 6.26 and is reported at once.
  if (std::fabs(difference) > HRTF_UPDATE_ANGLE) {
    last_hrtf_angle_ = f32(player_angle_);
    client_.post(VGE_MESSAGE_PlayerDidRotateToFixedAngle, get_state_dictionary());
  }
}

double Player::bearing_degrees() const { return player_angle_ * 180.0 / std::numbers::pi; }

// --- the step --------------------------------------------------------------------------

void Player::move_forward_one_step(const std::string& foot) {
  // With a nonzero proximity radius each step gives the player away, including one that ends at a
  // wall, because the alert precedes the wall test.
  if (proximity_radius_ != 0.0) {
    char radius[64];
    std::snprintf(radius, sizeof radius, "%f", proximity_radius_);
    client_.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", std::string("position")}, {"radius", std::string(radius)}});
  }
  // Drops a pending return to STANDING; otherwise it would fire in the middle of the new walk and
  // wipe the step times.
  client_.cancel(std::string(STATE_TOKEN));
  // Judges the tempo of the earlier steps, as the present one is recorded at the end of this
  // method.
  check_step_bpm();

  const double length = f32(pixels_per_step_);
  const Point next{position().x + orientation_vector_.x * length, position().y + orientation_vector_.y * length};
  last_foot_ = foot;
  // A blocked step leaves before its time is recorded and before a target is set, so bumping into
  // a wall adds nothing to the tempo and moves nobody.
  if (!level_.can_player_move_to_position(next.x, next.y)) {
    player_did_collide_a_wall();
    return;
  }
  next_step_position_ = next;
  has_next_step_ = true;
  // The heading is kept with the target: if the player turns during the glide, the step still runs
  // straight to where it was aimed.
  next_step_orientation_ = orientation_vector_;
  just_stepped_ = true;
  if (speed_.empty()) speed_ = "footwalk";

  const Surface* floor = level_.surface_for_position(next.x, next.y);
  // A floor without a prefix keeps the one from the last floor that had it.
  if (floor && floor->footsteps_prefix) footsteps_prefix_ = floor->footsteps_prefix;

  const std::string prefix = prefix_text(footsteps_prefix_);
  // If the floor has no running sound, its walking sound is used, so "footrun_stone" falls back to
  // "footwalk_stone". With neither, the step is silent but still counts.
  std::shared_ptr<Sound> footstep = bank_.any_sound_with_prefix(speed_ + "_" + prefix);
  if (!footstep) footstep = bank_.any_sound_with_prefix("footwalk_" + prefix);
  if (footstep) {
    setup_reverb_parameters(footstep);
    footstep->set_gain(floor && floor->footsteps_gain > 0.0 ? floor->footsteps_gain : footsteps_gain_);
    play(footstep, false);
  }
  // Runs after the footstep has been chosen, so a change of pace is heard from the next step on.
  update_bpm_counter(bus().now());
}

void Player::update_bpm_counter(double now) {
  // At most the last five times are kept, so the tempo follows a change of pace within a few
  // steps.
  walk_times_.push_back(now);
  while (walk_times_.size() >= 6) walk_times_.pop_front();
  float sum = 0.0f;
  for (std::size_t i = 1; i < walk_times_.size(); ++i)
    sum = f32(static_cast<double>(sum) + (walk_times_[i] - walk_times_[i - 1]));
  // Divided by the number of times, not of intervals: level tempos are tuned to it.
  const float average = sum / static_cast<float>(walk_times_.size());
  // With times 0, 0.5, 1, 1.5 and 2 the sum is 2, the average 2 / 5 = 0.4 and the tempo 150. A
  // single time, or several at the same instant, has a sum of 0 and gives infinity instead of a
  // division by zero.
  walk_bpm_ = average == 0.0f ? std::numeric_limits<float>::infinity() : 60.0f / average;
  if (walk_times_.size() < 3)
    speed_ = "footwalk";
  else
    speed_ = walk_bpm_ < f32(SPEED_THRESHOLD_BPM - bpm_constraint_) ? "footwalk" : "footrun";
}

void Player::check_step_bpm() {
  // A trip or run tempo of 0 switches the tempo states off.
  if (trip_bpm_ == 0.0f || run_bpm_ == 0.0f) return;
  if (walk_times_.size() < 3) {
    change_state(WALKING);
    return;
  }
  // The trip test comes first, as a tripping tempo can exceed the running one as well. With a trip
  // tempo of 150 and a run tempo of 110, exactly 150 trips, 120 runs and exactly 110 walks.
  if (walk_bpm_ >= trip_bpm_) {
    if (state_ != TRIPPING) trip();
  } else if (walk_bpm_ > run_bpm_) {
    if (state_ != RUNNING) {
      client_.post(VGE_MESSAGE_PlayerStartsToRun);
      change_state(RUNNING);
    }
  } else if (state_ != WALKING) {
    change_state(WALKING);
  }
}

void Player::change_state(int state) {
  state_ = state;
  if (state == STANDING) {
    // Standing forgets the old steps, so that the pause before the next one is not measured as a
    // very slow step.
    walk_bpm_ = 0.0f;
    walk_times_.clear();
  }
  // Posted last because the dictionary reads state_ and has to carry the new value.
  client_.post(VGE_MESSAGE_PlayerStateDidChange, get_state_dictionary());
}

void Player::set_trip_bpm(double value) {
  // Setting the same tempo again keeps the step times. A new one clears them below, so at least
  // three fresh steps are needed before the player can trip or run by it.
  if (f32(value) == trip_bpm_ || bpm_constraint_ != 0.0f) return;
  trip_bpm_ = f32(value);
  walk_times_.clear();
}

// --- trips and walls ------------------------------------------------------------------------

bool Player::warning_level() const {
  return std::find(WARNING_LEVELS.begin(), WARNING_LEVELS.end(), level_.name()) != WARNING_LEVELS.end();
}

void Player::trip() {
  // Without this the fast steps that caused the trip would still be in the average, and the next
  // step could trip the player again.
  walk_times_.clear();
  change_state(TRIPPING);
  client_.post(VGE_MESSAGE_PlayerDidTrip);

  // A second trip during recovery restarts the delay instead of being ended early by the first
  // one's timer.
  client_.cancel(std::string(STATE_TOKEN));
  client_.call_after(TRIP_RECOVERY, [this] { change_state(STANDING); }, client_.token(std::string(STATE_TOKEN)));

  std::string floor_name = prefix_text(footsteps_prefix_);
  // On the floor "cracker" the sound looked for is therefore "trip_stone". No alias is itself a
  // prefix in the table, so a name is replaced at most once.
  for (const auto& [prefix, alias] : TRIP_ALIASES)
    if (floor_name == prefix) floor_name = alias;
  if (std::shared_ptr<Sound> sound = bank_.any_sound_containing("trip_" + floor_name)) {
    sound->set_gain(footsteps_gain_);
    sound->set_spatialized(false);
    play(sound, false);
  }

  trigger("OnTrip");
  // Uses the floor under the player's present position, not under the step being taken, which has
  // no target yet.
  if (Surface* floor = level_.surface_for_position(position().x, position().y)) floor->trigger_on_trip();

  if (progress_) progress_->set_trip_times(saturating_add(progress_->trip_times(), 1));
  // The count before this trip is compared with <=, so WARNING_TIMES + 1 trips can be explained: a
  // limit of 3 would cover counts 0 to 3, the first four trips.
  const std::int64_t before = level_trip_times_++;
  if (before <= WARNING_TIMES && warning_level() && level_.highest_priority_playing_sound() <= 0) {
    if (voice_over_sound_ && voice_over_sound_->playing()) voice_over_sound_->stop();
    // At priority 1 the warning can be cut by a started sound of priority 1 or more.
    voice_over_priority_ = 1;
    voice_over_sound_ = bank_.any_sound_containing("global_warning_trip");
    if (voice_over_sound_) {
      voice_over_sound_->set_spatialized(false);
      play(voice_over_sound_, false);
      voice_over_sound_->set_wet_gain(0.0);
    }
  }

  client_.post_after(TRIP_ALERT_DELAY, VGE_MESSAGE_AlertAllEnemies, Params{{"to", std::string("position")}});
}

void Player::player_did_collide_a_wall() {
  // The level's own wall sound has to match by its exact name; failing that, a sound whose name
  // begins with "hitwall" serves.
  std::shared_ptr<Sound> wall = named_sound(bank_, level_.hit_wall_sound, SoundMatch::EXACT);
  if (!wall) wall = bank_.any_sound_with_prefix("hitwall");
  if (wall) {
    wall->set_send_to_reverb(true);
    wall->set_wet_gain(0.5);
    wall->set_spatialized(false);
    play(wall, false);
  }
  trigger("OnHitWall");

  if (progress_) progress_->set_wall_times(saturating_add(progress_->wall_times(), 1));
  const std::int64_t before = level_wall_times_++;
  if (before <= WARNING_TIMES && warning_level() && level_.highest_priority_playing_sound() <= 0) {
    // Unlike a trip, a wall hit does not cut a story line, just an earlier wall warning. The early
    // return skips the vibration as well; the trigger and the counts are already done.
    if (voice_over_sound_ && voice_over_sound_->playing()) {
      // A line of the story is speaking: the hit stays quiet.
      if (!contains_text(voice_over_sound_->name(), "global_warning_hitwall")) return;
      voice_over_sound_->stop();
    }
    voice_over_sound_ = bank_.any_sound_containing("global_warning_hitwall");
    if (voice_over_sound_) {
      voice_over_sound_->set_spatialized(false);
      voice_over_priority_ = 1;
      play(voice_over_sound_, false);
      voice_over_sound_->set_wet_gain(0.0);
    }
  }
  vibrate();
}

void Player::vibrate() {
  if (vibrate_fn) vibrate_fn();
}

// --- the tick -------------------------------------------------------------------------------

void Player::update(double dt) {
  reload_timer_ = reload_timer_ + f32(dt);

  if (has_path_) {
    // The path moves on every second tick, twice as far.
    if (++rail_update_ >= 2) {
      // With a path speed of 100 and ticks of 0.016 s, the player stands still for one tick and
      // moves 2 * 0.016 * 100 = 3.2 units on the next.
      rail_update_ = 0;
      const double d = f32(2.0 * dt * path_speed_);
      set_position(Point{position().x + next_path_direction_.x * d, position().y + next_path_direction_.y * d});
      const double dx = wanted_patrol_point_.x - position().x;
      const double dy = wanted_patrol_point_.y - position().y;
      const float squared = f32(dx * dx + dy * dy);
      // A growing distance means the point has been passed: squared distances of 9, 1 and 4 take
      // the next point at the 4. The first comparison is with the distance stored when the point
      // was chosen.
      if (squared == 0.0f || squared > squared_distance_from_next_patrol_point_) {
        squared_distance_from_next_patrol_point_ = std::numeric_limits<float>::infinity();
        // A path of one point is walked once it is reached (its end was told
        // as it was taken): heading back to it would rock the player to and
        // fro over it, telling the end on every pass.
        if (path_ && path_->at_one_place())
          stop_path_motion();
        else
          find_next_patrol_point();
      } else {
        squared_distance_from_next_patrol_point_ = squared;
      }
      send_did_move_message();
    }
  } else if (constant_speed_ != 0.0) {
    // Follows the current facing, so a turn bends this motion at once, unlike a step, which keeps
    // the heading it began with.
    set_position(Point{position().x + orientation_vector_.x * constant_speed_ * dt,
                       position().y + orientation_vector_.y * constant_speed_ * dt});
    send_did_move_message();
  } else if (has_next_step_) {
    // A step taken at all glides, wherever it lands: reading a zero coordinate
    // as "no step" would stop the player for good a step short of either axis.
    const double dx = next_step_position_.x - position().x;
    const double dy = next_step_position_.y - position().y;
    // Compares squared distances to spare a root. The glide ends within 1 unit of the target
    // rather than exactly on it: 0.8 away gives 0.64 and no more movement.
    if (dx * dx + dy * dy > 1.0) {
      const double d = f32(STEP_SPEED) * dt;
      set_position(Point{position().x + next_step_orientation_.x * d, position().y + next_step_orientation_.y * d});
      send_did_move_message();
    }
  }
  // Runs after the movement, so a delayed trigger that comes due in this tick finds the player at
  // the new position.
  update_delays(dt);
}

void Player::send_did_move_message() { client_.post(VGE_MESSAGE_PlayerMovedToPosition, get_state_dictionary()); }

void Player::move_player_to_position(double x, double y) {
  set_position(Point{x, y});
  send_did_move_message();
}

Params Player::get_state_dictionary() const {
  // A snapshot of the fields at the time of the call, so callers change the state first and ask
  // for the dictionary afterwards. "orientation" is in radians.
  return Params{{"position", position()},
                {"speed", speed_},
                {"lastFoot", last_foot_},
                {"orientation", player_angle_},
                {"orientationVector", orientation_vector_},
                {"state", static_cast<std::int64_t>(state_)},
                {"stateTextValue", std::string(STATE_NAMES.at(static_cast<std::size_t>(state_)))},
                {"justStepped", just_stepped_}};
}

void Player::setup_reverb_parameters(const std::shared_ptr<Sound>& sound) const {
  setup_reverb(sound, dry_gain_, wet_gain_);
}

// --- paths ----------------------------------------------------------------------------------

void Player::follow_path(const std::string& name) {
  path_.reset();
  const Path* found = name.empty() ? nullptr : level_.path_with_name(name);
  // A name the level does not have stops the walk along the old path: kept
  // going, the player would glide on through the walls.
  if (!found) {
    if (has_path_) stop_path_motion();
    return;
  }
  // The path is copied, so the walk goes on with its own points, whatever becomes of the level's
  // object.
  path_ = *found;
  has_path_ = true;
  find_next_patrol_point();
}

void Player::stop_path_motion() {
  has_path_ = false;
  // Makes the present place the step target. Otherwise update, free of the path, would resume the
  // glide of a step taken before it.
  next_step_position_ = position();
}

void Player::find_next_patrol_point() {
  if (!path_ || path_->points.empty()) return;
  const std::size_t count = path_->points.size();
  // The modulo keeps the index in range if a longer path left it high: index 5 on a path of three
  // points takes point 2.
  wanted_patrol_point_ = path_->points[path_current_point_ % count];
  double dx = wanted_patrol_point_.x - position().x;
  double dy = wanted_patrol_point_.y - position().y;
  const float length = f32(std::sqrt(dx * dx + dy * dy));
  // When the player already stands on the point there is no division by zero. The direction is
  // then zero and so is the stored distance, and update takes the following point when it next
  // moves along the path.
  if (length > 0.0f) {
    dx /= length;
    dy /= length;
  }
  next_path_direction_ = Point{dx, dy};
  squared_distance_from_next_patrol_point_ = length * length;
  // The end is announced as the last point becomes the target, before it is reached.
  if (++path_current_point_ >= count) {
    trigger("OnPathEnd");
    path_current_point_ = 0;
  }
}

void Player::stop_following_path() {
  // Set directly instead of through change_state, so no state report is posted and the step times
  // stay.
  state_ = STANDING;
  path_.reset();
  // Stops constant-speed motion too, as that follows this vector. player_angle_ is kept, and the
  // next turn computes the vector from it again.
  orientation_vector_ = Point{0.0, 0.0};
  has_path_ = false;
  next_step_position_ = position();
}

// --- the spoken line -----------------------------------------------------------------------------

std::optional<Point> Player::line_place(const Params& params, const std::string& sound_name) const {
  // An empty result means that the line is played without a place in the world. That happens
  // without a sender, for names containing "speech" in any letter case, and for senders that are
  // not an agent able to place lines.
  const std::string* sender = params.find_text("senderName");
  if (!sender) return std::nullopt;
  if (contains_text(upper(sound_name), "SPEECH")) return std::nullopt;
  // Matched by prefix and, unlike the speech test, with letter case: "beatsound2" is covered and
  // "BeatSound" is not.
  for (std::string_view own : IN_YOUR_HANDS)
    if (sound_name.starts_with(own)) return std::nullopt;
  LevelAgent* agent = level_.agent(*sender);
  if (!agent) return std::nullopt;
  const auto* target = dynamic_cast<const PlayerTarget*>(agent);
  if (!target || !target->places_lines()) return std::nullopt;
  Point at = agent->position();
  // A position given as text comes first, then one given as a point; with neither, the line sounds
  // from the agent's own place.
  if (const std::string* text = params.find_text("position"))
    at = cg_point_from_string(*text);
  else if (const Param* p = params.find("position"); p && std::holds_alternative<Point>(*p))
    at = std::get<Point>(*p);
  // A position that is not a number cannot place a sound, so such a line is played unplaced.
  if (std::isnan(at.x) || std::isnan(at.y)) return std::nullopt;
  return at;
}

void Player::on_play_sound(const Params& params) {
  const std::string* sound_name = params.find_text("soundName");
  if (!sound_name) return;
  // Two keys matter here: "soundPriority" decides whether this line may start, while "priority",
  // read below, decides what may cut it later.
  const std::int64_t priority = ns_int(params.get("soundPriority"));
  if (priority > 0) {
    // The new line has to outrank what is playing: with 2 as the highest, a 2 is dropped and a 3
    // goes on. A value of 0 or less skips this test and the announcement.
    if (priority <= level_.highest_priority_playing_sound()) return;
    client_.post(VGE_MESSAGE_StartedSoundWithPriority,
                 Params{{"name", name()}, {"priority", static_cast<std::int64_t>(priority)}});
  }
  // The old line is stopped before the new sound is looked up, so a name that the bank lacks still
  // silences it.
  if (voice_over_sound_ && voice_over_sound_->playing()) voice_over_sound_->stop();
  const Param* line_priority = params.find("priority");
  voice_over_priority_ = line_priority ? ns_int(*line_priority) : 1;

  voice_over_sound_ = named_sound(bank_, *sound_name, SoundMatch::PREFIX);
  if (!voice_over_sound_) return;
  const std::shared_ptr<Sound> line = voice_over_sound_;

  if (const std::optional<Point> at = line_place(params, *sound_name)) {
    line->set_spatialized(true);
    line->set_planar(static_cast<double>(f32(at->x)), static_cast<double>(f32(at->y)));
  } else {
    line->set_spatialized(false);
  }
  if (const Param* gain = params.find("gain")) line->set_gain(ns_float(*gain));
  // As for the agents' one-off sounds, a loop key makes the flag come from the
  // sound's name, which is how the level data was written.
  const bool looping = params.contains("loop") ? ns_bool(*sound_name) : false;
  if (!params.contains("dryGain")) line->set_dry_gain(dry_gain_);
  const Param* wet = params.find("wetGain");
  // An explicit wet gain of 0 is honoured rather than replaced by the player's own, and it also
  // keeps the line out of the reverb below.
  const double wet_gain = wet ? ns_float(*wet) : wet_gain_;
  line->set_wet_gain(wet_gain);
  line->set_send_to_reverb(wet_gain > 0.0);
  line->set_reverb_mix(REVERB);
  play(line, looping);
  // A looping line has no end to wait for, so it gets no monitor.
  if (!looping) watch_line_end(line);
}

void Player::watch_line_end(const std::shared_ptr<Sound>& sound) {
  if (!level_.on_line_ended) return;
  // The name is copied into the callback, which then needs neither the sound nor
  // voice_over_sound_, possibly a different line by then.
  const std::string line_name = sound->name();
  level_.monitors().add(
      sound,
      [this, line_name](double position, double duration) {
        // False means that the line is still running: 2.9 of 3.0 seconds gives false, 3.0 reports
        // the end and gives true.
        if (position < duration) return false;
        // Tested again because the hook can be cleared while the line plays.
        if (level_.on_line_ended) level_.on_line_ended(line_name);
        return true;
      },
      owner());
}

}  // namespace vh2
