#pragma once
// One thing that happened on the keyboard or the pad, already turned into an
// action: nothing downstream knows which device it came from.
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

namespace vh2 {

inline constexpr std::string_view PHASE_DOWN = "down";
inline constexpr std::string_view PHASE_UP = "up";

struct InputEvent {
  std::string action;
  std::string phase;  // "down" or "up"
  double time = 0;    // seconds of the monotonic clock, taken when the event was handled

  bool operator==(const InputEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const InputEvent& e) {
  return out << "(" << e.action << ", " << e.phase << ", " << e.time << ")";
}

// Seconds of a clock that never goes back; input time stamps and the capture
// time-outs use it, never game time.
inline double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace vh2
