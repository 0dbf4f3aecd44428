/*
 * Plays an intro and then a loop until the player collects the agent by reach, hand, shaking or a
 * message. These routes meet in collect, which either starts the collect sound at once or leaves a
 * flag for the end of the loop. The member sound holds the current sound, and monitor callbacks
 * compare it with the one they captured, so a callback of a replaced sound has no effect. When the
 * collect sound ends or is skipped, the next collectible is activated, an event fires and the
 * agent deactivates.
 */
#include "entities/collectible.h"

#include "assets/level_data.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "world/level.h"
#include "world/object_properties.h"

namespace vh2 {

Collectible::Collectible(MessageBus& bus, Level& level, Rng& rng) : GameAgent(bus, level, rng) {
  kind = "collectible";
  unpausable = true;
  // After the base's shake handler, so OnShake fires before the count.
  client().subscribe(VGE_INPUT_DoubleTap, [this](std::string_view, const Params&) { on_double_tap(); });
  client().subscribe(VGE_ACTION_Shake, [this](std::string_view, const Params&) { on_shake(); });
  client().subscribe(VGE_MESSAGE_CollectAgentWithName, [this](std::string_view, const Params& p) {
    const std::string* target = p.find_text("name");
    if (target && *target == name()) collect();
  });
}

void Collectible::build(const LevelObject& object) {
  GameAgent::build(object);
  const properties::Reader read(object);
  // A property the reader does not deliver leaves its field as it was.
  if (auto v = read.boolean("skippable")) skippable = *v;
  if (auto v = read.boolean("collectWithLeftHand")) collect_with_left_hand = *v;
  if (auto v = read.boolean("collectWithRightHand")) collect_with_right_hand = *v;
  if (auto v = read.boolean("collectWithShake")) collect_with_shake = *v;
  if (auto v = read.boolean("cancelWetGain")) cancel_wet_gain = *v;
  if (auto v = read.boolean("ignoreLoop")) ignore_loop = *v;
  if (auto v = read.boolean("preloadEndMusic")) preload_end_music = *v;
  if (auto v = read.text("collectSound")) collect_sound = *v;
  if (auto v = read.text("loopSound")) loop_sound = *v;
  if (auto v = read.text("nextCollectible")) next_collectible = *v;
  // In file order: `gain` is the collect gain too, unless a `collectGain`
  // other than 1.0 came first. Level files are balanced on that reading.
  if (object.applied.is_object()) {
    // collectGain=0.8 and gain=0.5 give 0.8 in either order, but collectGain=1.0 followed by
    // gain=0.5 gives 0.5.
    for (auto it = object.applied.begin(); it != object.applied.end(); ++it) {
      if (it.key() == "collectGain") collect_gain = ns_float(it.value());
      else if (it.key() == "gain" && collect_gain == 1.0) collect_gain = ns_float(it.value());
    }
  }
  // Whatever the level file says: a memory never stops for an agent pause.
  unpausable = true;
}

bool Collectible::set_tweak(std::string_view field, const TweakValue& value) {
  if (field == "ignore_loop") {
    // A value that is not a bool is read as a double, and a number other than 0 turns the flag on.
    ignore_loop = std::holds_alternative<bool>(value) ? std::get<bool>(value) : std::get<double>(value) != 0.0;
    return true;
  }
  return GameAgent::set_tweak(field, value);
}

std::int64_t Collectible::sound_priority() const { return collected ? GameAgent::sound_priority() : 0; }

// --- activation ----------------------------------------------------------------------

void Collectible::activate() {
  play_intro_sound();
  GameAgent::activate();
}

void Collectible::deactivate() {
  // While this flag is set, play_intro_sound and start_loop return at once, so it is cleared for
  // the next activation.
  collected = false;
  shakes = 0;
  GameAgent::deactivate();
}

void Collectible::place(const std::shared_ptr<Sound>& s) {
  s->set_spatialized(true);
  setup_reverb_parameters(s);
  // Making this the current sound also retires the callbacks of the previous one, whose comparison
  // with their captured sound now fails.
  sound = s;
  s->set_planar(position().x, position().y);
  s->set_gain(gain);
}

void Collectible::play_intro_sound() {
  if (collected) return;
  // An intro that is absent, shorter than two characters or the same as the loop is passed over,
  // and the loop starts directly.
  if (!intro_sound || intro_sound->size() < 2 || (loop_sound && *intro_sound == *loop_sound)) {
    start_loop();
    return;
  }
  if (sound && sound->playing()) sound->stop();
  std::shared_ptr<Sound> intro = named_sound(level().bank(), *intro_sound, SoundMatch::EXACT);
  if (!intro) return;
  place(intro);
  play(intro, false);
  level().monitors().add(
      intro,
      [this, intro](double position, double duration) {
        // The callback returns false while the intro still has time to run, and true once there is
        // nothing left to wait for.
        if (force_stop_callback || sound != intro) return true;
        if (position < duration) return false;
        // The loop is started from a deferred call because start_loop registers a callback with
        // the same monitors that are running this one.
        client().dispatch_async([this] {
          // Deactivated between the intro's end and this call: it stays silent.
          if (active && !force_stop_callback) start_loop();
        });
        return true;
      },
      owner());
}

void Collectible::start_loop() {
  if (collected) return;
  if (sound && sound->playing()) sound->stop();
  if (!loop_sound) return;
  std::shared_ptr<Sound> loop = named_sound(level().bank(), *loop_sound, SoundMatch::EXACT);
  if (!loop) return;
  place(loop);
  level().monitors().add_end_callback(
      loop,
      [this, loop] {
        if (force_stop_callback || sound != loop) return;
        end_of_loop();
      },
      owner());
  play(loop, true);
}

// --- collecting ------------------------------------------------------------------------

void Collectible::count_collected() {
  collected = true;
  level().collectibles_collected += 1;
  if (GameTracker* tracker = level().tracker) tracker->increment_collectibles();
}

void Collectible::end_of_loop() {
  // Until collect has set the flag, reaching the end of the loop changes nothing.
  if (!collect_at_end_of_loop) return;
  play_collect_sound();
  count_collected();
}

void Collectible::collect() {
  // Several routes may ask for the same collection. Once it has been counted, later calls stop
  // here, so the level's total rises only once for it.
  if (!active || collected) return;
  if (ignore_loop) {
    // The count comes second because, without a collect sound, this call ends in deactivate, which
    // clears collected. The count then sets it again.
    play_collect_sound();
    count_collected();
  } else {
    // The loop plays to its end first, and end_of_loop then does the collecting.
    collect_at_end_of_loop = true;
  }
}

void Collectible::collides_with_player() {
  if (collected_by_reach()) collect();
  GameAgent::collides_with_player();
}

void Collectible::on_hand(const Params& params) {
  if (active && in_collide_range) {
    // The hand that collects does not wait for the player's reload time.
    const std::string* hand = params.find_text("Hand");
    // Each hand needs its own flag. A missing Hand, or one other than L or R, collects nothing.
    if (hand && ((*hand == "L" && collect_with_left_hand) || (*hand == "R" && collect_with_right_hand))) collect();
  }
  GameAgent::on_hand(params);
}

void Collectible::on_shake() {
  // Shakes are also ignored while a collection waits for the end of the loop, since it is already
  // decided.
  if (!collect_with_shake || !active || !in_collide_range || collected || collect_at_end_of_loop) return;
  // Every counted shake is heard, so the player knows the shaking works.
  if (level().play_whoosh) level().play_whoosh();
  shakes += 1;
  if (shakes >= SHAKES_TO_COLLECT) {
    shakes = 0;
    collect();
  }
}

void Collectible::update(double dt) {
  GameAgent::update(dt);
  // Time within reach collects as well, once it adds up to more than SHAKE_FREE_TIME, so a player
  // who shakes too little still gets the item.
  if (!active || !collect_with_shake || !in_collide_range) return;
  // Summed over every visit within reach, never reset on leaving.
  collect_with_shake_timer = collect_with_shake_timer + static_cast<float>(dt);
  if (collect_with_shake_timer > SHAKE_FREE_TIME) {
    collect_with_shake_timer = 0.0f;
    collect();
  }
}

void Collectible::play_collect_sound() {
  if (sound) {
    if (sound->playing() || sound->paused()) sound->stop();
    level().monitors().remove_sound(sound.get());
  }
  // Fired before the lookup, so it goes out whether or not a collect sound exists.
  trigger("OnCollect");

  std::shared_ptr<Sound> memory;
  if (collect_sound) {
    memory = named_sound(level().bank(), *collect_sound, SoundMatch::EXACT);
    // The text is tried as a prefix only when no sound has exactly that name, so "bell" is
    // preferred to "bell_2".
    if (!memory) memory = named_sound(level().bank(), *collect_sound, SoundMatch::PREFIX);
  }
  sound = memory;
  // With no sound to wait for, the steps otherwise left to the monitor and finish are done here at
  // once.
  if (!memory) {
    activate_next();
    if (preload_end_music) client().post(VGE_MESSAGE_PlayEndMusic);
    trigger("OnSoundEnd");
    deactivate();
    return;
  }

  if (cancel_wet_gain) wet_gain = 0.0;
  setup_reverb_parameters(memory);
  memory->set_gain(collect_gain);
  // Unlike place, this does not switch spatialization on, so a sound that is not spatialized is
  // left without a position.
  if (memory->spatialized()) memory->set_planar(position().x, position().y);
  play(memory, false);
  if (preload_end_music) client().post(VGE_MESSAGE_PreloadEndMusic);

  level().monitors().add(
      memory,
      [this, memory](double position, double duration) {
        if (force_stop_callback || sound != memory) return true;
        // The music starts before the sound is over: with a lead of 2 and a duration of 30, the
        // first call at 28 or later posts the message. The flag keeps the calls after it from
        // posting again.
        if (preload_end_music && !started_end_music && position >= duration - END_MUSIC_LEAD) {
          client().post(VGE_MESSAGE_PlayEndMusic);
          started_end_music = true;
        }
        if (position < duration) return false;
        if (level().on_line_ended) level().on_line_ended(memory->name());
        client().dispatch_async([this, memory] {
          // Tested again because a stop or a new sound may come between the end of this one and
          // the deferred call.
          if (!force_stop_callback && sound == memory) finish();
        });
        return true;
      },
      owner());
  if (skippable && active) client().post(VGE_MESSAGE_ShowSkipButton, Params{{"sender", name()}});
}

void Collectible::finish() {
  activate_next();
  if (skippable) client().post(VGE_MESSAGE_RemoveSkipButton, Params{{"sender", name()}});
  trigger("OnSoundEnd");
  deactivate();
}

void Collectible::activate_next() {
  if (next_collectible) client().post(VGE_MESSAGE_ActivateAgentWithName, Params{{"name", *next_collectible}});
}

void Collectible::on_double_tap() {
  // Only the collect sound can be skipped: collected is not yet set during the intro and the loop.
  if (!skippable || !active || !collected || !sound || !sound->playing()) return;
  // The game takes its skip button away itself when the skip is pressed.
  sound->stop();
  level().monitors().remove_sound(sound.get());
  // OnSkip replaces OnSoundEnd when the agent has such a statement. has_trigger does not look at
  // the counts, so an OnSkip held back by its count still keeps OnSoundEnd from firing.
  if (has_trigger("OnSkip"))
    trigger("OnSkip");
  else
    trigger("OnSoundEnd");
  activate_next();
  deactivate();
}

}  // namespace vh2
