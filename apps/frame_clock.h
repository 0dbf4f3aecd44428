#pragma once
// The one clock every loop of the program runs on (menus, waits, the splash,
// play): a frame never starts less than 1/FRAME_HZ s after the previous one
// began, whichever loop ran it, so a frame time always measures from the last
// frame of the program.
#include <chrono>
#include <functional>
#include <string>

namespace vh2 {

class AudioEngine;

class FrameClock {
 public:
  static constexpr int FRAME_HZ = 100;
  using Clock = std::chrono::steady_clock;

  FrameClock();

  // Waits until at least 1/FRAME_HZ s has passed since the previous call
  // began; the time since then in whole milliseconds.
  int tick();

 private:
  Clock::time_point last_;
};

// Input presses and the game's advance: turning on the measured frame time, and
// the game advancing by at most MAX_ADVANCE a frame (time lost beyond it in one
// frame is not made up).
inline constexpr double MAX_ADVANCE = 0.1;
inline double clamped_advance(double dt) { return dt < MAX_ADVANCE ? dt : MAX_ADVANCE; }

// Degrees to turn this frame, positive to the left: the held turn keys (both
// held cancel) plus the stick's deflection (-1 to 1, positive to the right), at
// the player's turning rate in degrees per second.
double turn_degrees(bool left_held, bool right_held, double stick, double rate, double dt);

// "Volume +4 decibels.": the level always with its sign and no decimals.
std::string volume_sentence(double db);

// A volume key during play: the master volume up or down by VOLUME_STEP_DB;
// the sentence that says the new level.
inline constexpr double VOLUME_STEP_DB = 2.0;
std::string change_volume(AudioEngine& engine, bool up);

}  // namespace vh2
