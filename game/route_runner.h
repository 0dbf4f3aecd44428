#pragma once
// A scripted player for whole levels: it plays a route's goals (game/route.h)
// on the game's move interpreter, as the presses a player would make: feet
// alternating at a walking tempo, a turn key held until the heading is right,
// the other presses one at a time. It steers by the player's position and
// heading as the game reports them, the way a blind player steers by the
// sounds around them. Game time moves only when the runner advances the game,
// one frame at a time. On the on-demand output ("render:") each frame mixes its
// own 10 ms, so lines end in game time and the frames run as fast as they can;
// on an output that mixes in real time (real_time), the frames keep pace with
// the wall clock, since the level waits for the lines' ends.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/route.h"

namespace vh2 {

// A goal the level never let the player reach.
class RouteFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RouteRunner {
 public:
  static constexpr double FRAME = 0.01;
  // Seconds between two steps: a steady walk, well under the running tempo.
  static constexpr double STEP_INTERVAL = 0.5;
  // A player acts a moment after hearing what they waited for, not in the
  // same frame (what a line's end starts is often activated a frame later).
  static constexpr double REACTION = 0.3;
  // A turn stops once the heading is this close (degrees); a walk turns again
  // when it drifts further than STEER_SLACK off its target.
  static constexpr double TURN_TOLERANCE = 1.0;
  static constexpr double STEER_SLACK = 4.0;
  // How long any one goal may take, in game time.
  static constexpr double GOAL_LIMIT = 180.0;

  // map_mid: the level's centre in map pixels (from its loaded data), so that
  // routes name points as the map file draws them. turn_rate: degrees a
  // second while a turn key is held.
  RouteRunner(Game& game, Point map_mid, double turn_rate, bool real_time = true);

  // Plays the goals in order; throws RouteFailed with the goal's line and the
  // player's whereabouts when one cannot be met in GOAL_LIMIT.
  void run(const std::vector<RouteGoal>& goals);
  // Advances until the game has an outcome; false after `limit` seconds.
  bool run_until_finished(double limit);

  // One frame of game time.
  void frame();
  void frames(double seconds);

  int presses() const { return presses_; }
  // Where each goal's start is written, with its game time (none: quiet).
  std::ostream* trace = nullptr;
  // Called with each sound of the level's bank heard starting, and after each frame.
  std::function<void(const Sound& sound)> on_start;
  std::function<void()> on_frame;
  // Lines heard starting, by sound name.
  const std::map<std::string, int>& lines_started() const { return started_; }
  std::string whereabouts() const;
  // Where the sound NAME is heard: its bearing in degrees (+ to the left, 0
  // straight ahead) and its distance in level pixels, from its last placement
  // and the listener's head; none while it has never played or is not placed.
  struct Heard {
    double bearing;
    double distance;
  };
  std::optional<Heard> heard(const std::string& name) const;
  // Wall thuds heard so far.
  int thuds() const { return thuds_; }

 private:
  void play(const RouteGoal& goal);
  void walk_to(const RouteGoal& goal);
  void turn_to(const RouteGoal& goal, double degrees);
  void turn_by(const RouteGoal& goal, double degrees);
  void turn_until_ahead(const RouteGoal& goal, const std::string& name, double direction);
  void walk_towards(const RouteGoal& goal);
  void walk_steps(const RouteGoal& goal);
  void step(std::string_view foot, const RouteGoal& goal);
  // Runs frames until `done`, failing the goal after GOAL_LIMIT.
  void until(const RouteGoal& goal, const std::function<bool()>& done, const std::string& what);
  void press(const std::function<void()>& action);
  double heading() const;
  Point level_point(double x, double y) const;
  Point position() const;
  void watch();
  [[noreturn]] void fail(const RouteGoal& goal, const std::string& why) const;

  Game& game_;
  Point map_mid_;
  double turn_rate_;
  bool real_time_;
  int presses_ = 0;
  std::string next_foot_ = "L";
  std::map<std::string, int> started_;
  std::map<const Sound*, bool> playing_;
  std::map<const Sound*, std::uint64_t> thud_starts_;
  int thuds_ = 0;
  std::optional<double> wall_start_;
  double game_start_ = 0.0;
};

}  // namespace vh2
