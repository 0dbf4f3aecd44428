#pragma once
// Makes two presses into one gesture: both hands together are a clap, both feet
// together are a jump. The first press of a pair is held back for the chord
// window; when its partner comes inside the window the two become one gesture
// and neither single press is ever acted on. A lone press goes through when its
// window closes, so every single step reaches the game one window late.
#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vh2 {

// One resolved press: an action name, or "clap", or "jump".
struct Press {
  std::string action;
  double t = 0;  // seconds of the monotonic clock

  friend bool operator==(const Press&, const Press&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Press& p) { return out << p.action << "@" << p.t; }

class ChordResolver {
 public:
  static constexpr double CHORD_WINDOW = 0.05;
  static constexpr std::string_view CLAP = "clap";
  static constexpr std::string_view JUMP = "jump";

  struct Pair {
    std::string_view action;
    std::string_view partner;
    std::string_view gesture;
  };
  // Only these actions are ever held back.
  static constexpr std::array<Pair, 4> PAIRS = {{
      {"hand_left", "hand_right", CLAP},
      {"hand_right", "hand_left", CLAP},
      {"foot_left", "foot_right", JUMP},
      {"foot_right", "foot_left", JUMP},
  }};

  explicit ChordResolver(double window = CHORD_WINDOW) : window_(window) {}

  // One raw event of the input source. Releases are dropped here.
  std::vector<Press> feed(std::string_view action, std::string_view phase, double t);
  // Releases the lone presses whose window has closed, oldest first, each with
  // the release time.
  std::vector<Press> update(double now);
  // Drops every held-back press.
  void clear() { pending_.clear(); }

  double window() const { return window_; }
  // The held-back presses, (action, time), in the order they came.
  const std::vector<std::pair<std::string, double>>& pending() const { return pending_; }

 private:
  std::vector<std::pair<std::string, double>>::iterator find(std::string_view action);

  double window_;
  std::vector<std::pair<std::string, double>> pending_;
};

}  // namespace vh2
