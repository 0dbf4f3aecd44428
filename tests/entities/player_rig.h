#pragma once
// The player on a test level: the level rig (real loader, bus, bank and null
// audio output, driven in 10 ms steps of game time) with the real Player
// registered and the real move interpreter in front of it, fed presses the
// way the frame loop feeds it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound.h"
#include "entities/player.h"
#include "entities/register_player.h"
#include "input/move_interpretor.h"
#include "save/game_progress.h"
#include "tests/world/level_rig.h"

namespace vh2::test {

class PlayerRig {
 public:
  // The player gets a progress store of its own (the rig's level has none) and,
  // after the load, a rumble that counts, as the game hands it over.
  PlayerRig() {
    rig.entities.player = [this](MessageBus& bus, Level& level, SoundBank& bank, GameProgress*, Rng& rng) {
      return std::make_unique<Player>(bus, level, bank, &progress, rng);
    };
  }

  Level& load(const MapBuilder& map, const std::string& name = "vh2_test") { return load(map.parse(name)); }
  Level& load(LevelData data) {
    Level& level = rig.load(std::move(data));
    if (level.player()) level.player()->vibrate_fn = [this] { ++vibrations; };
    return level;
  }
  Player& player() { return *static_cast<Player*>(rig.level().player()); }

  // A resolved foot press: the step happens on the press. True for a step.
  bool foot(std::string_view which) {
    const bool accepted = interpreter.foot_pressed(which) && interpreter.foot_released(which);
    rig.bus.update(rig.bus.now());
    return accepted;
  }
  bool hand(std::string_view which) {
    const bool accepted = interpreter.hand_pressed(which);
    rig.bus.update(rig.bus.now());
    return accepted;
  }
  bool clap() {
    const bool accepted = interpreter.hands_clapped();
    rig.bus.update(rig.bus.now());
    return accepted;
  }
  bool turn_degrees(double degrees) {
    const bool accepted = interpreter.rotate_by(degrees * 3.14159265358979323846 / 180.0);
    rig.bus.update(rig.bus.now());
    return accepted;
  }
  // Alternating feet, left first, `interval` seconds of game time apart; calls
  // `after_step` with the step's index after each one.
  void walk(int steps, double interval, const std::function<void(int)>& after_step = {}) {
    for (int i = 0; i < steps; ++i) {
      if (i > 0) rig.run(interval);
      foot(i % 2 == 0 ? "L" : "R");
      if (after_step) after_step(i);
    }
  }

  // Sounds that play flat unless said otherwise, as the footstep playlists declare them.
  void add_sounds(const std::vector<std::string>& names, double seconds = 0.3) {
    for (const std::string& n : names) rig.add_sound(n, seconds, false);
  }
  // Whether the bank's sound of that name has been started (and not stopped).
  bool started(const std::string& name) {
    for (const auto& s : rig.bank->live_sounds())
      if (s->name() == name) return s->started();
    return false;
  }

  LevelRig rig;
  GameProgress progress{rig.dir.path() / "progress.json"};
  MoveInterpretor interpreter{rig.bus};
  int vibrations = 0;
};

}  // namespace vh2::test
