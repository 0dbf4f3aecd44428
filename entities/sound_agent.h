#pragma once
// The agent that carries almost every sound of a level: narration, prompts,
// ambient loops, cues, and silent zones that only hold triggers.
//
// Activating it plays an optional intro, then a line picked at random from its
// sound list, subject to the priority rule, the player's suppressed lines and
// the blind-listener variants. Its end (OnSoundEnd) or skip (OnSkip) is what
// usually moves a level's narration on. Rails keep it at a fixed offset from
// the player along one axis. Sound agents ignore agent pauses.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "entities/game_agent.h"

namespace vh2 {

class SoundAgent : public GameAgent {
 public:
  // The monitor period: the unit of the fade-in.
  static constexpr double FADE_STEP_TIME = 0.01;
  // The end music is asked for this long before a line ends.
  static constexpr double END_MUSIC_LEAD = 0.2;
  static constexpr std::string_view PICTURE_RETREAT = "18_SPEECH_vesper_picture_retreat_";

  SoundAgent(MessageBus& bus, Level& level, Rng& rng);

  void build(const LevelObject& object) override;
  // A line the player speaks from this agent is placed at it only when the
  // agent's own sound is.
  bool places_lines() const override { return spatialized; }

  bool looping = false;
  bool spatialized = false;
  bool skippable = false;
  bool on_x_rail = false;
  bool on_y_rail = false;
  bool on_inactive_rail = false;
  double final_gain = 1.0;
  double fade_in_time = 0.0;
  bool preload_end_music = false;
  // Set only by the per-level tweaks. A looping line with a gap plays once,
  // waits the gap and plays again.
  double repeat_gap = 0.0;
  double max_gain = 1.0;

  bool needs_fade_in = false;
  // Set once for the agent's whole life: the end music is asked for at most once.
  bool started_end_music = false;
  // Counts the sounds started, so that a repeat of an older one is dropped.
  std::int64_t generation = 0;
  float fade_in_step = 0.0f;

  bool is_skippable() const override { return skippable; }
  bool set_tweak(std::string_view field, const TweakValue& value) override;

  void activate() override;
  void deactivate() override;

  // Stops the current sound and plays a random one whose name begins with
  // `name` as the agent's sound; null when there is none.
  std::shared_ptr<Sound> play_sound(const std::string& name, bool looping);
  // Starts the agent's line from its sound list.
  void create_spatialized_sound();
  // Takes the skip button away (for a skippable agent) and fires OnSoundEnd.
  void trigger_on_sound_end();

 protected:
  void on_player_moved(const Params& params) override;
  void silenced_by_priority() override;

 private:
  void on_double_tap();
  std::shared_ptr<Sound> sound_for_line(const std::string& line);
  void watch(const std::shared_ptr<Sound>& line);
  void repeat(const std::shared_ptr<Sound>& line, std::int64_t of_generation);
};

}  // namespace vh2
