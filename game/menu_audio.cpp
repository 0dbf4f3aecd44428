/*
 * Plays the menu bank's sounds flat and moves their fades, timers and monitors along on a clock
 * that advances only through update. The sounds in atmos_ share the single fade_, so starting a
 * new fade replaces the one under way. A narration's monitor sets a timer when the line reaches
 * its end, and that timer starts the atmosphere. UI sounds are spaced by the separate ui_clock_
 * instead.
 */
#include "game/menu_audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/sound.h"
#include "audio/sound_bank.h"

namespace vh2 {

namespace {

// A fade whose time left is a rounding error above zero has ended.
constexpr double TOLERANCE = 1e-9;

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void play_flat(Sound& sound, double gain, bool looping) {
  sound.set_spatialized(false);
  sound.set_looping(looping);
  sound.set_gain(gain);
  sound.play();
}

}  // namespace

MenuAudio::MenuAudio(SoundBank* bank, Clock ui_clock)
    : bank_(bank), ui_clock_(ui_clock ? std::move(ui_clock) : Clock(steady_seconds)) {}

MenuAudio::~MenuAudio() = default;

std::shared_ptr<Sound> MenuAudio::find(const std::string& name) const {
  return bank_ ? bank_->sound(name) : nullptr;
}

void MenuAudio::call_after(double delay, std::function<void()> fn) {
  timers_.push_back(Timer{now_ + std::max(0.0, delay), next_seq_++, std::move(fn)});
}

void MenuAudio::update(double dt) {
  now_ += dt;
  monitors_.advance(dt);
  // Due timers leave timers_ before the first one runs, since a callback may use call_after and
  // grow that vector. A timer added by such a callback waits for the next update, even with no
  // delay.
  std::vector<Timer> due;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->due <= now_ + TOLERANCE) {
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const Timer& a, const Timer& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); });
  for (Timer& t : due) t.fn();
  advance_fade(dt);
}

void MenuAudio::advance_fade(double dt) {
  if (!fade_) return;
  Fade& f = *fade_;
  f.left -= dt;
  // The step is per 0.05 s, so it is scaled to dt: the fade-in's 0.05 / 3 * 0.5 = 0.00833 gives
  // 0.00167 per 10 ms, which adds up to 0.5 after 3 s.
  const double change = f.step * dt / ATMOS_STEP;
  for (const auto& sound : atmos_) {
    if (f.in)
      sound->set_gain(std::min(ATMOS_GAIN, sound->gain() + change));
    else
      sound->set_gain(std::max(0.0, sound->gain() - change));
  }
  if (f.left > TOLERANCE) return;
  // Must be read before the reset, which destroys the fade that f refers to.
  const bool out = !f.in;
  fade_.reset();
  if (out) {
    for (const auto& sound : atmos_) sound->stop();
    atmos_.clear();
  }
}

bool MenuAudio::play_ui_sound(const std::string& name) {
  const double now = ui_clock_();
  if (last_ui_time_ && std::abs(now - *last_ui_time_) < UI_SOUND_GAP) return false;
  auto sound = find(name);
  if (!sound || sound->playing()) return false;
  // Set only when a sound starts, so refused requests do not lengthen the gap.
  last_ui_time_ = now;
  play_flat(*sound, 1.0, false);
  return true;
}

void MenuAudio::play_menu_atmos() {
  auto sound = find(MENU_ATMOS);
  if (!sound) return;
  for (const auto& other : atmos_)
    if (other != sound) other->stop();
  atmos_.assign(1, sound);
  sound->set_spatialized(false);
  sound->set_looping(true);
  sound->set_gain(0.0);
  if (!sound->playing()) sound->play();
  fade_ = Fade{true, ATMOS_STEP / ATMOS_FADE_IN * ATMOS_GAIN, ATMOS_FADE_IN};
}

void MenuAudio::fade_out_menu_atmos(double duration) {
  if (atmos_.empty()) return;
  double loudest = 0.0;
  for (const auto& sound : atmos_) loudest = std::max(loudest, sound->gain());
  if (!(duration > 0.0)) {
    // Nothing to spread the fade over: the end of a fade at once.
    fade_.reset();
    for (const auto& sound : atmos_) sound->stop();
    atmos_.clear();
    return;
  }
  // The loudest sound sets one step for the whole list: from 0.5 over 2 s it is 0.0125 per 0.05 s.
  // Quieter sounds reach zero sooner and stay there until the fade ends.
  fade_ = Fade{false, loudest * ATMOS_STEP / duration, duration};
}

void MenuAudio::play_end_music(const std::string& level_name) {
  auto sound = find(level_name + "_end_music_loop");
  if (!sound) sound = find(std::string(END_MUSIC_FALLBACK) + "_end_music_loop");
  if (!sound) return;
  // A fade still running would go on to change the end music's gain.
  fade_.reset();
  // Whatever was in the list keeps playing: the level's own fade-out at its
  // start, or the next atmosphere, takes care of it.
  atmos_.assign(1, sound);
  play_flat(*sound, END_MUSIC_GAIN, true);
}

void MenuAudio::play_whoosh() {
  auto sound = find(WHOOSH);
  if (!sound) return;
  sound->stop();
  play_flat(*sound, 1.0, false);
}

bool MenuAudio::play_narration(const std::string& name) {
  auto sound = find(name);
  if (!sound) return false;
  // Being in the list lets a fade-out take the narration down too, and play_menu_atmos stop it.
  atmos_.push_back(sound);
  play_flat(*sound, 1.0, false);
  monitors_.add(sound, [this](double position, double duration) {
    if (position < duration) return false;
    call_after(DEATH_ATMOS_DELAY, [this] { play_menu_atmos(); });
    return true;
  });
  return true;
}

}  // namespace vh2
