/*
 * Message handlers, collisions and timed callbacks mostly just write a new value into state, and
 * update does the work for it on a later tick. It compares the state with the one handled the tick
 * before, so shouts, timers and baselines are set up once per entry. The sounds of the states go
 * through play_sound_looping, which shares sound and current_sound_name with activation and the
 * deaths. Activation with an intro parks the enemy in WAITING until a sound watch restores its
 * state. Both deaths end in die_with, which marks the enemy dead at once but deactivates it when
 * the death sound is over.
 */
#include "entities/enemy.h"

#include <cmath>

#include "assets/level_data.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "world/level.h"
#include "world/object_properties.h"

namespace vh2 {

namespace {

// The photographed creatures of level 4 each have a death line of their own,
// numbered by how many pictures were taken.
constexpr std::string_view NUMBERED_DEATHS = "4_vesper_";

}  // namespace

Enemy::Enemy(MessageBus& bus, Level& level, Rng& rng) : GameAgent(bus, level, rng) {
  kind = "enemy";
  agent_type = AGENT_TYPE;
  speed = SPEED;
  chase_speed = CHASE_SPEED;
  // The handlers are registered at construction, before build has run, so on_alert itself has to
  // turn away an enemy that is not active.
  client().subscribe(VGE_MESSAGE_AlertAllEnemies, [this](std::string_view, const Params& p) { on_alert(p); });
  client().subscribe(VGE_MESSAGE_SendAgentToInitialPosition,
                     [this](std::string_view, const Params& p) { on_send_home(p); });
}

void Enemy::build(const LevelObject& object) {
  GameAgent::build(object);
  // A property the map leaves out keeps its default from the header, because each field is written
  // only when its read yields a value.
  const properties::Reader read(object);
  if (auto v = read.real("patrolSpeed")) patrol_speed = *v;
  if (auto v = read.text("awareSound")) aware_sound = *v;
  if (auto v = read.text("stillSound")) still_sound = *v;
  if (auto v = read.text("patrolSound")) patrol_sound = *v;
  if (auto v = read.text("chaseSound")) chase_sound = *v;
  if (auto v = read.text("notThereSound")) not_there_sound = *v;
  if (auto v = read.text("attackSound")) attack_sound = *v;
  if (auto v = read.text("shotSound")) shot_sound = *v;
  if (auto v = read.text("beatenSound")) beaten_sound = *v;
  if (auto v = read.real("proximitySoundRadius")) proximity_sound_radius = *v;
  if (auto v = read.boolean("invincible")) invincible = *v;
  if (auto v = read.boolean("invincibleWhenMoving")) invincible_when_moving = *v;
  if (auto v = read.text("proximitySound")) {
    proximity_sound = *v;
    // The loop starts here, at build time, with gain 0; update raises the gain later.
    set_proximity_sound(*v);
  }
}

bool Enemy::set_tweak(std::string_view field, const TweakValue& value) {
  // Numbers and booleans both end up as a real: true becomes 1 and false 0. So chase_during_intro
  // accepts true or a non-zero number, and intro_lead given as true means 1 second.
  const double real = std::holds_alternative<double>(value) ? std::get<double>(value) : (std::get<bool>(value) ? 1 : 0);
  if (field == "chase_during_intro") chase_during_intro = real != 0.0;
  else if (field == "intro_lead") intro_lead = real;
  else return GameAgent::set_tweak(field, value);
  return true;
}

// --- sounds ---------------------------------------------------------------------------------

double Enemy::play_sound_looping(const std::optional<std::string>& name, bool looping) {
  // States ask for their sound on every tick, so the name asked for is compared, not the sound
  // found. With a prefix that matches several sounds, this keeps the random pick until it stops
  // playing. The result is the full duration, not the time left.
  if (name && current_sound_name && *name == *current_sound_name && sound && sound->playing())
    return sound->duration();
  // A state without a sound of its own leaves the previous one playing.
  if (!name) return 0.0;
  // Nor does a sound the bank lacks, or an empty name, cut the one playing.
  std::shared_ptr<Sound> found = named_sound(level().bank(), *name, SoundMatch::PREFIX);
  if (!found) return 0.0;
  // The old sound must be stopped while sound still points to it; after the assignment below it
  // could no longer be reached from here.
  stop_own_sound();
  sound = found;
  update_spatialized_sound();
  // Written only once a sound has been found, so activate can compare this name to tell whether
  // the intro really started.
  current_sound_name = *name;
  setup_reverb_parameters();
  play(sound, looping);
  return sound->duration();
}

void Enemy::stop_own_sound() {
  if (!sound) return;
  // A paused sound is stopped as well, so that a later resume does not bring it back.
  if (sound->playing() || sound->paused()) sound->stop();
  level().monitors().remove_sound(sound.get());
}

void Enemy::set_proximity_sound(const std::string& name) {
  if (proximity_sound_instance && proximity_sound_instance->playing()) proximity_sound_instance->stop();
  // An exact match, unlike the prefix match of the state sounds. If the bank lacks the name, the
  // previous loop is already stopped and the instance stays null, which update checks before it
  // adjusts the gain.
  proximity_sound_instance = named_sound(level().bank(), name, SoundMatch::EXACT);
  if (!proximity_sound_instance) return;
  proximity_sound_instance->set_spatialized(false);
  proximity_sound_instance->set_gain(0.0);
  play(proximity_sound_instance, true);
}

// The caller must make sure that the instance exists and that the radius is not zero, since the
// squared radius is the divisor.
void Enemy::adjust_proximity_sound_gain() {
  const float sq = squared_distance_from_player;
  const float r = static_cast<float>(proximity_sound_radius);
  const float rr = r * r;
  if (sq < rr) {
    const float ratio = sq / rr;
    // With a radius of 100 and the player 50 away, the ratio is 2500 / 10000 = 0.25 and the gain
    // 0.75 to the fourth, about 0.32. At 80 away it is only about 0.017, and at distance 0 it is
    // 1.
    proximity_sound_instance->set_gain(static_cast<float>(std::pow(1.0f - ratio, 4.0f)));
  } else {
    proximity_sound_instance->set_gain(0.0);
  }
}

// --- steering --------------------------------------------------------------------------------

void Enemy::find_direction_to(Point goal) {
  const float n = GameAgent::find_direction_to(goal);
  // The base method returns the plain distance; it is squared here because the arrival tests in
  // update compare squares.
  squared_distance_from_goal = n * n;
}

float Enemy::squared_distance_to(Point p) const {
  const double dx = p.x - position().x;
  const double dy = p.y - position().y;
  return static_cast<float>(dx * dx + dy * dy);
}

// --- states ------------------------------------------------------------------------------------

void Enemy::change_state_after(double delay, std::int64_t value) {
  client().call_after(delay, [this, value] { change_state_to(value); });
}

// With no shout to play, d is 0 and the state is left alone until the timed change arrives. The
// callers act only on entry, so the shout is not asked for again meanwhile.
void Enemy::shout_then(std::int64_t next) {
  const double d = play_sound_looping(aware_sound, false);
  speed = chase_speed;
  change_state_after(d, next);
  if (d > 0.0) state = WAITING;
}

void Enemy::update(double dt) {
  GameAgent::update(dt);
  if (!active || dead || paused) return;
  // Runs before state is read, so a collision that sets ATTACKING is handled in this same tick.
  check_collisions_with_player();

  const std::int64_t s = state;
  const std::int64_t p = state_at_previous_frame;
  const bool entry = p != s;
  switch (s) {
    case STILL:
      play_sound(still_sound);
      speed = 0.0;
      break;
    case PATROLLING:
      speed = patrol_speed;
      play_sound(patrol_sound);
      break;
    case ALERTED_TO_PLAYER:
      // An enemy that was chasing on the last tick goes straight back to it, without a second
      // shout.
      if (p == CHASING) {
        state = CHASING;
        break;
      }
      if (!entry) break;
      // The intro has the floor: the shout waits for its end.
      if (waiting_for_intro)
        delayed_alerted = true;
      else
        shout_then(CHASING);
      break;
    case CHASING:
      speed = chase_speed;
      play_sound(chase_sound);
      find_direction_to_player();
      break;
    case ALERTED_TO_PLACE:
      // An enemy already on its way to a place turns to the new one without shouting. When there
      // was no shout to wait for, the next tick also takes this branch, since the entry tick has
      // set has_wanted_position.
      if (has_wanted_position) {
        find_direction_to_player();
        state = GOING_TO_GOAL;
      } else {
        const double d = play_sound_looping(aware_sound, false);
        change_state_after(d, GOING_TO_GOAL);
        if (d > 0.0) state = WAITING;
        find_direction_to_player();
      }
      // The goal is where the player stands now, not the player: GOING_TO_GOAL does not update it
      // as the player moves on.
      wanted_position = player_position;
      if (entry) {
        // The baseline for the passed test in GOING_TO_GOAL.
        squared_distance_from_goal = squared_distance_to(wanted_position);
        has_wanted_position = true;
        speed = chase_speed;
      }
      break;
    case GOING_TO_GOAL: {
      play_sound(chase_sound);
      speed = chase_speed;
      // Once the distance grows the place is passed: nobody there.
      const float sq = squared_distance_to(wanted_position);
      // Squared distances of 25, 4, 1 and then 16 end the walk at 16. An equal distance does not,
      // so an enemy that has not moved since the last tick is not taken to have passed the place.
      if (!(sq <= squared_distance_from_goal)) state = NOT_THERE;
      squared_distance_from_goal = sq;
      break;
    }
    case NOT_THERE:
      if (entry) {
        const double d = play_sound_looping(not_there_sound, false);
        change_state_after(d, STILL);
        // Fires after the grumble whatever the state is by then, since the callback checks none.
        client().call_after(d, [this] { trigger("OnPlayerLastPosition"); });
        if (d > 0.0) state = WAITING;
      }
      speed = 0.0;
      // Forgetting the place makes the next alert to a place begin with a shout again.
      has_wanted_position = false;
      break;
    case ATTACKING:
      // No branch here leads out of ATTACKING; an alert, an order home or a pending timed change
      // does.
      speed = 0.0;
      if (attack_sound) play_sound(attack_sound);
      break;
    case ALERTED_TO_AGENT:
      // The heading and goal were already set in on_alert, if the message carried a position.
      if (entry) shout_then(GOING_TO_GOAL);
      break;
    case GOING_HOME: {
      // Without an initial position, home is where the enemy stands, so the distance is 0 and it
      // becomes STILL on this tick.
      const Point home = initial_position.value_or(position());
      if (entry) {
        squared_distance_from_goal = std::numeric_limits<float>::infinity();
        find_direction_to(home);
      }
      play_sound(patrol_sound);
      speed = patrol_speed;
      const float sq = squared_distance_to(home);
      // Home is reached within about 3.16 units, the root of 10. The growing-distance test catches
      // a step that jumps over that circle, such as from 25 to 36.
      if (!(sq <= squared_distance_from_goal) || sq < HOME_SQUARED) state = STILL;
      squared_distance_from_goal = sq;
      break;
    }
    default:
      break;
  }
  // Stores the state handled in this tick, not one set during it. If GOING_TO_GOAL has just set
  // NOT_THERE, the next tick sees 6 against 5 and treats it as an entry.
  state_at_previous_frame = s;

  if (proximity_sound_instance && proximity_sound_radius != 0.0) adjust_proximity_sound_gain();
}

// --- alerts and homing ----------------------------------------------------------------------------

void Enemy::on_alert(const Params& params) {
  // Steps heard during a chase must not restart the shout. WAITING is not turned away here.
  if (!active || state == ALERTED_TO_PLAYER || state == CHASING) return;
  if (const Param* radius = params.find("radius")) {
    const Point at = position();
    const float dx = static_cast<float>(player_position.x - at.x);
    const float dy = static_cast<float>(player_position.y - at.y);
    const float r = static_cast<float>(ns_float(*radius));
    // The reach is measured to the player, whatever the alert points at. With a radius of 10 and
    // offsets 6 and 8, 100 is not greater than 100, so the alert is heard.
    if (dx * dx + dy * dy > r * r) return;
  }
  const std::string* target = params.find_text("name");
  if (target && *target != name()) return;
  const std::string* to = params.find_text("to");
  if (!to) return;
  if (*to == "player") {
    state = ALERTED_TO_PLAYER;
  } else if (*to == "position") {
    state = ALERTED_TO_PLACE;
  } else if (*to == "agent") {
    state = ALERTED_TO_AGENT;
    if (params.contains("position")) {
      wanted_position = point_param(params, "position");
      // Done now because the message is gone by the time update handles the state; it also sets
      // the baseline distance for GOING_TO_GOAL.
      find_direction_to(wanted_position);
    }
  } else {
    return;
  }
  // Reached for all three kinds of alert, not just the one to the player.
  trigger("OnChase");
}

void Enemy::on_send_home(const Params& params) {
  const std::string* target = params.find_text("name");
  // A message without a name sends home every enemy that receives it.
  if (target && *target != name()) return;
  state = GOING_HOME;
}

// --- activation --------------------------------------------------------------------------------------

void Enemy::activate() {
  // The stop of an earlier deactivation must not end this activation's intro
  // watch at once (a creature brought back would wait for good).
  force_stop_callback = false;
  // Clearing the name stops play_sound_looping from keeping a sound left over from before, so the
  // intro starts afresh.
  current_sound_name = std::string();
  // Makes the first tick in a real state count as an entry.
  state_at_previous_frame = -1;
  if (!intro_sound) {
    waiting_for_intro = false;
    GameAgent::activate();
    return;
  }
  waiting_for_intro = true;
  play_sound_looping(*intro_sound, false);
  const std::int64_t remembered = state;
  // WAITING has no case in update, so the enemy starts no state sound while the intro plays.
  state = WAITING;
  if (chase_during_intro) {
    speed = chase_speed;
    find_direction_to_player();
  }
  const double lead = intro_lead;
  // Without its intro in the bank the enemy waits for good.
  if (!sound || current_sound_name != *intro_sound) return;
  const std::shared_ptr<Sound> intro = sound;
  // Its own watch: creatures that share an intro sound each wait for its end.
  const std::uint64_t seen = activity_generation();
  level().monitors().add_watch(
      intro,
      [this, intro, remembered, lead, seen](double position, double duration) {
        // Returning true ends the watch. The generation check retires one left from an earlier
        // activation.
        if (force_stop_callback || seen != activity_generation()) return true;
        // A 6 second intro with a lead of 1.5 hands over at 4.5 seconds; with a lead of 0 it plays
        // to its end.
        if (position < duration - lead) {
          if (chase_during_intro && active) find_direction_to_player();
          return false;
        }
        defer_unless_deactivated([this, remembered] {
          activate_delayed_sound();
          GameAgent::activate();
          // Written last, so it replaces whatever state the two calls above leave.
          state = chase_during_intro ? CHASING : remembered;
        });
        return true;
      },
      owner());
}

void Enemy::activate_delayed_sound() {
  waiting_for_intro = false;
  if (!delayed_alerted) return;
  delayed_alerted = false;
  shout_then(CHASING);
}

void Enemy::deactivate() {
  if (sound && sound->playing()) sound->stop();
  state = DEACTIVATED;
  GameAgent::deactivate();
  state_at_previous_frame = DEACTIVATED;
}

void Enemy::collides_with_player() {
  // Staying in contact does not fire OnCollide again while the attack lasts.
  if (state == ATTACKING || dead) return;
  speed = 0.0;
  state = ATTACKING;
  trigger("OnCollide");
}

// --- deaths --------------------------------------------------------------------------------------------

void Enemy::deactivate_later(const char* end_trigger) {
  // The trigger goes first, while the enemy is still active. It may itself deactivate the enemy,
  // hence the check after it. The pointer is kept until the deferred call, so callers pass string
  // literals.
  client().dispatch_async([this, end_trigger] {
    if (end_trigger) trigger(end_trigger);
    if (active) set_active(false);
  });
}

void Enemy::die_with(const std::shared_ptr<Sound>& death, const char* end_trigger) {
  // From here update returns early and further hits are ignored, though the enemy stays active
  // until its death sound ends.
  dead = true;
  client().post(VGE_MESSAGE_AgentDidDie);
  if (!death || death->duration() == 0.0) {
    // With nothing to hear, the end trigger is not fired.
    deactivate_later(nullptr);
    return;
  }
  // A watch of this enemy's own: death sounds are shared instances, and a
  // second creature dying to the same sound must not take this one's end away.
  level().monitors().add_watch(
      death,
      [this, end_trigger](double position, double duration) {
        if (position < duration) return false;
        deactivate_later(end_trigger);
        return true;
      },
      owner());
}

void Enemy::was_shot() {
  // Moving means not is_still, so an attacking enemy counts as moving although its speed is 0,
  // while a WAITING one can be hit.
  if (dead || (invincible_when_moving && !is_still())) return;
  GameAgent::was_shot();
  if (invincible) return;
  speed = 0.0;
  std::shared_ptr<Sound> agony;
  if (shot_sound) agony = named_sound(level().bank(), *shot_sound, SoundMatch::PREFIX);
  if (agony) {
    agony->set_spatialized(true);
    agony->set_planar(Vec3{static_cast<float>(position().x), static_cast<float>(position().y), 0.0});
    play(agony, false);
  }
  stop_own_sound();
  // The agony is never stored in sound, so deactivate has no hold on it and cannot cut it short.
  sound.reset();
  current_sound_name.reset();
  die_with(agony, "OnShotSoundEnd");
}

void Enemy::was_beaten() {
  // Invincibility guards against shots only: the knife always works.
  if (dead || (invincible_when_moving && !is_still())) return;
  GameAgent::was_beaten();
  trigger("OnStab");
  speed = 0.0;
  // Must come before sound is replaced by the death below.
  stop_own_sound();
  std::string death_name = beaten_sound.value_or("");
  if (name().starts_with(NUMBERED_DEATHS)) {
    level().pictures_taken += 1;
    // The count goes up first, so the first death ends in 1. With the default beaten sound, the
    // second asks for stab_and_death2.
    death_name += std::to_string(level().pictures_taken);
  }
  std::shared_ptr<Sound> death = named_sound(level().bank(), death_name, SoundMatch::PREFIX);
  if (death) {
    sound = death;
    current_sound_name = death_name;
    death->set_spatialized(true);
    setup_reverb_parameters();
    death->set_planar(Vec3{static_cast<float>(position().x), static_cast<float>(position().y), 0.0});
    play(death, false);
  }
  die_with(death, "OnBeatenSoundEnd");
}

}  // namespace vh2
