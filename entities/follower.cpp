#include "entities/follower.h"

#include "assets/level_data.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "world/level.h"
#include "world/level_additions.h"
#include "world/object_properties.h"

namespace vh2 {

Follower::Follower(MessageBus& bus, Level& level, Rng& rng) : GameAgent(bus, level, rng) {
  kind = "follower";
  agent_type = AGENT_TYPE;
  speed = SPEED;
  chase_speed = CHASE_SPEED;
  collide_radius = SMALL_RADIUS;
  state = FOLLOWING;
  client().subscribe(VGE_MESSAGE_SendAgentAwayFromPlayer,
                     [this](std::string_view, const Params& p) { on_send_away(p); });
}

void Follower::build(const LevelObject& object) {
  GameAgent::build(object);
  const properties::Reader read(object);
  if (auto v = read.real("smallRadius")) small_radius = *v;
  if (auto v = read.real("largeRadius")) large_radius = *v;
  if (auto v = read.text("chaseSound")) chase_sound = *v;
  if (auto v = read.text("proximitySound")) proximity_sound = *v;
  if (auto v = read.text("scaredSound")) scared_sound = *v;
  if (auto v = read.text("shotSound")) shot_sound = *v;
  if (auto v = read.text("beatenSound")) beaten_sound = *v;
}

// --- sounds ----------------------------------------------------------------------------

double Follower::play_sound_looping(const std::string& name, bool looping) {
  // A state's loop starts once per entry into the state, not on every tick.
  if (current_sound_name && *current_sound_name == name) return sound ? sound->duration() : 0.0;
  current_sound_name = name;
  if (sound && sound->playing()) sound->stop();
  sound = named_sound(level().bank(), name, SoundMatch::EXACT);
  if (!sound) return 0.0;
  update_spatialized_sound();
  setup_reverb_parameters();
  play(sound, looping);
  return sound->duration();
}

// --- activation ---------------------------------------------------------------------------

void Follower::activate() {
  // The stop of an earlier deactivation must not end this activation's intro
  // watch at once (a follower brought back would wait for good).
  force_stop_callback = false;
  current_sound_name = std::string();
  state_at_previous_frame = -1;
  if (!intro_sound) {
    GameAgent::activate();
    return;
  }
  play_sound_looping(*intro_sound, false);
  const std::int64_t remembered = state;
  state = WAITING_FOR_INTRO;
  // Without the intro in the bank the follower waits for good.
  if (!sound) return;
  const std::shared_ptr<Sound> intro = sound;
  const std::uint64_t seen = activity_generation();
  level().monitors().add_watch(
      intro,
      [this, intro, remembered, seen](double position, double duration) {
        if (force_stop_callback || seen != activity_generation()) return true;
        if (position < duration) return false;
        defer_unless_deactivated([this, remembered] {
          GameAgent::activate();
          state = remembered;
        });
        return true;
      },
      owner());
}

void Follower::deactivate() {
  // The floors stop counting the moment it goes.
  client().post(VGE_MESSAGE_FollowerIsFar);
  GameAgent::deactivate();
}

void Follower::deactivate_later() {
  client().dispatch_async([this] {
    if (active) set_active(false);
  });
}

void Follower::on_reset(const Params& params) {
  const std::string* target = params.find_text("name");
  if (!target || *target != name()) return;
  set_active(false);
  if (initial_position) LevelAgent::set_position(*initial_position);
  state = FOLLOWING;
  dead = false;
  send_did_move_message();
}

// --- reach and the tick ---------------------------------------------------------------------

void Follower::check_collisions_with_player() {
  // Nowhere to be close to before the player has said where it stands.
  if (!active || !player_position_reported) return;
  // The distance is not kept: a shake always finds the follower within reach,
  // while the hands never do.
  const Point at = position();
  const float dx = static_cast<float>(player_position.x - at.x);
  const float dy = static_cast<float>(player_position.y - at.y);
  const float dd = dx * dx + dy * dy;
  const float r = static_cast<float>(collide_radius);
  const float rr = r * r;
  if (state == FOLLOWING && dd < rr) {
    state = CLOSE;
    client().post(VGE_MESSAGE_FollowerIsClose);
  } else if (state == CLOSE && dd > rr) {
    state = FOLLOWING;
    client().post(VGE_MESSAGE_FollowerIsFar);
  } else if (state == SENT_AWAY && dd > rr) {
    client().post(VGE_MESSAGE_FollowerIsFar);
  }
}

void Follower::update(double dt) {
  GameAgent::update(dt);
  if (!active || paused) return;
  check_collisions_with_player();
  const std::int64_t s = state;
  switch (s) {
    case SENT_AWAY:
      collide_radius = small_radius;
      speed = chase_speed;
      play_sound(scared_sound);
      // Straight away from the player.
      find_direction_to_player();
      orientation_vector = Point{-orientation_vector.x, -orientation_vector.y};
      move_away_timer = move_away_timer + static_cast<float>(dt);
      if (move_away_timer > static_cast<float>(move_away_time)) state = FOLLOWING;
      break;
    case CLOSE:
      if (state_at_previous_frame != CLOSE) trigger("OnProximity");
      collide_radius = large_radius;
      speed = 0.0;
      play_sound(proximity_sound);
      break;
    case FOLLOWING:
      collide_radius = small_radius;
      speed = chase_speed;
      play_sound(chase_sound);
      find_direction_to_player();
      break;
    default:
      break;
  }
  state_at_previous_frame = s;
}

void Follower::on_send_away(const Params& params) {
  const std::string* target = params.find_text("name");
  if (target && *target != name()) return;
  const Param* duration = params.find("duration");
  move_away_time = duration ? ns_float(*duration) : MOVE_AWAY_TIME;
  if (state != CLOSE) return;
  move_away_timer = 0.0f;
  state = SENT_AWAY;
}

// --- deaths ---------------------------------------------------------------------------------

void Follower::was_shot() {
  if (dead) return;
  GameAgent::was_shot();
  die(shot_sound, false);
}

void Follower::was_beaten() {
  if (dead) return;
  GameAgent::was_beaten();
  std::optional<std::string> death = beaten_sound;
  // The knife has a death of its own for the penguins, added to every bank.
  if (death && death->find("penguin") != std::string::npos && death->find("death") != std::string::npos &&
      level().bank().has(std::string(level_additions::PENGUIN_STAB_DEATH)))
    death = std::string(level_additions::PENGUIN_STAB_DEATH);
  die(death, true);
}

void Follower::die(const std::optional<std::string>& sound_name, bool stabbed) {
  speed = 0.0;
  Vec3 where{0.0, 0.0, 0.0};
  if (sound) {
    where = sound->planar();
    if (sound->playing()) sound->stop();
  }
  client().post(VGE_MESSAGE_FollowerDidDie);
  if (stabbed) trigger("OnStab");
  if (GameTracker* tracker = level().tracker) tracker->increment_penguin_kills();

  if (!sound_name || sound_name->empty()) {
    deactivate_later();
    return;
  }
  std::shared_ptr<Sound> death = named_sound(level().bank(), *sound_name, SoundMatch::PREFIX);
  if (!death) {
    dead = true;
    deactivate_later();
    return;
  }
  // Not the follower's own sound: its deactivation does not cut the death.
  death->set_spatialized(true);
  death->set_planar(where);
  play(death, false);
  dead = true;
  if (death->duration() == 0.0) {
    deactivate_later();
    return;
  }
  // Its own watch: another follower dying to the same shared sound keeps its own.
  level().monitors().add_watch(
      death,
      [this](double position, double duration) {
        if (position < duration) return false;
        deactivate_later();
        return true;
      },
      owner());
}

}  // namespace vh2
