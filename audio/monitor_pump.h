#pragma once
// Polls the sounds that game logic watches, every 10 ms of game time: progress
// functions (fades, cues timed against a line, end triggers) and loop-wrap
// callbacks. A sound stopped with stop() reports no end, so a skipped line never
// also fires its end trigger.
#include <functional>
#include <memory>
#include <vector>

namespace vh2 {

class Sound;

class MonitorPump {
 public:
  static constexpr double PERIOD = 0.01;

  // Called with (position, duration) in seconds; returns true when it wants no more calls.
  using Progress = std::function<bool(double position, double duration)>;
  // Called each time a looping sound wraps.
  using EndCallback = std::function<void()>;
  // Whatever object added the monitor (nullptr: none), to remove all of its monitors at once.
  using Owner = const void*;

  // One progress monitor per sound: an earlier one of the same sound, whoever
  // added it, is replaced; the sound's end callback stays.
  void add(std::shared_ptr<Sound> sound, Progress fn, Owner owner = nullptr);
  // A progress monitor of the owner's own: it neither replaces another monitor
  // of the sound nor is replaced by one. Several agents that each wait for the
  // end of one shared sound (two creatures dying to the same death sound) each
  // hear it.
  void add_watch(std::shared_ptr<Sound> sound, Progress fn, Owner owner);
  // One end callback per sound, replacing an earlier one; the progress monitor stays.
  void add_end_callback(std::shared_ptr<Sound> sound, EndCallback fn, Owner owner = nullptr);
  void remove_sound(const Sound* sound);
  // Every monitor of that owner; with nullptr, every monitor added without one.
  void remove_owner(Owner owner);
  void clear();

  // Adds dt seconds and fires once per whole period now covered; returns the number of fires.
  int advance(double dt);
  // One pass over the monitors, in the order added. Monitors added during a
  // pass are first seen in the next one.
  void fire();

  std::size_t size() const { return monitors_.size(); }
  bool has_progress(const Sound* sound) const;
  bool has_end_callback(const Sound* sound) const;

 private:
  struct Monitor {
    std::shared_ptr<Sound> sound;
    Progress progress;  // empty for an end callback
    EndCallback end;    // empty for a progress monitor
    Owner owner = nullptr;
    double last_position = 0.0;
    bool removed = false;
    bool own = false;  // added by add_watch
  };
  void remove_if(const std::function<bool(const Monitor&)>& match);

  std::vector<std::shared_ptr<Monitor>> monitors_;
  double accumulator_ = 0.0;
};

}  // namespace vh2
