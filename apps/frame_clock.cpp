/*
 * Paces frames by sleeping until each is due, turns held input into degrees, and steps and words
 * the master volume.
 */
#include "apps/frame_clock.h"

#include <cmath>
#include <string>
#include <thread>

#include "audio/audio_engine.h"
#include "shell/settings_menu.h"

namespace vh2 {

FrameClock::FrameClock() : last_(Clock::now()) {}

int FrameClock::tick() {
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / FRAME_HZ));
  const auto due = last_ + period;
  auto now = Clock::now();
  if (now < due) {
    std::this_thread::sleep_until(due);
    now = Clock::now();
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
  // Counting from now, not due, means a 35 ms frame is followed by no burst of short ones.
  last_ = now;
  return static_cast<int>(ms);
}

double turn_degrees(bool left_held, bool right_held, double stick, double rate, double dt) {
  double turn = 0.0;
  if (left_held) turn += rate * dt;
  if (right_held) turn -= rate * dt;
  // Left held, stick 0.5, rate 90, dt 0.01: 0.9 - 0.45 = 0.45 degrees.
  turn -= stick * rate * dt;
  return turn;
}

std::string volume_sentence(double db) { return "Volume " + signed_db(db) + " decibels."; }

std::string change_volume(AudioEngine& engine, bool up) {
  engine.adjust_master_volume(up ? VOLUME_STEP_DB : -VOLUME_STEP_DB);
  // Read back, so the sentence gives the level the engine reports.
  return volume_sentence(engine.master_volume_db());
}

}  // namespace vh2
