/*
 * Turns the bus's broadcasts into one agent's state changes, triggers and sounds. The constructor
 * subscribes, build() then supplies the name, place and settings, and from there the handlers
 * decide by name, activity or distance whether a message concerns this agent. The player's reports
 * are stored even while the agent is inactive; the collision and cone checks turn them into the
 * distance and range flags that hands, beats and shakes read later. Activation raises the active
 * flag at once but does its work on the next drain, and a generation number that goes up with each
 * deactivation cancels deferred steps that have outlived their reason. Stopping, fading and
 * pausing work on the shared `sound` pointer, so their order against the flags matters.
 */
#include "entities/game_agent.h"

#include <array>
#include <cmath>
#include <utility>

#include "assets/level_data.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "world/level.h"
#include "world/object_properties.h"
#include "util/saturating.h"

namespace vh2 {

namespace {

// Counted shakes of these agents sound the game's whoosh, so the player hears
// each shake that the level is counting.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> SHAKE_WHOOSH = {{
    {"vh2_18b", "instruction_shake"},
}};

// Compares lengths first, so the loop can index both texts with one counter. Only A to Z are
// folded: "OnShake" equals "onshake", while letters outside ASCII must match byte for byte.
bool same_text_any_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads "{x, y}" (the text form of a point).
std::optional<Point> parse_point_text(std::string_view text) {
  const std::size_t open = text.find('{');
  // The search starts at the brace, so a comma in front of it is not taken for the separator.
  const std::size_t comma = text.find(',', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || comma == std::string_view::npos) return std::nullopt;
  // For "{3, 4}" the pieces are "3" and " 4}": the closing brace is neither required nor cut off,
  // and reading the number ahead of it is left to ns_float.
  return Point{ns_float(text.substr(open + 1, comma - open - 1)), ns_float(text.substr(comma + 1))};
}

}  // namespace

std::int64_t fade_step_count(double duration) {
  const float steps = static_cast<float>(duration) / static_cast<float>(GameAgent::FADE_TICK);
  // Not-a-number and negative quotients must be caught before the cast below, which is undefined
  // for values the integer cannot hold. A duration of 1.0 gives 20 steps; 0.04 gives 0.8, which
  // the cast cuts to 0, and on_fade_out handles 0 steps separately.
  if (std::isnan(steps) || steps <= 0.0f) return 0;
  // 2^63 is exact in single precision; anything from it up saturates.
  constexpr float LIMIT = 9223372036854775808.0f;
  if (steps >= LIMIT) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(steps);
}

// A missing key and a real (0, 0) give the same result here, so a caller that must tell them apart
// tests contains() first, as on_player_moved does.
Point point_param(const Params& params, std::string_view key) {
  const Param* value = params.find(key);
  if (!value) return Point{};
  if (const Point* p = std::get_if<Point>(value)) return *p;
  if (const std::string* text = std::get_if<std::string>(value)) return parse_point_text(*text).value_or(Point{});
  return Point{};
}

// The name is empty and the position is (0, 0) until build() runs. That placeholder goes straight
// to LevelAgent, so it is not remembered as the initial position.
GameAgent::GameAgent(MessageBus& bus, Level& level, Rng& rng)
    : LevelAgent(bus, std::string(), Point{}, rng), level_(level), client_(bus, owner()) {
  subscribe_base();
}

GameAgent::~GameAgent() = default;

// The handlers capture `this` and look up name() when a message arrives, not when they subscribe;
// they have to, because the constructor calls this before build() has set the name.
void GameAgent::subscribe_base() {
  const BusClient& c = client_;
  c.subscribe(VGE_MESSAGE_PlayerMovedToPosition, [this](std::string_view, const Params& p) { on_player_moved(p); });
  c.subscribe(VGE_MESSAGE_MoveAgentToPosition,
              [this](std::string_view, const Params& p) { on_move_agent_to_position(p); });
  c.subscribe(VGE_MESSAGE_PlayerDidRotateToFixedAngle,
              [this](std::string_view, const Params& p) { on_player_rotated(p); });
  // Only an exact name activates; the "*" that a deactivation request accepts has no meaning here.
  c.subscribe(VGE_MESSAGE_ActivateAgentWithName, [this](std::string_view, const Params& p) {
    const std::string* target = p.find_text("name");
    if (target && *target == name()) try_to_activate_agent();
  });
  c.subscribe(VGE_MESSAGE_DeactivateAgentWithName,
              [this](std::string_view, const Params& p) { on_deactivate_request(p); });
  c.subscribe(VGE_MESSAGE_FollowPathWithName, [this](std::string_view, const Params& p) { on_follow_path(p); });
  c.subscribe(VGE_MESSAGE_StopFollowingPath,
              [this](std::string_view, const Params& p) { on_stop_following_path(p); });
  // Fired without a look at `active`, so an agent that starts switched off can still react to the
  // level being ready.
  c.subscribe(VGE_MESSAGE_LevelInited, [this](std::string_view, const Params&) { trigger("OnLoad"); });
  c.subscribe(VGE_ACTION_HandsClapped, [this](std::string_view, const Params&) {
    if (active) trigger("OnClap");
  });
  c.subscribe(VGE_ACTION_Hand, [this](std::string_view, const Params& p) { on_hand(p); });
  c.subscribe(VGE_MESSAGE_PlaySpatialSoundOnAgentWithName,
              [this](std::string_view, const Params& p) { on_play_spatial_sound(p); });
  c.subscribe(VGE_MESSAGE_ChangeSoundListOnAgentWithName,
              [this](std::string_view, const Params& p) { on_change_sound_list(p); });
  c.subscribe(VGE_MESSAGE_PlayerDidCollideAWall, [this](std::string_view, const Params&) { trigger("OnHitWall"); });
  c.subscribe(VGE_MESSAGE_PauseAgents, [this](std::string_view, const Params&) { pause_agents(); });
  c.subscribe(VGE_MESSAGE_UnpauseAgents, [this](std::string_view, const Params&) { unpause_agents(); });
  c.subscribe(VGE_MESSAGE_StartedSoundWithPriority,
              [this](std::string_view, const Params& p) { on_started_sound_with_priority(p); });
  c.subscribe(VGE_MESSAGE_ResetAgentWithName, [this](std::string_view, const Params& p) { on_reset(p); });
  c.subscribe(VGE_MESSAGE_FadeOutAgentWithName, [this](std::string_view, const Params& p) { on_fade_out(p); });
  c.subscribe(VGE_MESSAGE_ActivateTriggerWithName,
              [this](std::string_view, const Params& p) { on_activate_trigger(p); });
  c.subscribe(VGE_ACTION_Shake, [this](std::string_view, const Params&) { on_shake(); });
  c.subscribe(VGE_MESSAGE_AudioRouteChanged, [this](std::string_view, const Params& p) { on_route_changed(p); });
  c.subscribe(VGE_MESSAGE_PlayerDidBeat, [this](std::string_view, const Params&) { on_beat(); });
}

// --- building -------------------------------------------------------------------------

void GameAgent::build(const LevelObject& object) {
  set_name(object.name);
  // This is the first call of GameAgent::set_position, so the level object's place becomes the one
  // a reset returns to.
  set_position(Point{object.x, object.y});
  add_triggers(object.triggers);

  const properties::Reader read(object);
  // A property the object lacks leaves the field alone, which keeps the default a subclass's
  // constructor may have set. The same holds for the settings below.
  if (auto v = read.real("collideRadius")) collide_radius = *v;
  if (auto v = read.real("shootRange")) shoot_range = *v;
  if (auto v = read.real("speed")) speed = *v;
  if (auto v = read.real("chaseSpeed")) chase_speed = *v;
  if (auto v = read.real("gain")) gain = *v;
  if (auto v = read.real("wetGain")) wet_gain = *v;
  if (auto v = read.real("dryGain")) dry_gain = *v;
  if (auto v = read.integer("soundPriority")) sound_priority_ = *v;
  if (auto v = read.integer("activationCounter")) activation_counter = *v;
  if (auto v = read.real("beatRadius")) beat_radius = *v;
  if (auto v = read.real("beatDotProd")) beat_dot_prod = *v;
  if (auto v = read.boolean("followPathWhenInactive")) follow_path_when_inactive = *v;
  if (auto v = read.boolean("requiresUnplug")) requires_unplug = *v;
  if (auto v = read.boolean("requiresPortraitPicture")) requires_portrait_picture = *v;
  if (auto v = read.boolean("requiresLandscapePicture")) requires_landscape_picture = *v;
  if (auto v = read.boolean("unpausable")) unpausable = *v;
  // Unlike the sound names below, an empty text is passed on here and gives a list of one empty
  // name.
  if (auto v = read.text("soundList")) set_sound_list(*v);
  // Tiled writes a blank text property as "": an empty name names no sound, so
  // an empty intro is no intro (not one missing from the bank, which would
  // hold the agent back for good).
  if (auto v = read.text("introSound"); v && !v->empty()) intro_sound = *v;
  if (auto v = read.text("pauseSound"); v && !v->empty()) pause_sound = *v;
  if (auto v = read.text("beatRangeSound"); v && !v->empty()) beat_range_sound = *v;
}

void GameAgent::set_sound_list(std::string_view list) {
  sound_list_ = std::string(list);
  sounds_.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t end = list.find('&', start);
    // Empty pieces are kept: "a&b&" gives "a", "b" and "", so positions in the list match the
    // text. The last piece has no "&" after it and runs to the end.
    sounds_.emplace_back(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void GameAgent::set_position(Point position) {
  if (!initial_position) initial_position = position;
  LevelAgent::set_position(position);
}

bool GameAgent::set_tweak(std::string_view field, const TweakValue& value) {
  // A value that is not a double is read as a bool and becomes 1 or 0, so one chain of assignments
  // serves both.
  const double real = std::holds_alternative<double>(value) ? std::get<double>(value) : (std::get<bool>(value) ? 1 : 0);
  // The names compared are the fields' own spellings, not the property names build() reads
  // ("collide_radius" here, "collideRadius" there). An unknown name changes nothing and returns
  // false.
  if (field == "collide_radius") collide_radius = real;
  else if (field == "shoot_range") shoot_range = real;
  else if (field == "speed") speed = real;
  else if (field == "chase_speed") chase_speed = real;
  else if (field == "gain") gain = real;
  else if (field == "beat_radius") beat_radius = real;
  else if (field == "beat_dot_prod") beat_dot_prod = real;
  else if (field == "close_reach") close_reach = real;
  else return false;
  return true;
}

// --- activation ---------------------------------------------------------------------------

void GameAgent::set_active(bool value) {
  // The old value decides what runs: activate() or deactivate() is called only on a real change,
  // while the activity message at the end is posted even when the value stays the same.
  const bool was_active = active;
  active = value;
  if (!was_active && value) {
    // Activation waits for the bus's next drain, ahead of the queued trigger
    // messages, so that whatever asked for it finishes first; a deactivation
    // before then wins.
    defer_unless_deactivated([this] { activate(); });
  } else if (was_active && !value) {
    // Runs at once, with `active` already false, while activation is deferred. The base
    // deactivate() also raises the generation, which drops an activate() still waiting.
    deactivate();
  }
  send_activity_changed_message();
}

void GameAgent::defer_unless_deactivated(std::function<void()> fn) {
  // Example: an activation captures 0, a deactivation raises the number to 1, and a second
  // activation captures 1. On the drain only the second one still matches and runs.
  const std::uint64_t seen = activity_generation_;
  client_.dispatch_async([this, seen, fn = std::move(fn)] {
    if (seen == activity_generation_) fn();
  });
}

void GameAgent::send_activity_changed_message() {
  client_.post(VGE_MESSAGE_AgentActivityChanged,
               Params{{"name", name()}, {"agentId", agent_id}, {"active", active}, {"agentType", agent_type}});
}

void GameAgent::activate() {
  // Lets monitors of this agent's sounds report again after an earlier deactivation had silenced
  // them.
  force_stop_callback = false;
  // Through set_active the flag is already up and the message already sent; this branch serves a
  // direct call.
  if (!active) {
    active = true;
    send_activity_changed_message();
  }
  trigger("OnActivate");
  // The player may already stand within reach and not move, so the check cannot wait for the next
  // position report.
  check_collisions_with_player();
}

void GameAgent::try_to_activate_agent() {
  // Each request counts, including the retry after a rotation. With a counter of 3 the first two
  // requests leave 2 and 1, and the third reaches 0 and activates. The counter is not refilled, so
  // later requests pass at once.
  activation_counter -= 1;
  if (requires_portrait_picture || requires_landscape_picture) {
    // Several requests may arrive before the device is turned; the flag keeps them from
    // subscribing the handler twice.
    if (!listening_for_rotation) {
      // The answer belongs to the level: it goes with it.
      auto scope = bus().scope(level_.scope_key());
      rotation_handler_ =
          client_.subscribe(VGE_INPUT_RotateDevice, [this](std::string_view, const Params& p) { on_rotate_device(p); });
      listening_for_rotation = true;
    }
    client_.post(VGE_INPUT_CheckDeviceRotation);
    return;
  }
  if (activation_counter <= 0) {
    // The flag is up after this line but activate() still waits for the drain. The base collision
    // check below can therefore call for OnCollide before activate() calls for OnActivate; the
    // check inside activate() then finds in_collide_range set and does not fire it again.
    set_active(true);
    check_collisions_with_player();
    check_ranges();
  }
}

void GameAgent::on_rotate_device(const Params& params) {
  // A matching answer clears one requirement and tries again after ROTATE_RETRY. If both pictures
  // are required, that retry finds the other flag still set and only asks for the orientation
  // again. An answer that matches no open requirement does nothing.
  const std::string* orientation = params.find_text("orientation");
  if (!orientation) return;
  if (*orientation == "portrait" && requires_portrait_picture) {
    requires_portrait_picture = false;
  } else if (*orientation == "landscape" && requires_landscape_picture) {
    requires_landscape_picture = false;
  } else {
    return;
  }
  // A deactivation in the meantime takes the request back.
  const std::uint64_t seen = activity_generation_;
  client_.call_after(ROTATE_RETRY, [this, seen] {
    if (seen == activity_generation_) try_to_activate_agent();
  });
}

void GameAgent::stop_listening_for_rotation() {
  // Clearing the handler and the flag together lets a later activation request subscribe afresh.
  // Requirements already met stay met.
  if (rotation_handler_) bus().unsubscribe(VGE_INPUT_RotateDevice, rotation_handler_);
  rotation_handler_.reset();
  listening_for_rotation = false;
}

void GameAgent::deactivate_with_no_callback() {
  // Raised first, so activations, retries and other steps waiting under the old number are void
  // whatever follows.
  ++activity_generation_;
  // Set ahead of the stops below, so a monitor that looks at it because of them already finds it
  // raised.
  force_stop_callback = true;
  // The pause loop belongs to the agent's presence: it goes with it.
  if (pause_sound_instance) {
    if (pause_sound_instance->playing() || pause_sound_instance->paused()) pause_sound_instance->stop();
    pause_sound_instance.reset();
  }
  if (sound) {
    // A paused sound is stopped too: forgotten, it would hold its source for good.
    if (sound->playing() || sound->paused()) sound->stop();
    level_.monitors().remove_sound(sound.get());
    sound.reset();
  }
  // Must come before send_did_move_message(): the base version runs check_ranges(), which for an
  // inactive agent clears the shooting and beating flags without firing triggers or posting range
  // messages.
  active = false;
  send_did_move_message();
  send_activity_changed_message();
  if (in_collide_range)
    client_.post(VGE_MESSAGE_InCollideRangeValueChanged, Params{{"senderName", name()}, {"value", false}});
}

void GameAgent::deactivate() {
  // The teardown comes first, so whatever OnDeactivate sets off finds the agent inactive and
  // without its sound. Calling deactivate_with_no_callback() directly gives the same teardown
  // without the trigger.
  deactivate_with_no_callback();
  trigger("OnDeactivate");
}

void GameAgent::on_deactivate_request(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target) return;
  bool concerned = *target == name();
  // "*" addresses all agents, or with a `type` only those of that type: "*" with type 200 reaches
  // an agent whose agent_type is 200 and passes one with 0.
  if (!concerned && *target == "*") concerned = !params.contains("type") || ns_int(params.get("type")) == agent_type;
  if (!concerned) return;
  // Also for an agent not active yet: its pending activation is taken back.
  ++activity_generation_;
  // Without this, a later turn of the device could still clear a requirement and start a retry for
  // a request that has been withdrawn.
  if (listening_for_rotation) stop_listening_for_rotation();
  set_active(false);
  const Param* clean = params.find("clean");
  // Delays survive unless the message asks for a clean stop; an absent `clean` is read as "NO".
  if (clean ? ns_bool(*clean) : ns_bool("NO")) clear_delays();
}

void GameAgent::on_reset(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target || *target != name()) return;
  // Comes before the move and the cleared state, so the deactivation still sees the agent as it
  // was. An agent that was active fires OnDeactivate here; one that was not only reports its
  // activity.
  set_active(false);
  if (initial_position) LevelAgent::set_position(*initial_position);
  state = 0;
  dead = false;
  send_did_move_message();
}

// --- the player ------------------------------------------------------------------------------

void GameAgent::on_player_moved(const Params& params) {
  // A report without a position keeps the last one known. It is stored before the active test, so
  // an agent switched on later knows where the player stands.
  if (params.contains("position")) {
    player_position = point_param(params, "position");
    player_position_reported = true;
  }
  if (!active) return;
  // The collision check comes first, because what it sets off may change the agent before its
  // sound is placed and its cones are tested.
  check_collisions_with_player();
  update_spatialized_sound();
  check_ranges();
  if (ns_bool(params.get("justStepped"))) trigger("OnStep");
}

void GameAgent::on_player_rotated(const Params& params) {
  // An absent vector reads as (0, 0), which makes the facing product 0 and fails a positive
  // beat_dot_prod such as the default.
  player_orientation_vector = point_param(params, "orientationVector");
  update_spatialized_sound();
  check_ranges();
}

void GameAgent::check_collisions_with_player() {
  // Before the player's first report its position is not known: (0, 0) is
  // then no place the player stands on.
  if (!active || collide_radius <= 0.0 || !player_position_reported) return;
  const Point at = position();
  const float dx = static_cast<float>(player_position.x - at.x);
  const float dy = static_cast<float>(player_position.y - at.y);
  const float squared = dx * dx + dy * dy;
  // Stored on both sides of the radius, because on_shake() compares this value later instead of
  // measuring again.
  squared_distance_from_player = squared;
  const float r = static_cast<float>(collide_radius);
  const float rr = r * r;
  // Squares are compared, which saves the root, and the edge is outside. With a radius of 10, an
  // offset of (6, 7) gives 85 < 100 and is in reach; (6, 8) gives exactly 100 and is not.
  if (squared < rr) {
    // Only the step from outside to inside counts, so a player moving about within the radius does
    // not collide again on each report.
    if (in_collide_range) return;
    collides_with_player();
    in_collide_range = true;
    client_.post(VGE_MESSAGE_InCollideRangeValueChanged, Params{{"senderName", name()}, {"value", true}});
  } else {
    const bool was = in_collide_range;
    in_collide_range = false;
    if (was)
      client_.post(VGE_MESSAGE_InCollideRangeValueChanged, Params{{"senderName", name()}, {"value", false}});
  }
}

void GameAgent::collides_with_player() { trigger("OnCollide"); }

void GameAgent::check_ranges() {
  bool shooting = false;
  bool beating = false;
  if (active && collide_radius > 0.0) {
    const Point at = position();
    const float dx = static_cast<float>(at.x - player_position.x);
    const float dy = static_cast<float>(at.y - player_position.y);
    const float distance = std::sqrt(dx * dx + dy * dy);
    // A distance of 0 gives not-a-number components, which fail the cone.
    const float ux = dx / distance;
    const float uy = dy / distance;
    // The product is the cosine of the angle between the facing and the direction to the agent,
    // provided the facing vector has length 1. Facing (1, 0) with the agent 100 ahead and 20 aside
    // gives about 0.98, above the default 0.92 (some 23 degrees either way). At distance 102 that
    // is in shooting range (450) but not in beating range (30).
    const float dot =
        static_cast<float>(player_orientation_vector.x * ux + player_orientation_vector.y * uy);
    if (dot > static_cast<float>(beat_dot_prod) && distance < static_cast<float>(shoot_range)) {
      shooting = true;
      beating = distance < static_cast<float>(beat_radius);
    } else {
      // Reached outside the cone, beyond shoot_range, and when the agent stands exactly on the
      // player. With the default close_reach of 0 no distance passes.
      beating = distance < static_cast<float>(close_reach);
    }
  }
  set_is_in_shooting_range(shooting);
  set_is_in_beating_range(beating);
}

void GameAgent::set_is_in_shooting_range(bool value) {
  const bool was = is_in_shooting_range;
  is_in_shooting_range = value;
  // The flag above follows even for an inactive agent, but triggers and messages are held back.
  // Entering fires the trigger; the message is posted on entering and on leaving.
  if (!active || was == value) return;
  if (value) trigger("OnEnteringShootRange");
  client_.post(VGE_MESSAGE_AgentEnteredOrExitedShootRange, Params{{"agent", static_cast<TriggerHost*>(this)}});
}

void GameAgent::set_is_in_beating_range(bool value) {
  // Tested against the old flag, which is why it is assigned last: the cue sounds once per entry,
  // not on each check while the agent stays in range.
  if (!is_in_beating_range && value && active && !dead && beat_range_sound) {
    // Played where that instance was last placed: the cue is about the
    // weapon's reach, not about where the agent stands.
    if (std::shared_ptr<Sound> cue = named_sound(level_.bank(), *beat_range_sound, SoundMatch::PREFIX)) {
      cue->set_gain(0.5);
      play(cue, false);
    }
  }
  is_in_beating_range = value;
}

// --- beats, shots, hands, clap, shake, headphones -----------------------------------------------

void GameAgent::on_beat() {
  if (!active) return;
  // Each active agent answers the same beat for itself. In the base a miss fires OnShootMissed
  // through was_missed() and then OnBeatMissed.
  if (is_in_beating_range) {
    was_beaten();
    if (LevelPlayer* player = level_.player()) player->set_shot_touched_a_target(true);
  } else {
    was_missed();
    trigger("OnBeatMissed");
  }
}

void GameAgent::count_kill() {
  // Whatever kind of agent was hit.
  if (GameProgress* progress = level_.progress) progress->set_total_kills(saturating_add(progress->total_kills(), 1));
}

// Counts without firing a trigger, unlike was_shot(); a subclass that wants one on a stab fires it
// in its override.
void GameAgent::was_beaten() { count_kill(); }

void GameAgent::was_shot() {
  // The kill counts whether or not the agent is active; only the trigger after it tests that.
  count_kill();
  trigger_on_shoot();
}

void GameAgent::was_missed() { trigger_on_shoot_missed(); }

void GameAgent::trigger_on_shoot() {
  if (active) trigger("OnShoot");
}

void GameAgent::trigger_on_shoot_missed() {
  if (active) trigger("OnShootMissed");
}

void GameAgent::on_hand(const Params& params) {
  if (!active || !in_collide_range) return;
  if (LevelPlayer* player = level_.player()) {
    // The press counts only once the timer is strictly past the reload time. Without a player this
    // gate is skipped and the triggers can still fire.
    if (!(player->hands_reload_timer() > player->hands_reload_time())) return;
    // Deferred, so that every agent this press reaches reads the same timer.
    Level& level = level_;
    // Captures the level, not the agent, and looks the player up again when it runs, since either
    // may have changed by then.
    client_.dispatch_async([&level] {
      if (LevelPlayer* p = level.player()) p->restart_hands_reload_timer();
    });
  }
  const std::string* hand = params.find_text("Hand");
  if (!hand) return;
  if (*hand == "L") trigger("OnLeftHand");
  else if (*hand == "R") trigger("OnRightHand");
}

void GameAgent::on_shake() {
  // Before the player has reported where it stands it is within nobody's reach.
  if (level_.paused_game || !active || !player_position_reported) return;
  const float r = static_cast<float>(collide_radius);
  // Uses the distance kept by the last collision check. The comparison is strict, so an agent with
  // a radius of 0 is never within reach of a shake.
  if (!(squared_distance_from_player < r * r)) return;
  trigger("OnShake");
  if (shake_sounds_whoosh() && level_.play_whoosh) level_.play_whoosh();
}

bool GameAgent::shake_sounds_whoosh() const {
  bool listed = false;
  for (const auto& [level, agent] : SHAKE_WHOOSH)
    if (level == level_.name() && agent == name()) listed = true;
  if (!listed) return false;
  // Each counted shake up to the one that releases the trigger is heard.
  const std::vector<Trigger>& all = triggers();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The index must stay that of the full trigger list, because after_count_left() takes that
    // position; other trigger types are skipped, not filtered out beforehand.
    if (!same_text_any_case(all[i].trigger_type, "OnShake")) continue;
    const std::optional<std::int64_t> left = after_count_left(i);
    if (left && *left >= -1) return true;
  }
  return false;
}

void GameAgent::on_route_changed(const Params& params) {
  if (!active || !requires_unplug) return;
  if (!ns_bool(params.get("unplugged"))) return;
  // Cleared before the trigger, so unplugging answers once. An inactive agent has already returned
  // above and keeps its requirement for later.
  requires_unplug = false;
  trigger("OnRouteChange");
}

// --- sounds ------------------------------------------------------------------------------------------

void GameAgent::setup_reverb_parameters(const std::shared_ptr<Sound>& target) {
  const std::shared_ptr<Sound>& s = target ? target : sound;
  if (!s) return;
  setup_reverb(s, dry_gain, wet_gain);
  // Set after the reverb, so the agent's gain is the one that stands.
  s->set_gain(gain);
}

void GameAgent::update_spatialized_sound() {
  if (sound && sound->spatialized()) sound->set_planar(position().x, position().y);
}

void GameAgent::send_did_move_message() { check_ranges(); }

void GameAgent::on_started_sound_with_priority(const Params& params) {
  // Read through the virtual: a collectible takes part only once collected.
  const std::int64_t own = sound_priority();
  // A priority of 0 takes no part: such an agent is not silenced by others.
  if (own == 0) return;
  const std::string* starter = params.find_text("name");
  if (starter && *starter == name()) return;
  // Equal priorities leave each other alone: an agent with 2 is silenced by a line with 3, but not
  // by one with 2 or 1.
  if (own >= ns_int(params.get("priority"))) return;
  if (sound && sound->playing()) silenced_by_priority();
}

void GameAgent::silenced_by_priority() {
  // The caller has checked that `sound` is set. The pointer is kept, unlike on deactivation, so
  // the agent can still refer to it.
  sound->stop();
  level_.monitors().remove_sound(sound.get());
  // The monitor has just been removed, so the end is announced here; whatever the level hangs on
  // OnSoundEnd still goes ahead.
  trigger("OnSoundEnd");
}

void GameAgent::on_fade_out(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target || *target != name() || !sound) return;
  double duration = ns_float(params.get("duration"));
  // Not a number reads as no duration given right: the default fade.
  if (duration < 0.0 || std::isnan(duration)) duration = 1.0;
  const std::int64_t steps = fade_step_count(duration);
  const float whole = static_cast<float>(sound->gain());
  // A gain of 0.8 over 1 second is 20 steps of 0.04. With 0 steps the whole gain goes in a single
  // tick, which also avoids a division by zero.
  fade_reduce_step = steps > 0 ? whole / static_cast<float>(steps) : whole;

  // Ends the ticks of an earlier fade; otherwise two chains would lower the gain side by side.
  client_.cancel("fade");
  std::shared_ptr<Sound> faded = sound;
  // The bank's instance is shared: once it is started anew (this agent's next
  // line, or another agent's) it is no longer the sound being faded, and
  // neither the steps nor the stop touch it.
  const std::uint64_t pass = faded->starts();
  client_.call_after(FADE_TICK, [this, faded, pass] { fade_step(faded, pass); }, client_.token("fade"));
  client_.call_after(duration, [this, faded, pass] {
    if (faded->starts() != pass) return;
    // The ticks rearm themselves without end, so the closing step has to cancel them before it
    // restores the gain, or the next tick would lower it again.
    client_.cancel("fade");
    if (faded->playing()) faded->stop();
    // Restored after the stop, so the return to full gain is not heard and the next start of this
    // instance is not silent.
    faded->set_gain(gain);
  });
}

void GameAgent::fade_step(const std::shared_ptr<Sound>& faded, std::uint64_t pass) {
  // The chain also ends by itself once the agent holds another sound or the instance has been
  // started anew, because nothing is rearmed after this return.
  if (sound != faded || faded->starts() != pass) return;
  const float lowered = static_cast<float>(faded->gain()) - fade_reduce_step;
  // Rounding can take the last step below zero: 0.03 less 0.04 is held at 0.
  faded->set_gain(lowered > 0.0f ? lowered : 0.0f);
  client_.call_after(FADE_TICK, [this, faded, pass] { fade_step(faded, pass); }, client_.token("fade"));
}

void GameAgent::on_play_spatial_sound(const Params& params) {
  const std::string* target = params.find_text("agentName");
  if (!target || *target != name()) return;
  const Param* name_param = params.find("soundName");
  if (!name_param) return;
  const std::string sound_name = value_text(*name_param);
  std::shared_ptr<Sound> once = named_sound(level_.bank(), sound_name, SoundMatch::CONTAINING);
  // Nothing here tests `active`, so an inactive agent can serve as the place a sound comes from.
  if (!once) return;
  once->set_spatialized(true);
  setup_reverb_parameters(once);
  // Must follow setup_reverb_parameters(), which sets the agent's own gain; the message's gain
  // then replaces it.
  if (const Param* g = params.find("gain")) once->set_gain(ns_float(*g));
  // The loop flag reads the sound's name, not the value given with `loop`:
  // level scripts are written against that reading.
  const bool loop = params.contains("loop") ? ns_bool(sound_name) : false;
  // Placed once, before it starts. Unless this instance is also the agent's `sound`, it does not
  // follow when the agent moves.
  once->set_planar(position().x, position().y);
  play(once, loop);
}

void GameAgent::on_change_sound_list(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target || *target != name()) return;
  const Param* list = params.find("soundList");
  // A message without a list still replaces the old one, leaving a single empty name.
  set_sound_list(list ? value_text(*list) : std::string());
  update_spatialized_sound();
}

void GameAgent::on_activate_trigger(const Params& params) {
  const std::string* sender = params.find_text("senderName");
  const std::string* type = params.find_text("name");
  if (!sender || *sender != name() || !type || type->empty()) return;
  // Fires whatever trigger type the message names, with no test here of `active` or of the event
  // it stands for.
  trigger(*type);
}

void GameAgent::pause_agents() {
  if (unpausable) return;
  paused = true;
  // Read before the pause below, after which playing() could no longer tell a sound that was
  // running from one that was silent.
  sound_was_playing = sound && sound->playing();
  if (sound) sound->pause();
  if (pause_sound) {
    pause_sound_instance = named_sound(level_.bank(), *pause_sound, SoundMatch::PREFIX);
    if (pause_sound_instance) {
      pause_sound_instance->set_spatialized(true);
      // The pause loop takes the place of the agent's sound, not the agent's position; without a
      // sound it is put at the origin.
      const Vec3 at = sound ? sound->planar() : Vec3{0.0, 0.0, 0.0};
      pause_sound_instance->set_planar(at);
      play(pause_sound_instance, true);
    }
  }
}

void GameAgent::unpause_agents() {
  if (unpausable) return;
  paused = false;
  // A sound that was silent at the pause stays silent, and an agent switched off during the pause
  // does not start again.
  if (active && sound_was_playing && sound) {
    // From the start, once: a loop that was playing comes back as one pass.
    sound->stop();
    play(sound, false);
  }
  // Only stopped, not forgotten: the next pause looks the instance up again, and a deactivation
  // lets go of it.
  if (pause_sound_instance && pause_sound_instance->playing()) pause_sound_instance->stop();
}

}  // namespace vh2
