#pragma once
// What the player hears between levels and over their edges: UI clicks, the
// menu atmosphere with its fades, a level's end music, the shake whoosh and the
// narration after a loss. It runs on its own clock, which the game advances
// every 10 ms step while a level runs and the frame loop advances while none
// does, so the menu audio never stops. Its timers and monitors run on that
// clock only.
//
// Every sound comes from the menu bank; a missing sound is skipped silently.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/monitor_pump.h"

namespace vh2 {

class Sound;
class SoundBank;

class MenuAudio {
 public:
  static constexpr const char* MENU_ATMOS = "menu_death_atmos";
  static constexpr double ATMOS_GAIN = 0.5;
  static constexpr double ATMOS_FADE_IN = 3.0;
  static constexpr double ATMOS_FADE_OUT = 2.0;
  // Fade steps are expressed per this much time.
  static constexpr double ATMOS_STEP = 0.05;
  static constexpr double END_MUSIC_GAIN = 0.4;
  static constexpr const char* END_MUSIC_FALLBACK = "vh2_2";
  static constexpr double UI_SOUND_GAP = 0.1;
  static constexpr double DEATH_ATMOS_DELAY = 0.7;
  static constexpr const char* WHOOSH = "whoosh";

  // Seconds of a monotonic clock, for the spacing of UI sounds.
  using Clock = std::function<double()>;
  struct Fade {
    bool in = true;
    double step = 0.0;  // gain change per ATMOS_STEP
    double left = 0.0;  // seconds
  };

  // Without a bank every request is silently skipped. Without a clock a
  // steady wall clock is used.
  explicit MenuAudio(SoundBank* bank, Clock ui_clock = {});
  ~MenuAudio();
  MenuAudio(const MenuAudio&) = delete;
  MenuAudio& operator=(const MenuAudio&) = delete;

  // Advances the menu clock: monitors, then the due timers (in order of their
  // times, each removed before it runs), then the fade.
  void update(double dt);
  // Runs fn once the menu clock has advanced by delay.
  void call_after(double delay, std::function<void()> fn);

  // Ignored within UI_SOUND_GAP of the last UI sound (either way in time), or
  // when the sound is missing or already playing. True when it started.
  bool play_ui_sound(const std::string& name);
  // The atmosphere loop alone in the atmosphere list, fading in from silence.
  void play_menu_atmos();
  // Fades everything in the atmosphere list down from its loudest gain and
  // stops it at the end; nothing when the list is empty.
  void fade_out_menu_atmos(double duration = ATMOS_FADE_OUT);
  // "{level}_end_music_loop", else the fallback level's, looping at END_MUSIC_GAIN.
  void play_end_music(const std::string& level_name);
  // From the start every time.
  void play_whoosh();
  // Plays a narration flat and once, joined to the atmosphere list; when it
  // ends by itself the atmosphere follows DEATH_ATMOS_DELAY later. False when
  // the bank has no such sound.
  bool play_narration(const std::string& name);

  SoundBank* bank() const { return bank_; }
  double now() const { return now_; }
  const std::vector<std::shared_ptr<Sound>>& atmos() const { return atmos_; }
  const std::optional<Fade>& fade() const { return fade_; }
  MonitorPump& monitors() { return monitors_; }
  std::size_t pending_timers() const { return timers_.size(); }

 private:
  struct Timer {
    double due;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  std::shared_ptr<Sound> find(const std::string& name) const;
  void advance_fade(double dt);

  SoundBank* bank_;
  Clock ui_clock_;
  double now_ = 0.0;
  MonitorPump monitors_;
  std::vector<Timer> timers_;
  std::uint64_t next_seq_ = 0;
  std::vector<std::shared_ptr<Sound>> atmos_;
  std::optional<Fade> fade_;
  std::optional<double> last_ui_time_;
};

}  // namespace vh2
