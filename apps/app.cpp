#include "apps/app.h"

#include <cstdlib>

#include "accessibility/voice_control.h"
#include "assets/data_pack.h"
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "input/rebinding.h"
#include "audio/sound_bank.h"
#include "shell/settings_menu.h"
#include "util/paths.h"

namespace vh2 {

namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The game takes its hints as its own table type.
TutorialLines tutorial_lines(const HintTable& hints) {
  TutorialLines lines;
  for (const auto& [sound, build] : hints) lines.emplace(sound, build);
  return lines;
}

}  // namespace

App::App(Reporter& reporter, AppOptions options) : rep(reporter) {
  // The data root first: in the installed layout this mounts the data pack.
  base = options.bundle ? *options.bundle : game_bundle();

  engine_ = std::make_unique<AudioEngine>(options.engine);
  try {
    engine_->open(options.require_hrtf);
  } catch (const NoAudioOutput&) {
    throw MissingDevice(
        "No audio output was found: the game is played by ear, so it needs a sound card or headphones to start.");
  }
  if (env_set("VH2_SILENT")) engine_->set_listener_gain(0.0);

  keymap.load(options.config_dir ? std::optional(*options.config_dir / KeyMap::FILE_NAME) : std::nullopt);
  padmap.load(options.config_dir ? std::optional(*options.config_dir / PadMap::FILE_NAME) : std::nullopt);
  // Saved bindings that leave the menus without a way to move, choose or go
  // back would strand the player at the main menu: the defaults serve this
  // run, and the file is left for the player (or play --reset-keys) to mend.
  if (!menu_navigation_works(keymap)) {
    keymap.reset();
    say("The saved keys left the menus without a way to move, choose or go back, so the default keys are used for "
        "now.");
  }
  if (!menu_navigation_works(padmap)) {
    padmap.reset();
    say("The saved controller buttons left the menus without a way to move, choose or go back, so the default "
        "buttons are used for now.");
  }
  settings_ = options.config_dir ? std::make_unique<Settings>(*options.config_dir / "settings.json")
                                 : std::make_unique<Settings>();
  apply_group_volumes(*settings_, *engine_);
  // The system voice takes the player's rate, pitch, volume and voice before
  // its next line (and again on every connection).
  if (VoiceControl* control = voice()) control->set_voice(voice_choice(*settings_));
  {
    std::optional<std::filesystem::path> log;
    try {
      log = (options.config_dir ? *options.config_dir : paths::config_dir()) / SpokenHistory::LOG_NAME;
    } catch (const std::exception&) {
      // Without a folder for it the lines are kept for the run but not logged.
    }
    history = std::make_unique<SpokenHistory>(log);
  }
  progress = options.config_dir
                 ? std::make_unique<GameProgress>(*options.config_dir / std::string(GameProgress::FILE_NAME))
                 : std::make_unique<GameProgress>();

  try {
    src = std::make_unique<InputSource>(keymap, WINDOW_TITLE, padmap);
  } catch (const NoDisplay&) {
    throw MissingDevice(
        "No display was found: the game listens to the keyboard through a window, so start it from a desktop "
        "session.");
  }

  menu_bank = std::make_unique<SoundBank>(*engine_, base);
  menu_bank->load_playlist(Game::MENU_PLAYLIST);

  // The entity classes the levels are built from, before the first level
  // loads: without them a level would stand empty, no agent and no player.
  register_agent_classes(EntityFactory::shared());
  register_player(EntityFactory::shared());

  hints = pc_lines(keymap, &padmap, [this] { return src && src->pad().connected(); });
  auto bank_factory = [this](const std::string& level) {
    auto bank = std::make_unique<SoundBank>(*engine_, base);
    bank->load_playlist(level);
    return bank;
  };
  game = std::make_unique<Game>(
      base, *progress, *settings_, bank_factory, menu_bank.get(), [this](const std::string& text) { say(text); },
      [this] { src->pad().rumble(); }, engine_.get(), tutorial_lines(hints));
  game->set_caption_sink([this](const std::string& text) { caption(text); });

  for (const auto& [file_name, entry] : game->hub()) titles[file_name] = entry.title;
  entries = load_hub_list(base);

  std::optional<std::string> update_api;
  if (env_set("VH2_UPDATE_API")) update_api = std::getenv("VH2_UPDATE_API");
  updates = std::make_unique<update::UpdateService>(
      options.update ? *options.update : update::UpdateSetup::for_this_copy(), update_api);
}

App::~App() {
  // A job still running is left to end by itself.
  updates.reset();
  // The game's sounds go before the banks that made them and the engine.
  if (game) game->unload();
  game.reset();
  menu_bank.reset();
  if (src) src->close();
  src.reset();
  if (engine_) engine_->close();
}

void App::say(const std::string& text) {
  rep.say(text);
  if (history && game && level_running()) history->add(text, game->now());
}

void App::caption(const std::string& text) {
  // A silenced run shows nothing, as it says nothing.
  if (rep.silent()) return;
  rep.show(text);
  rep.backend().braille(text);
  if (history && game && level_running()) history->add(text, game->now());
}

void App::say_again(const std::string& text, bool interrupt) { rep.say(text, interrupt); }

void App::stop_speech() { rep.backend().cancel(); }
void App::notify(const std::string& text) {
  say(text);
  rep.queue_next();
}
void App::show(const std::string& text) { rep.show(text); }
void App::ui(const std::string& name) { game->play_ui_sound(name); }

VoiceControl* App::voice() { return voice_control(rep.backend()); }

bool App::level_running() const { return game->level() && !level_paused && !game->finished(); }

std::vector<InputEvent> App::pump() {
  auto events = src->poll();
  last_dt = clock.tick() / 1000.0;
  if (!level_running()) game->menu_update(last_dt);
  return events;
}

void App::rebuild_hints() {
  hints = pc_lines(keymap, &padmap, [this] { return src && src->pad().connected(); });
  game->set_tutorial_lines(tutorial_lines(hints));
}

std::string App::title_of(const std::string& level) const {
  auto it = titles.find(level);
  return it == titles.end() || it->second.empty() ? level : it->second;
}

}  // namespace vh2
