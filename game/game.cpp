#include "game/game.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "assets/data_pack.h"
#include "assets/level_loader.h"
#include "assets/sound_table.h"
#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "game/fail_narration.h"
#include "save/achievements.h"
#include "util/paths.h"
#include "world/level_additions.h"

namespace vh2 {

namespace {

// A parameter read as text: absent or null is empty.
std::string text_param(const Params& params, std::string_view key) {
  const Param* value = params.find(key);
  if (!value || std::holds_alternative<std::monostate>(*value)) return {};
  return value_text(*value);
}

// The menu's rate limit on interface sounds counts wall-clock seconds, unless
// the mix is rendered on demand: then the seconds heard are the mix's own,
// however fast they were made.
MenuAudio::Clock ui_clock_for(AudioEngine* engine, MenuAudio::Clock clock) {
  if (clock || !engine) return clock;
  return [engine]() -> double {
    if (engine->renders_on_demand()) return engine->rendered_seconds();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
}

}  // namespace

Game::Game(std::filesystem::path bundle, GameProgress& progress, Settings& settings, BankFactory bank_factory,
           SoundBank* menu_bank, Say say, Rumble rumble, AudioEngine* engine, TutorialLines tutorial_lines,
           std::optional<Rng> rng, MenuAudio::Clock ui_clock)
    : bundle_(std::move(bundle)),
      resource_root_(paths::resource_root()),
      progress_(progress),
      settings_(settings),
      bank_factory_(std::move(bank_factory)),
      menu_bank_(menu_bank),
      say_(std::move(say)),
      rumble_(std::move(rumble)),
      engine_(engine),
      tutorial_lines_(std::move(tutorial_lines)),
      rng_(rng ? *rng : make_rng()),
      interpreter_(bus_),
      phone_(bus_),
      tracker_(bus_),
      client_(bus_, this),
      menu_audio_(menu_bank, ui_clock_for(engine, std::move(ui_clock))),
      sound_table_(sound_table(bundle_)) {
  for (LevelEntry& entry : load_hub_list(bundle_)) {
    std::string key = entry.file_name;
    hub_.emplace(std::move(key), std::move(entry));
  }
  subscribe();
}

Game::~Game() {
  // The level's objects hold on to the bus and the bank: they go first.
  if (level_) level_->dispose();
  level_.reset();
  if (bank_) bank_->stop_all();
}

void Game::subscribe() {
  client_.subscribe(VGE_MESSAGE_LoadLevelWithName, [this](std::string_view, const Params& p) { on_load_level(p); });
  // Decoding happens on first play; nothing needs preparing.
  client_.subscribe(VGE_MESSAGE_PreloadEndMusic, [](std::string_view, const Params&) {});
  client_.subscribe(VGE_MESSAGE_PlayEndMusic, [this](std::string_view, const Params&) { play_end_music(); });
  client_.subscribe(VGE_MESSAGE_PresentAdiosVC, [this](std::string_view, const Params&) {
    if (!outcome_) outcome_ = Outcome{"end", level_name_, std::nullopt};
  });
  client_.subscribe(VGE_MESSAGE_FadeOutMenuAtmos,
                    [this](std::string_view, const Params&) { fade_out_menu_atmos(MenuAudio::ATMOS_FADE_OUT); });
  client_.subscribe(VGE_MESSAGE_ShowSkipButton, [this](std::string_view, const Params&) {
    skip_button_ = true;
    // On game time, so an unload drops it; the button going meanwhile does not.
    if (settings_.skip_ping()) client_.call_after(SKIP_PING_DELAY, [this] { play_ui_sound(SKIP_PING); });
  });
  client_.subscribe(VGE_MESSAGE_RemoveSkipButton, [this](std::string_view, const Params&) { skip_button_ = false; });
  client_.subscribe(VGE_MESSAGE_SetPauseText, [this](std::string_view, const Params& p) {
    pause_text_.clear();
    const auto entry = hub_.find(level_name_);
    if (entry == hub_.end()) return;
    const auto text = entry->second.texts.find(text_param(p, "name"));
    if (text != entry->second.texts.end()) pause_text_ = text->second;
  });
}

// --- levels -------------------------------------------------------------------

bool Game::has_level(const std::string& name) const { return datapack::isfile(level_path(bundle_, name)); }

std::string Game::title(const std::string& name) const {
  const auto it = hub_.find(name);
  return it == hub_.end() ? name : it->second.title;
}

Level& Game::load(const std::string& name) {
  unload();
  outcome_.reset();
  skip_button_ = false;
  pause_text_.clear();
  level_name_ = name;

  // The data's table again, in case it changed (an author's loose data).
  sound_table_ = sound_table(bundle_);
  std::unique_ptr<SoundBank> bank = bank_factory_ ? bank_factory_(name) : nullptr;
  if (!bank) throw std::runtime_error("no sound bank was made for the level " + name);
  level_additions::add_to(*bank, bundle_, resource_root_);
  level_additions::ensure_sounds(*bank, name);

  LevelData data = load_level(level_path(bundle_, name), name);

  auto level = std::make_unique<Level>(
      bus_, std::move(data), *bank, settings_.blind_intro(), &progress_, rng_,
      [this](std::optional<double> r, std::optional<double> d, std::optional<double> v) { set_reverb(r, d, v); });
  level->tracker = &tracker_;
  level->tracker_clock = &tracker_.time_elapsed;

  if (!settings_.skip_explanation()) {
    level->suppressed_lines.insert(SKIP_TUTO);
    level->suppressed_lines.insert(BLIND_SKIP_TUTO);
  } else if (!settings_.blind_intro()) {
    level->always_blind.insert(SKIP_TUTO);
  }

  level->on_line_ended = [this](const std::string& sound_name) { on_line_ended(sound_name); };
  level->play_whoosh = [this] { play_whoosh(); };
  bank_ = std::move(bank);
  level_ = std::move(level);

  interpreter_.lock_controls();
  {
    auto scope = bus_.scope(level_->scope_key());
    level_->load();
  }
  if (LevelPlayer* player = level_->player()) player->vibrate_fn = rumble_;
  progress_.player_did_play_level(name);
  bus_.update(now_);
  return *level_;
}

void Game::unload() {
  if (replay_) replay_->stop();
  replay_.reset();
  last_line_.clear();
  if (level_) {
    level_->dispose();
    level_.reset();
  }
  if (bank_) {
    bank_->stop_all();
    bank_.reset();
  }
  paused_sounds_.clear();
  level_starts_.clear();
  bus_.clear();
}

// --- time ---------------------------------------------------------------------

void Game::update(double dt) {
  clock_accumulator_ += std::max(0.0, dt);
  const auto steps = static_cast<long>(std::floor((clock_accumulator_ + TOLERANCE) / STEP));
  clock_accumulator_ -= static_cast<double>(steps) * STEP;
  for (long i = 0; i < steps; ++i) {
    now_ += STEP;
    bus_.set_now(now_);
    // On an output that mixes on demand, the step's sound is mixed before
    // anything looks at it: what ends in these 10 ms has ended when the
    // monitors and the level look. A real-time output mixes on its own.
    if (engine_) {
      // The duck under a line moves before the step is mixed, so the mix hears it.
      engine_->update(STEP);
      engine_->advance(STEP);
    }
    if (level_ && !level_->paused_game) {
      level_->monitors().advance(STEP);
      tick_accumulator_ += STEP;
      while (tick_accumulator_ >= Level::TICK - TOLERANCE) {
        tick_accumulator_ -= Level::TICK;
        level_->tick();
      }
    }
    menu_audio_.update(STEP);
    bus_.update(now_);
  }
  // The level's own lines go first: a replay gives way the moment one starts.
  if (replay_ && replay_->playing() && level_line_playing()) replay_->stop();
  sync_listener();
  show_captions();
}

void Game::menu_update(double dt) {
  // Menus and waits move the on-demand mix too, so their sounds end.
  if (engine_) {
    engine_->update(dt);
    engine_->advance(dt);
  }
  menu_audio_.update(dt);
  show_captions();
}

void Game::show_captions() {
  // Every sound's start is counted, captions on or off, so that switching
  // them on shows the next line and not the ones heard before.
  const bool on = caption_ && settings_.captions();
  const auto look = [&](const std::shared_ptr<Sound>& sound, std::unordered_map<const Sound*, std::uint64_t>& seen) {
    std::uint64_t& before = seen[sound.get()];
    const std::uint64_t now = sound->starts();
    if (now == before) return;
    before = now;
    if (!on || !sound_table_) return;
    const std::string text = sound_table_->caption(sound->name());
    if (!text.empty()) caption_(text);
  };
  if (bank_) {
    for (const auto& sound : bank_->live_sounds()) look(sound, level_starts_);
  }
  if (replay_) look(replay_, level_starts_);
  if (menu_bank_) {
    for (const auto& sound : menu_bank_->live_sounds()) look(sound, menu_starts_);
  }
}

void Game::sync_listener() {
  if (!engine_ || !level_) return;
  const LevelPlayer* player = level_->player();
  if (!player) return;
  engine_->set_listener(player->position().x, player->position().y, player->bearing_degrees());
  if (bank_) engine_->update_positions(bank_->live_sounds());
}

// --- outcomes -----------------------------------------------------------------------

void Game::on_load_level(const Params& params) {
  const std::string target = text_param(params, "name");
  if (target.empty()) return;
  const std::string current = level_name_;
  if (target != current) {
    progress_.player_did_complete_level(current);
    progress_.player_did_unlock_level(target);
    check_achievements_for_level(progress_, tracker_, current);
    outcome_ = Outcome{"win", current, target};
  } else {
    const std::string cause = text_param(params, "deathCause");
    outcome_ = Outcome{"lose", current, cause};
    present_loss(cause);
  }
  update_stats_and_achievements(progress_, tracker_);
}

void Game::present_loss(const std::string& cause) {
  progress_.failed_level(level_name_);
  const auto narration = choose_fail_narration(menu_bank_, progress_, level_name_, cause, rng_);
  // With nothing to say, the atmosphere that would follow it stays off too.
  if (narration) menu_audio_.play_narration(*narration);
}

// --- hooks ----------------------------------------------------------------------------

void Game::set_reverb(std::optional<double> room_size, std::optional<double> dampening, std::optional<double> volume) {
  if (!engine_) return;
  const ReverbSettings current = engine_->reverb_settings();
  engine_->set_reverb(room_size.value_or(current.room_size), dampening.value_or(current.dampening),
                      volume.value_or(current.volume));
}

void Game::on_line_ended(const std::string& sound_name) {
  last_line_ = sound_name;
  if (!settings_.pc_instructions()) return;
  const auto it = tutorial_lines_.find(sound_name);
  if (it == tutorial_lines_.end()) return;
  const std::string text = std::holds_alternative<std::string>(it->second)
                               ? std::get<std::string>(it->second)
                               : std::get<std::function<std::string()>>(it->second)();
  if (say_) say_(text);
}

void Game::play_whoosh() {
  if (settings_.shake_whoosh()) menu_audio_.play_whoosh();
}

// --- pause and skip ----------------------------------------------------------------------

namespace {

// The recorded lines are named with SPEECH in the content ("1_SPEECH_intro_UOS");
// a line this level has already finished counts whatever its name.
bool is_line_name(const std::string& name, const std::string& last_line) {
  return name.find("SPEECH") != std::string::npos || (!last_line.empty() && name == last_line);
}

}  // namespace

bool Game::level_line_playing() const {
  if (!bank_) return false;
  for (const auto& sound : bank_->live_sounds()) {
    if (sound != replay_ && sound->playing() && is_line_name(sound->name(), last_line_)) return true;
  }
  return false;
}

bool Game::replay_last_line() {
  if (!engine_ || !level_ || last_line_.empty() || level_line_playing()) return false;
  // A fail narration comes from the menu bank; the level's own lines from its bank.
  const SoundSpec* spec = bank_ ? bank_->spec(last_line_) : nullptr;
  if (!spec && menu_bank_) spec = menu_bank_->spec(last_line_);
  if (!spec) return false;
  if (replay_) replay_->stop();
  // The new copy is counted from its own first start, whatever lay at its address before.
  level_starts_.erase(replay_.get());
  replay_ = engine_->load(*spec);
  if (!replay_) return false;
  replay_->set_spatialized(false);
  replay_->set_looping(false);
  replay_->play();
  return true;
}

void Game::pause() {
  if (replay_) replay_->stop();
  if (!level_ || level_->paused_game) return;
  level_->paused_game = true;
  paused_sounds_.clear();
  if (!bank_) return;
  for (const auto& sound : bank_->live_sounds()) {
    if (sound->playing()) {
      sound->pause();
      paused_sounds_.push_back(sound);
    }
  }
}

void Game::resume() {
  if (!level_ || !level_->paused_game) return;
  level_->paused_game = false;
  for (const auto& sound : paused_sounds_) sound->resume();
  paused_sounds_.clear();
}

bool Game::skip() {
  if (!skip_button_) return false;
  bus_.post(VGE_INPUT_DoubleTap);
  skip_button_ = false;
  play_ui_sound(SKIP_CLICK);
  bus_.update(now_);
  return true;
}

}  // namespace vh2
