#pragma once
// Everything one run of the game needs, built once in a fixed order and handed
// to every flow function: the data root, the audio engine, the bindings, the
// settings and the save, the input window, the frame clock, the chord
// resolver, the menu sounds, the game, the level titles and the update service.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/frame_clock.h"
#include "audio/audio_engine.h"
#include "game/game.h"
#include "hints/control_hints.h"
#include "input/chord_resolver.h"
#include "input/input_source.h"
#include "input/key_map.h"
#include "input/pad_map.h"
#include "save/game_progress.h"
#include "shell/menu_host.h"
#include "update/release.h"
#include "update/update_service.h"
#include "update/update_setup.h"
#include "util/reporter.h"
#include "util/settings.h"
#include "util/spoken_history.h"

namespace vh2 {

class SoundBank;

// The machine lacks what the game cannot run without (a display for the input
// window, an audio output): said in one sentence, not reported as a crash.
class MissingDevice : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AppOptions {
  // The data root; by default the installed or development layout's.
  std::optional<std::filesystem::path> bundle;
  // Where keys.json, controller.json, settings.json and progress.json live;
  // by default config/ under the writable root.
  std::optional<std::filesystem::path> config_dir;
  EngineOptions engine;
  // This copy as the updater sees it; by default the running executable's.
  std::optional<update::UpdateSetup> update;
  // The game never runs without its own HRTF data set. The self-test opens the
  // device without it, so that it can report what is missing instead of stopping.
  bool require_hrtf = true;
};

class App : public MenuHost {
 public:
  static constexpr const char* WINDOW_TITLE = "Vesper Hollow II";

  explicit App(Reporter& reporter, AppOptions options = {});
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The reporter's say.
  void say(const std::string& text) override;
  // The reporter's notice: the line said next queues after this one.
  void notify(const std::string& text) override;
  void show(const std::string& text) override;
  // Cuts off the screen reader's or the system voice's line.
  void stop_speech() override;
  // Says a line again (a repeat, a step of the review) behind whatever is
  // being spoken, keeping it out of the history.
  void say_again(const std::string& text, bool interrupt);
  // A recorded line's words: printed and sent to the braille display, never
  // spoken (the voice is saying them). While a level runs they join the
  // lines that can be heard again and reviewed.
  void caption(const std::string& text);
  // An interface sound through the game.
  void ui(const std::string& name) override;
  // One menu frame: the input events, the frame's tick, and the menu audio's
  // advance while no level runs.
  std::vector<InputEvent> pump() override;
  InputSource& input() override { return *src; }
  Settings& settings() override { return *settings_; }
  AudioEngine* engine() override { return engine_.get(); }
  // The reporter's backend's, when it speaks with the system voice.
  VoiceControl* voice() override;
  void rebuild_hints() override;

  // The level list's title of a level, else its name.
  std::string title_of(const std::string& level) const;
  bool level_running() const;

  Reporter& rep;
  std::filesystem::path base;
  std::unique_ptr<AudioEngine> engine_;
  KeyMap keymap;
  PadMap padmap;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<GameProgress> progress;
  std::unique_ptr<InputSource> src;
  FrameClock clock;
  ChordResolver chords;
  std::unique_ptr<SoundBank> menu_bank;
  HintTable hints;
  std::unique_ptr<Game> game;
  std::map<std::string, std::string> titles;
  // The level list in menu order.
  std::vector<LevelEntry> entries;
  // The lines said during play (menus keep theirs out), logged beside the save.
  std::unique_ptr<SpokenHistory> history;

  // Checks and downloads on its worker; its address is VH2_UPDATE_API when set.
  std::unique_ptr<update::UpdateService> updates;
  // The release the quiet check found, waiting for the offer.
  std::optional<update::Release> found_release;

  // Set by the update flow.
  bool update_started = false;
  bool update_offered = false;
  bool restarting = false;
  // Set while the pause menu runs over a level.
  bool level_paused = false;
  // The last frame's time in seconds, as measured by the frame clock.
  double last_dt = 0.0;
};

}  // namespace vh2
