#pragma once
// One run of the game around the current level.
//
// The game owns what outlives a level (the message bus, the move interpreter,
// the phone, the level tracker, the game clock and the menu audio) and the
// current level with its sound bank. It loads and unloads levels, advances game
// time in whole 10 ms steps, tells from the level's own messages whether the
// level was won, lost or the story ended, plays what follows a loss, and keeps
// the skip button and the pause text for the shell.
//
// A level's messages only set the outcome; the shell looks at it after the
// frame and decides what to load next. When several outcomes arrive before it
// looks, the last one stands.
//
// The game sits above the world, input, audio and save layers although its
// file lives with the engine core: see docs/ARCHITECTURE.md.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "assets/level_list.h"
#include "core/bus_client.h"
#include "core/message_bus.h"
#include "core/random.h"
#include "game/menu_audio.h"
#include "input/move_interpretor.h"
#include "input/phone.h"
#include "save/game_progress.h"
#include "save/game_tracker.h"
#include "util/settings.h"
#include "world/level.h"

namespace vh2 {

class AudioEngine;
class Sound;
class SoundBank;
struct SoundTable;

// A spoken keyboard instruction: fixed text, or a function that names the
// current keys when it is asked.
using TutorialText = std::variant<std::string, std::function<std::string()>>;
// Line sound name to the instruction spoken after it.
using TutorialLines = std::map<std::string, TutorialText, std::less<>>;

// What ended the level: "win" (other: the next level), "lose" (other: the
// death cause, possibly empty) or "end" (other: absent).
struct Outcome {
  std::string kind;
  std::string level;
  std::optional<std::string> other;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

class Game {
 public:
  static constexpr double STEP = 0.01;
  static constexpr double TOLERANCE = 1e-9;
  static constexpr const char* MENU_PLAYLIST = "vh2_menu";
  static constexpr double SKIP_PING_DELAY = 1.0;
  static constexpr const char* SKIP_PING = "skipButtonAppeared";
  static constexpr const char* SKIP_CLICK = "click_button";
  static constexpr const char* SKIP_TUTO = "vh2_skip_tuto";
  static constexpr const char* BLIND_SKIP_TUTO = "blind_vh2_skip_tuto";

  // A new bank loaded with the named level's playlist.
  using BankFactory = std::function<std::unique_ptr<SoundBank>(const std::string& level_name)>;
  using Say = std::function<void(const std::string& text)>;
  using Rumble = std::function<void()>;
  // Shows a recorded line's words (a caption) without speaking them.
  using Caption = std::function<void(const std::string& text)>;

  // Creates the bus, then the move interpreter, the phone and the tracker on
  // it, reads the level list and subscribes the game's messages for the whole
  // run. `menu_bank` and `engine` may be absent (nothing is then played or
  // placed); the progress store, settings and menu bank must outlive the game.
  Game(std::filesystem::path bundle, GameProgress& progress, Settings& settings, BankFactory bank_factory,
       SoundBank* menu_bank, Say say = {}, Rumble rumble = {}, AudioEngine* engine = nullptr,
       TutorialLines tutorial_lines = {}, std::optional<Rng> rng = std::nullopt, MenuAudio::Clock ui_clock = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Whether levels/vesperhollow2/{name}.json exists under the data root.
  bool has_level(const std::string& name) const;
  // The level list's title, or the name for a level without an entry.
  std::string title(const std::string& name) const;

  // Unloads the current level, then builds and starts the named one. A level
  // file that is missing or broken fails here, with the old level gone.
  Level& load(const std::string& name);
  // Disposes of the level, stops and forgets its bank, clears the bus. The
  // outcome and the level's name stay.
  void unload();

  // Advances game time by dt in whole 10 ms steps, the remainder carried. On
  // the engine's on-demand output each step first mixes its 10 ms, so game
  // time and the mix advance together, as fast as the processor allows.
  void update(double dt);
  // Advances the menu audio alone (menus and waits), and the on-demand mix by dt.
  void menu_update(double dt);

  bool finished() const { return outcome_.has_value(); }
  void pause();
  void resume();
  // Cuts the skippable line short while the skip button shows; false otherwise.
  bool skip();

  bool play_ui_sound(const std::string& name) { return menu_audio_.play_ui_sound(name); }
  void play_menu_atmos() { menu_audio_.play_menu_atmos(); }
  void fade_out_menu_atmos(double duration) { menu_audio_.fade_out_menu_atmos(duration); }
  void play_end_music() { menu_audio_.play_end_music(level_name_); }
  // Only while the shake sound is switched on.
  void play_whoosh();
  // Plays the last recorded line the player heard to its end again, as a
  // plain sound at the listener's head: a copy of its own, so that nothing in
  // the level sees it and no trigger fires. While it plays, a line of the
  // level cuts it off. False when no line has been heard in this level or one
  // of the level's lines is playing now.
  bool replay_last_line();
  // The sound name of that line; empty before the level's first.
  const std::string& last_line() const { return last_line_; }
  // The replay's sound while it exists; for tests.
  const std::shared_ptr<Sound>& replay() const { return replay_; }
  // Where a recorded line's words go when it starts, while the captions
  // setting is on: a level's lines (a replay included) and the lines over the
  // menus, each time it starts. Lines the data has no words for show nothing.
  void set_caption_sink(Caption caption) { caption_ = std::move(caption); }
  // The hint table, rebuilt by the shell after every rebinding.
  void set_tutorial_lines(TutorialLines lines) { tutorial_lines_ = std::move(lines); }

  // --- read by the shell ------------------------------------------------------
  const std::optional<Outcome>& outcome() const { return outcome_; }
  Level* level() const { return level_.get(); }
  const std::string& level_name() const { return level_name_; }
  const std::map<std::string, LevelEntry>& hub() const { return hub_; }
  const std::string& pause_text() const { return pause_text_; }
  SoundBank* menu_bank() const { return menu_bank_; }
  MoveInterpretor& interpreter() { return interpreter_; }
  Phone& phone() { return phone_; }
  MessageBus& bus() { return bus_; }
  double now() const { return now_; }
  SoundBank* bank() const { return bank_.get(); }
  GameTracker& tracker() { return tracker_; }
  MenuAudio& menu_audio() { return menu_audio_; }
  bool skip_button() const { return skip_button_; }
  Rng& rng() { return rng_; }
  const std::filesystem::path& bundle() const { return bundle_; }

 private:
  void subscribe();
  void on_load_level(const Params& params);
  void present_loss(const std::string& cause);
  void on_line_ended(const std::string& sound_name);
  void set_reverb(std::optional<double> room_size, std::optional<double> dampening, std::optional<double> volume);
  void sync_listener();
  // One of the level's recorded lines is playing.
  bool level_line_playing() const;
  // Captions the lines started since the last look (every frame).
  void show_captions();

  std::filesystem::path bundle_;
  // Where the program's own files are: found once, since finding it resolves
  // the executable's path, and the executable does not move during a run.
  std::filesystem::path resource_root_;
  GameProgress& progress_;
  Settings& settings_;
  BankFactory bank_factory_;
  SoundBank* menu_bank_;
  Say say_;
  Rumble rumble_;
  AudioEngine* engine_;
  TutorialLines tutorial_lines_;
  Rng rng_;

  // The bus first: everything below subscribes on it and must go before it.
  MessageBus bus_;
  MoveInterpretor interpreter_;
  Phone phone_;
  GameTracker tracker_;
  BusClient client_;
  MenuAudio menu_audio_;
  std::map<std::string, LevelEntry> hub_;

  // The bank before the level: the level's sounds come from it.
  std::unique_ptr<SoundBank> bank_;
  std::unique_ptr<Level> level_;
  std::string level_name_;
  std::optional<Outcome> outcome_;
  bool skip_button_ = false;
  std::string pause_text_;
  std::vector<std::shared_ptr<Sound>> paused_sounds_;
  std::string last_line_;
  std::shared_ptr<Sound> replay_;
  Caption caption_;
  std::shared_ptr<const SoundTable> sound_table_;
  // How many times each sound had started at the last look: a level's sounds
  // (forgotten with the level) and the menu's.
  std::unordered_map<const Sound*, std::uint64_t> level_starts_;
  std::unordered_map<const Sound*, std::uint64_t> menu_starts_;

  double now_ = 0.0;
  double clock_accumulator_ = 0.0;
  // Not reset by a load: a later level first ticks one to five steps after
  // its load, depending on what the previous level left.
  double tick_accumulator_ = 0.0;
};

}  // namespace vh2
