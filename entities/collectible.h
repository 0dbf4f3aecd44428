#pragma once
// A memory fragment: it announces itself with an intro and then a loop at its
// place, and the player collects it by walking into it, by pressing the right
// hand within reach, or by shaking the phone within reach.
//
// Collecting plays the collect sound (usually a spoken memory). A plain
// fragment does not cut its loop: reaching it only marks it, and the memory
// starts when the loop next wraps, so the music never stops mid-phrase. When
// the memory ends the fragment activates the next one of its chain, fires
// OnSoundEnd and deactivates. The level and the tracker count it.
//
// Collectibles ignore agent pauses, and their priority counts only once their
// memory plays: a fragment waiting to be found is never silenced by a line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "entities/game_agent.h"

namespace vh2 {

class Collectible : public GameAgent {
 public:
  static constexpr int SHAKES_TO_COLLECT = 7;
  // The end music is asked for this long before the memory ends.
  static constexpr double END_MUSIC_LEAD = 0.2;
  // Time within reach after which a shake fragment is collected without shakes,
  // for a player who cannot shake the device.
  static constexpr float SHAKE_FREE_TIME = 20.0f;

  Collectible(MessageBus& bus, Level& level, Rng& rng);

  void build(const LevelObject& object) override;
  bool set_tweak(std::string_view field, const TweakValue& value) override;

  std::int64_t sound_priority() const override;
  bool collected_by_hand() const override { return collect_with_left_hand || collect_with_right_hand; }
  // With neither a loop nor an intro the fragment has no place to speak from.
  bool places_lines() const override { return loop_sound.has_value() || intro_sound.has_value(); }

  // --- settings ------------------------------------------------------------------
  bool skippable = false;
  bool collect_with_left_hand = false;
  bool collect_with_right_hand = false;
  bool collect_with_shake = false;
  bool cancel_wet_gain = false;
  bool ignore_loop = false;
  bool preload_end_music = false;
  std::optional<std::string> collect_sound;
  std::optional<std::string> loop_sound;
  std::optional<std::string> next_collectible;
  double collect_gain = 1.0;

  // --- state ---------------------------------------------------------------------
  bool collected = false;
  // Once set it stays: a fragment activated again is collected at its first wrap.
  bool collect_at_end_of_loop = false;
  bool started_end_music = false;
  float collect_with_shake_timer = 0.0f;
  int shakes = 0;

  void activate() override;
  void deactivate() override;
  void update(double dt) override;
  void collides_with_player() override;

  void play_intro_sound();
  void start_loop();
  // Called each time the loop wraps.
  void end_of_loop();
  void collect();
  void play_collect_sound();

 protected:
  void on_hand(const Params& params) override;

 private:
  bool collected_by_reach() const { return !collected_by_hand() && !collect_with_shake; }
  void place(const std::shared_ptr<Sound>& s);
  void count_collected();
  void on_shake();
  void on_double_tap();
  void finish();
  void activate_next();
};

}  // namespace vh2
