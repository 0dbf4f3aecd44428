#pragma once
// A creature that follows the player and is dangerous by being close: while it
// is near, the floor under the player counts how long and gives way when the
// floor's time runs out. A clap (or any trigger) can send it running away for
// a while; it can be shot or stabbed, which counts as a kill.
//
// It has its own reach test: it tells the floors when it comes close and when
// it is far again, and never reports itself within the hands' reach, so hand
// presses pass it by. Once close it only lets go when the player is clearly
// away (the large radius), so it does not flicker at the edge.
#include <cstdint>
#include <optional>
#include <string>

#include "entities/game_agent.h"

namespace vh2 {

class Follower : public GameAgent {
 public:
  static constexpr std::int64_t AGENT_TYPE = 200;
  static constexpr std::int64_t WAITING_FOR_INTRO = 10;
  static constexpr std::int64_t FOLLOWING = 201;
  static constexpr std::int64_t CLOSE = 202;
  static constexpr std::int64_t SENT_AWAY = 203;
  static constexpr double CHASE_SPEED = 15.0;
  static constexpr double SMALL_RADIUS = 30.0;
  static constexpr double LARGE_RADIUS = 60.0;
  static constexpr double MOVE_AWAY_TIME = 10.0;

  Follower(MessageBus& bus, Level& level, Rng& rng);

  void build(const LevelObject& object) override;

  // --- settings ------------------------------------------------------------------
  double small_radius = SMALL_RADIUS;
  double large_radius = LARGE_RADIUS;
  std::optional<std::string> chase_sound;
  std::optional<std::string> proximity_sound;
  std::optional<std::string> scared_sound;
  std::optional<std::string> shot_sound;
  std::optional<std::string> beaten_sound;

  // --- state ---------------------------------------------------------------------
  // The name last asked of play_sound_looping.
  std::optional<std::string> current_sound_name;
  double move_away_time = 0.0;
  float move_away_timer = 0.0f;

  void activate() override;
  void deactivate() override;
  void update(double dt) override;
  void check_collisions_with_player() override;
  void was_shot() override;
  void was_beaten() override;

  // Starts the sound of exactly that name unless it was the last one asked
  // for; the current sound's duration (0 for none).
  double play_sound_looping(const std::string& name, bool looping);
  double play_sound(const std::optional<std::string>& name) { return play_sound_looping(name.value_or(""), true); }

 protected:
  void on_reset(const Params& params) override;

 private:
  void on_send_away(const Params& params);
  void die(const std::optional<std::string>& sound_name, bool stabbed);
  void deactivate_later();
};

}  // namespace vh2
