/*
 * Builds a playable game out of files in a temporary directory and drives it by hand. The
 * constructor sets up engine, menu bank, settings and save; a test then writes its levels, calls
 * make(), loads one and steps time with run() or menu_run(). Level files must be written before
 * the load that reads them, and level sounds can be added only while a level is loaded. The game
 * borrows the rig's other members and calls back into the rig, so it has to be gone before they
 * are.
 */
#include "tests/game/game_rig.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/audio/wav.h"

namespace vh2::test {

namespace {

// The samples are a constant 800, since the tests look at whether and how long a sound plays, not
// at what it holds. Half a second gives 22050 samples; a fraction of a sample is cut off.
std::filesystem::path write_tone(const TempDir& dir, const std::string& name, double seconds) {
  const auto path = dir.path() / "wav" / (name + ".wav");
  std::filesystem::create_directories(path.parent_path());
  write_wav16(path, 1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 800));
  return path;
}

}  // namespace

GameRig::GameRig(const std::string& output, bool reverb) {
  // Set before the engine is built and opened, so that it finds this output. The variable belongs
  // to the whole process and stays after the rig is gone, until the next rig overwrites it.
  setenv("VH2_AUDIO_OUTPUT", output.c_str(), 1);
  EngineOptions options;
  options.config_file = dir.path() / "alsoft.ini";
  options.volume_file = dir.path() / "audio.json";
  options.want_reverb = reverb;
  engine = std::make_unique<AudioEngine>(options);
  engine->open(false);
  menu = std::make_unique<SoundBank>(*engine, dir.path());
  settings = std::make_unique<Settings>(dir.path() / "config/settings.json");
  progress = std::make_unique<GameProgress>(dir.path() / "config/progress.json");
}

// The game goes first, while the bank, engine, settings and save it refers to still exist. The
// menu's sounds are then stopped with the engine still alive.
GameRig::~GameRig() {
  game_.reset();
  menu->stop_all();
}

void GameRig::write_level(const std::string& name, const MapBuilder& map) {
  dir.write("levels/vesperhollow2/" + name + ".json", map.text());
}

std::shared_ptr<Sound> GameRig::add_menu_sound(const std::string& name, double seconds) {
  menu->add_file(name, write_tone(dir, name, seconds), false);
  return menu->sound(name);
}

std::shared_ptr<Sound> GameRig::add_level_sound(const std::string& name, double seconds, bool spatialized) {
  // Needs a game from make() with a level loaded: without a level the game has no bank. The sound
  // lives in that level's bank, so the next load starts without it.
  game_->bank()->add_file(name, write_tone(dir, name, seconds), spatialized);
  return game_->bank()->sound(name);
}

Game& GameRig::make(TutorialLines lines) {
  // The callbacks capture this rig, so the game can't outlive it. A second call replaces the
  // earlier game, and references to that one then dangle.
  game_ = std::make_unique<Game>(
      dir.path(), *progress, *settings,
      [this](const std::string& level) {
        // The level's playlist when the test wrote one; none is no sound.
        auto bank = std::make_unique<SoundBank>(*engine, dir.path());
        bank->load_playlist(level);
        return bank;
      },
      menu.get(),
      [this](const std::string& text) { said.push_back(text); }, [] {}, engine.get(), std::move(lines), Rng(7),
      [this] { return ui_now; });
  return *game_;
}

void GameRig::post(std::string_view name, const Params& params) {
  game_->bus().post(name, params);
  // The bus is updated at the present game time, so the message arrives at once without a step of
  // the clock.
  game_->bus().update(game_->now());
}

void GameRig::run(double seconds, bool real_time) {
  // Adding a half rounds to the nearest frame. The product 0.29 * 100 falls just below 29 in
  // floating point and would be cut to 28.
  const int frames = static_cast<int>(seconds * 100 + 0.5);
  for (int i = 0; i < frames; ++i) {
    game_->update(0.01);
    if (real_time) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Like run(), but steps only the game's menu side, for what sounds after a level has ended.
void GameRig::menu_run(double seconds, bool real_time) {
  const int frames = static_cast<int>(seconds * 100 + 0.5);
  for (int i = 0; i < frames; ++i) {
    game_->menu_update(0.01);
    if (real_time) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vh2::test
