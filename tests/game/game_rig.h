#pragma once
// A Game over a temporary data root: small level files written in code, a menu
// bank of WAV files, settings and a save of its own, an audio engine (OpenAL
// Soft's null output unless the test names another) and a UI clock the test
// moves by hand.
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "game/game.h"
#include "tests/support/temp_dir.h"
#include "tests/world/level_rig.h"

namespace vh2::test {

class GameRig {
 public:
  // `output`: the VH2_AUDIO_OUTPUT the engine opens ("null", or "render:" for
  // a mix that advances with the game and needs no waiting). `reverb`: the
  // engine sets up its reverb as the game's does (most tests leave it out).
  explicit GameRig(const std::string& output = "null", bool reverb = false);
  ~GameRig();

  // levels/vesperhollow2/{name}.json under the data root.
  void write_level(const std::string& name, const MapBuilder& map = MapBuilder());
  // A one-channel WAV declared in the menu bank (flat).
  std::shared_ptr<Sound> add_menu_sound(const std::string& name, double seconds);
  // A WAV declared in the current level's bank (placed in the world, or plain).
  std::shared_ptr<Sound> add_level_sound(const std::string& name, double seconds, bool spatialized = false);
  Game& make(TutorialLines lines = {});
  Game& game() { return *game_; }

  // Posts a message and lets the bus deliver, as a level's statement would arrive.
  void post(std::string_view name, const Params& params = {});
  // Advances the game in 10 ms frames, letting real time pass so the null
  // output plays (and ends) its sounds.
  void run(double seconds, bool real_time = false);
  void menu_run(double seconds, bool real_time = false);

  TempDir dir;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<SoundBank> menu;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameProgress> progress;
  double ui_now = 100.0;
  std::vector<std::string> said;

 private:
  std::unique_ptr<Game> game_;
};

}  // namespace vh2::test
