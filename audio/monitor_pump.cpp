/*
 * Watches sounds by polling their state and position rather than by events from OpenAL. The add
 * functions put monitors on one list, and advance() turns elapsed game time into fixed steps that
 * each call fire(). A pass in fire() works on a copy of the list, while removals go through
 * remove_if(), which edits the live list and flags the monitor, so callbacks may add or remove
 * monitors freely.
 */
#include "audio/monitor_pump.h"

#include <algorithm>

#include "audio/sound.h"

namespace vh2 {

// Compacts the kept monitors to the front in their old order, then cuts off the tail.
void MonitorPump::remove_if(const std::function<bool(const Monitor&)>& match) {
  auto keep = monitors_.begin();
  for (auto& m : monitors_) {
    if (match(*m)) {
      m->removed = true;  // a pass in progress skips it
    } else {
      *keep++ = m;
    }
  }
  monitors_.erase(keep, monitors_.end());
}

void MonitorPump::add(std::shared_ptr<Sound> sound, Progress fn, Owner owner) {
  // The raw pointer is taken before sound is moved into the monitor below.
  const Sound* s = sound.get();
  // Monitors from add_watch() have own set and survive this, as do end callbacks, whose progress
  // is empty.
  remove_if([s](const Monitor& m) { return m.sound.get() == s && m.progress && !m.own; });
  auto m = std::make_shared<Monitor>();
  m->sound = std::move(sound);
  m->progress = std::move(fn);
  m->owner = owner;
  monitors_.push_back(std::move(m));
}

void MonitorPump::add_watch(std::shared_ptr<Sound> sound, Progress fn, Owner owner) {
  auto m = std::make_shared<Monitor>();
  m->sound = std::move(sound);
  m->progress = std::move(fn);
  m->owner = owner;
  m->own = true;
  monitors_.push_back(std::move(m));
}

void MonitorPump::add_end_callback(std::shared_ptr<Sound> sound, EndCallback fn, Owner owner) {
  const Sound* s = sound.get();
  remove_if([s](const Monitor& m) { return m.sound.get() == s && !m.progress; });
  auto m = std::make_shared<Monitor>();
  m->sound = std::move(sound);
  m->end = std::move(fn);
  m->owner = owner;
  monitors_.push_back(std::move(m));
}

void MonitorPump::remove_sound(const Sound* sound) {
  remove_if([sound](const Monitor& m) { return m.sound.get() == sound; });
}

void MonitorPump::remove_owner(Owner owner) {
  remove_if([owner](const Monitor& m) { return m.owner == owner; });
}

void MonitorPump::clear() {
  remove_if([](const Monitor&) { return true; });
  accumulator_ = 0.0;
}

bool MonitorPump::has_progress(const Sound* sound) const {
  return std::any_of(monitors_.begin(), monitors_.end(),
                     [sound](const auto& m) { return m->sound.get() == sound && m->progress; });
}

bool MonitorPump::has_end_callback(const Sound* sound) const {
  return std::any_of(monitors_.begin(), monitors_.end(),
                     [sound](const auto& m) { return m->sound.get() == sound && !m->progress; });
}

int MonitorPump::advance(double dt) {
  // The remainder carries over: from zero, advance(0.025) fires twice and leaves about 0.005 for
  // the next call.
  accumulator_ += dt;
  int fires = 0;
  // The tolerance lets an accumulator that should be exactly one period, but
  // fell a rounding error short, still fire.
  while (accumulator_ >= PERIOD - 1e-9) {
    accumulator_ -= PERIOD;
    fire();
    ++fires;
  }
  return fires;
}

void MonitorPump::fire() {
  // The copied pointers also keep a monitor alive while its own callback removes it.
  const auto pass = monitors_;  // callbacks may add and remove monitors
  for (const auto& m : pass) {
    if (m->removed) continue;
    Sound& sound = *m->sound;
    if (!m->progress) {
      if (!sound.playing()) continue;
      const double position = sound.offset();
      // A position that moved backwards means a wrap, such as 1.95 s followed by 0.01 s. The small
      // margin ignores rounding noise.
      if (position + 0.000001 < m->last_position) m->end();
      m->last_position = position;
      continue;
    }
    if (sound.playing()) {
      const double position = sound.offset();
      m->last_position = position;
      if (m->progress(position, sound.duration())) {
        remove_if([&m](const Monitor& x) { return &x == m.get(); });
      }
    } else if (sound.ended()) {
      // Taken off the list before the final call, whose result no longer matters. Both arguments
      // are the duration, so a threshold near the end is met even if polling skipped it.
      remove_if([&m](const Monitor& x) { return &x == m.get(); });
      m->progress(sound.duration(), sound.duration());
    } else if (sound.paused()) {
      // kept, not called, until the sound resumes
    } else {
      // Stopped or never started: dropped without a call. A progress monitor added before play()
      // is therefore lost if a pass runs in between.
      remove_if([&m](const Monitor& x) { return &x == m.get(); });
    }
  }
}

}  // namespace vh2
