/*
 * Runs a sound agent from activation to the end of its line. activate() plays the intro if there
 * is one and goes on to create_spatialized_sound(), which picks a line, applies the suppression
 * and priority rules, starts the sound and calls watch(). The monitor set there moves the fade
 * and, at the end, either schedules repeat(), which sets a new watch, or leads to
 * trigger_on_sound_end(). The member `sound` ties these steps together: a watch or repeat whose
 * line it no longer holds gives up without firing anything.
 */
#include "entities/sound_agent.h"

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

SoundAgent::SoundAgent(MessageBus& bus, Level& level, Rng& rng) : GameAgent(bus, level, rng) {
  kind = "sound";
  unpausable = true;
  // Each sound agent hears every double tap; on_double_tap() lets through only those with a
  // skippable line playing.
  client().subscribe(VGE_INPUT_DoubleTap, [this](std::string_view, const Params&) { on_double_tap(); });
}

// A property missing from the level file leaves the field at its default. repeat_gap and max_gain
// are not read here; they come through set_tweak().
void SoundAgent::build(const LevelObject& object) {
  GameAgent::build(object);
  const properties::Reader read(object);
  if (auto v = read.boolean("looping")) looping = *v;
  if (auto v = read.boolean("spatialized")) spatialized = *v;
  if (auto v = read.boolean("skippable")) skippable = *v;
  if (auto v = read.boolean("onXrail")) on_x_rail = *v;
  if (auto v = read.boolean("onYrail")) on_y_rail = *v;
  if (auto v = read.boolean("onInactiveRail")) on_inactive_rail = *v;
  if (auto v = read.real("finalGain")) final_gain = *v;
  if (auto v = read.real("fadeInTime")) fade_in_time = *v;
  if (auto v = read.boolean("preloadEndMusic")) preload_end_music = *v;
  // Whatever the level file says: narration never stops for an agent pause.
  unpausable = true;
}

bool SoundAgent::set_tweak(std::string_view field, const TweakValue& value) {
  // A bool counts as 1 or 0, so spatialized can be given as true or as any nonzero number.
  const double real = std::holds_alternative<double>(value) ? std::get<double>(value) : (std::get<bool>(value) ? 1 : 0);
  if (field == "repeat_gap") repeat_gap = real;
  else if (field == "max_gain") max_gain = real;
  else if (field == "final_gain") final_gain = real;
  else if (field == "spatialized") spatialized = real != 0.0;
  else return GameAgent::set_tweak(field, value);
  return true;
}

// --- activation -------------------------------------------------------------------------

void SoundAgent::activate() {
  // An earlier deactivation's stop no longer holds: this activation's intro
  // and line report again.
  force_stop_callback = false;
  if (intro_sound) {
    // Until the intro has played to its end the agent has not activated:
    // no OnActivate, no line.
    std::shared_ptr<Sound> intro = play_sound(*intro_sound, false);
    // With no sound of that name the activation ends here, and neither OnActivate nor the line
    // follows.
    if (!intro) return;
    level().monitors().add(
        intro,
        [this](double position, double duration) {
          if (force_stop_callback) return true;
          if (position < duration) return false;
          defer_unless_deactivated([this] {
            GameAgent::activate();
            create_spatialized_sound();
          });
          return true;
        },
        owner());
    return;
  }
  // The base goes first, since the skip button is shown only for an agent that is already active.
  GameAgent::activate();
  defer_unless_deactivated([this] { create_spatialized_sound(); });
}

void SoundAgent::deactivate() {
  if (skippable) client().post(VGE_MESSAGE_RemoveSkipButton, Params{{"sender", name()}});
  GameAgent::deactivate();
}

// --- starting a sound ----------------------------------------------------------------------

std::shared_ptr<Sound> SoundAgent::play_sound(const std::string& prefix, bool loop) {
  // No watch() is set here, so a caller that needs to know the end adds its own monitor, as
  // activate() does for the intro.
  if (sound && sound->playing()) sound->stop();
  sound = named_sound(level().bank(), prefix, SoundMatch::PREFIX);
  if (!sound) return nullptr;
  update_spatialized_sound();
  setup_reverb_parameters();
  sound->set_gain(gain);
  play(sound, loop);
  return sound;
}

std::shared_ptr<Sound> SoundAgent::sound_for_line(const std::string& line) {
  SoundBank& bank = level().bank();
  // An empty line (a sound list set to nothing) plays nothing, not "blind_"
  // or every sound of the bank.
  if (line.empty()) return nullptr;
  // The number of pictures taken completes the name: after 3 pictures the prefix ends in
  // "retreat_3". These lines have no blind variant.
  if (line.starts_with(PICTURE_RETREAT))
    return named_sound(bank, line + std::to_string(level().pictures_taken), SoundMatch::PREFIX);
  std::shared_ptr<Sound> found;
  if (level().voice_over || level().always_blind.contains(line))
    found = named_sound(bank, "blind_" + line, SoundMatch::PREFIX);
  // The exact name is tried before the prefix, or a line ending in "_1" could also bring up one
  // ending in "_10".
  if (!found) found = named_sound(bank, line, SoundMatch::EXACT);
  if (!found) found = named_sound(bank, line, SoundMatch::PREFIX);
  return found;
}

void SoundAgent::create_spatialized_sound() {
  if (!sound_list()) return;
  const std::vector<std::string>& list = sounds();
  const std::string line = list[static_cast<std::size_t>(rand()) % list.size()];

  if (level().suppressed_lines.contains(line)) {
    trigger_on_sound_end();
    return;
  }
  // Priorities below 1 stay outside the rule: such a line is neither dropped nor announced.
  // Otherwise it must be strictly louder: against a playing 2, another 2 is dropped and a 3
  // starts.
  if (sound_priority() >= 1) {
    // A line no louder than what already plays is dropped, and the level's
    // chain of lines goes on at once.
    if (sound_priority() <= level().highest_priority_playing_sound()) {
      trigger_on_sound_end();
      return;
    }
    client().post(VGE_MESSAGE_StartedSoundWithPriority, Params{{"name", name()}, {"priority", sound_priority()}});
  }
  if (preload_end_music) client().post(VGE_MESSAGE_PreloadEndMusic);
  // Stopped before the lookup, so that an instance this agent was playing itself is not taken
  // below for one held by another agent.
  if (sound && sound->playing()) sound->stop();

  const bool picture = line.starts_with(PICTURE_RETREAT);
  sound = sound_for_line(line);
  if (!picture && sound && sound->name().find("randomAnimal") != std::string::npos &&
      (sound->playing() || sound->paused())) {
    // Another agent holds this shared instance: this one gives its turn up.
    trigger("OnSoundEnd");
    // Letting go of the instance keeps a later double tap or stop of this agent from cutting the
    // other agent's sound.
    sound.reset();
    return;
  }
  if (!sound) return;

  setup_reverb_parameters();
  sound->set_spatialized(spatialized);
  if (spatialized) sound->set_planar(position().x, position().y);
  sound->set_gain(gain);
  sound->set_max_gain(max_gain);
  // Should the same Sound object be started again, comparing pointers would not expose an old
  // pending repeat; this number does.
  generation += 1;
  // A line with a gap is started unlooped: it has to reach its end for watch() to schedule the
  // next pass.
  play(sound, looping && repeat_gap == 0.0);

  const float start = static_cast<float>(gain);
  const float target = static_cast<float>(final_gain);
  if (fade_in_time > 0.0 && start != target) {
    const float steps = static_cast<float>(fade_in_time) / static_cast<float>(FADE_STEP_TIME);
    // The gain added at each look of the monitor. From 0 to 1 in 2 seconds there are 2 / 0.01 =
    // 200 steps, so each adds 0.005.
    fade_in_step = 1.0f / (steps / (target - start));
    needs_fade_in = true;
  } else {
    fade_in_step = 0.0f;
  }

  watch(sound);
  if (looping && level().on_line_ended) {
    std::shared_ptr<Sound> line_sound = sound;
    auto told = std::make_shared<bool>(false);
    // watch() reports the end only of lines that do not loop, so a looping one is reported here,
    // once. The flag is shared because the callback's own captures cannot be changed.
    level().monitors().add_end_callback(
        line_sound,
        [this, line_sound, told] {
          if (*told || sound != line_sound) return;
          *told = true;
          if (level().on_line_ended) level().on_line_ended(line_sound->name());
        },
        owner());
  }
  if (skippable && active) client().post(VGE_MESSAGE_ShowSkipButton, Params{{"sender", name()}});
}

void SoundAgent::watch(const std::shared_ptr<Sound>& line) {
  // The callback returns true when the watch is over and false to be called again.
  level().monitors().add(
      line,
      [this, line](double position, double duration) {
        if (force_stop_callback || sound != line) return true;
        // For a 10 second line the end music is asked for from 9.8 seconds on.
        if (preload_end_music && !started_end_music && position >= duration - END_MUSIC_LEAD) {
          client().post(VGE_MESSAGE_PlayEndMusic);
          started_end_music = true;
        }
        if (needs_fade_in) {
          float now = static_cast<float>(line->gain());
          const float target = static_cast<float>(final_gain);
          if (fade_in_step > 0.0f && std::fabs(now - target) > 0.01f) {
            now = now + fade_in_step;
            line->set_gain(now);
          }
          // The second test ends the fade when a large step jumps past the target by more than the
          // tolerance.
          if (std::fabs(now - target) <= 0.01f || now > target) needs_fade_in = false;
        }
        const bool at_end = position >= duration;
        if (!at_end) return false;
        if (looping && repeat_gap > 0.0) {
          const std::int64_t of_generation = generation;
          client().call_after(repeat_gap, [this, line, of_generation] { repeat(line, of_generation); });
          return true;
        }
        if (!looping) {
          // The level hears of the line before OnSoundEnd fires, so whatever the trigger starts
          // comes after the report.
          if (level().on_line_ended) level().on_line_ended(line->name());
          client().dispatch_async([this] { trigger_on_sound_end(); });
          return true;
        }
        return false;
      },
      owner());
}

void SoundAgent::repeat(const std::shared_ptr<Sound>& line, std::int64_t of_generation) {
  // Much can happen during the gap: the agent may be deactivated, or its line replaced or
  // restarted. Any of these drops the repeat.
  if (!active || force_stop_callback || sound != line || generation != of_generation) return;
  if (level().shut_down()) return;
  // The rails may have moved the agent during the gap.
  if (spatialized) line->set_planar(position().x, position().y);
  play(line, false);
  // The fade belongs to the first pass; later ones keep the gain it reached.
  needs_fade_in = false;
  watch(line);
}

void SoundAgent::trigger_on_sound_end() {
  // The button goes first: OnSoundEnd may start another skippable line, whose own button a later
  // removal would take away.
  if (skippable) client().post(VGE_MESSAGE_RemoveSkipButton, Params{{"sender", name()}});
  trigger("OnSoundEnd");
}

void SoundAgent::silenced_by_priority() {
  sound->stop();
  // Without its monitor the stopped line cannot report its end a second time. The agent must hold
  // a sound when this is called.
  level().monitors().remove_sound(sound.get());
  // The line is over for the player too: its skip button goes with it.
  trigger_on_sound_end();
}

// --- the skip and the rails -----------------------------------------------------------------

void SoundAgent::on_double_tap() {
  // During the gap of a repeating line nothing is playing, so a tap does nothing.
  if (!skippable || !active || !sound || !sound->playing()) return;
  client().post(VGE_MESSAGE_RemoveSkipButton, Params{{"sender", name()}});
  sound->stop();
  level().monitors().remove_sound(sound.get());
  if (has_trigger("OnSkip"))
    trigger("OnSkip");
  else
    trigger_on_sound_end();
}

void SoundAgent::on_player_moved(const Params& params) {
  // Taken before the base class handles the message at the end, while it is still the previous
  // report.
  const Point before = player_position;
  const Point now = point_param(params, "position");
  // The rails carry the agent by the player's move, so they need a position
  // reported before this one; a player on an axis has one like anywhere else.
  if (player_position_reported && params.contains("position")) {
    const bool rides = active || on_inactive_rail;
    Point at = position();
    // If the player goes from x 2 to x 5, an agent at x 10 moves to 13, keeping its offset of 8.
    if (on_x_rail && rides) at.x += now.x - before.x;
    if (on_y_rail && rides) at.y += now.y - before.y;
    LevelAgent::set_position(at);
    if (on_x_rail || on_y_rail) send_did_move_message();
  }
  GameAgent::on_player_moved(params);
}

}  // namespace vh2
