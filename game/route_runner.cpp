/*
 * Drives a game through a parsed route, one goal at a time, each goal running until its condition
 * holds or a failure is thrown. The runner advances the game only in frame(), which then polls the
 * bank through watch(), so the counts of starts and thuds that goals wait on are fresh after each
 * frame. Goals wait through until() or frames() and act through press() or a held turn. Walks loop
 * over steer, step and pause, and next_foot_ carries the foot order from one goal to the next. A
 * level that ends breaks these loops without an error, so code after a wait cannot take its
 * condition as met.
 */
#include "game/route_runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <thread>

#include "assets/level_data.h"
#include "audio/head_transform.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "world/level.h"
#include "world/level_player.h"

namespace vh2 {

namespace {

// The angle from `from` to `to` folded into [-180, 180).
double difference(double from, double to) {
  // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough: from
  // 350 to 10 gives -340, then 20, a short turn left. Exactly opposite headings give -180.
  double d = std::fmod(to - from, 360.0);
  if (d < -180.0) d += 360.0;
  if (d >= 180.0) d -= 360.0;
  return d;
}

// The player's wall thud, by its sound's name.
constexpr std::string_view WALL_THUD = "hitwall";

}  // namespace

RouteRunner::RouteRunner(Game& game, Point map_mid, double turn_rate, bool real_time)
    : game_(game), map_mid_(map_mid), turn_rate_(turn_rate), real_time_(real_time) {}

// Where the level puts an agent drawn at that map point.
Point RouteRunner::level_point(double x, double y) const {
  // The map's y grows downwards and the level's upwards, hence the negation. PLACE_OFFSET is taken
  // from y before the flip, so it ends up added on both axes.
  return {x + PLACE_OFFSET - map_mid_.x, -((y - PLACE_OFFSET) - map_mid_.y)};
}

void RouteRunner::frame() {
  // The clocks are paired at the first frame, not at construction, so time spent before the route
  // starts is not made up for by a burst of frames.
  if (!wall_start_) {
    wall_start_ = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    game_start_ = game_.now();
  }
  game_.update(FRAME);
  // Polled after the update and before on_frame, so the callback sees counts that include this
  // frame.
  watch();
  if (on_frame) on_frame();
  if (real_time_) {
    // The due time is reckoned from the start and not from the last frame, so a slow frame is
    // caught up by the next ones and errors do not add up.
    const double due = *wall_start_ + (game_.now() - game_start_);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(due))));
  }
}

void RouteRunner::frames(double seconds) {
  // Adding 0.5 rounds to the nearest frame, so 2.5 s runs 250 frames even if the division lands a
  // hair below; 0.004 s runs none.
  for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5) && !game_.finished(); ++i) frame();
}

// Counts a start when a sound goes from silent to playing between two polls. A sound that restarts
// while still playing is not counted again in started_, which is why thuds are counted separately.
void RouteRunner::watch() {
  if (!game_.bank()) return;
  for (const auto& sound : game_.bank()->live_sounds()) {
    const bool now = sound->playing();
    bool& was = playing_[sound.get()];
    if (now && !was) {
      ++started_[sound->name()];
      if (on_start) on_start(*sound);
    }
    was = now;
    // A thud may start again while the last one still rings: counted by its starts.
    if (sound->name().starts_with(WALL_THUD)) {
      // A sound seen for the first time has 0 here, so all its starts so far count: 2 starts since
      // the last poll add 2 thuds.
      std::uint64_t& seen = thud_starts_[sound.get()];
      if (sound->starts() > seen) thuds_ += static_cast<int>(sound->starts() - seen);
      seen = sound->starts();
    }
  }
}

// This and position() need a loaded level with a player; whereabouts() and heard() test for both
// before calling them.
double RouteRunner::heading() const { return game_.level()->player()->bearing_degrees(); }
Point RouteRunner::position() const { return game_.level()->player()->position(); }

std::string RouteRunner::whereabouts() const {
  if (!game_.level() || !game_.level()->player()) return "no level";
  char text[160];
  std::snprintf(text, sizeof text, "player at %.1f,%.1f heading %.1f, game time %.1f s", position().x, position().y,
                heading(), game_.now());
  return text;
}

void RouteRunner::fail(const RouteGoal& goal, const std::string& why) const {
  throw RouteFailed("line " + std::to_string(goal.line) + " \"" + goal.text + "\": " + why + " (" + whereabouts() +
                    ")");
}

// The condition is tested before the first frame, so one that already holds costs no game time.
void RouteRunner::until(const RouteGoal& goal, const std::function<bool()>& done, const std::string& what) {
  const double from = game_.now();
  // A level that ends meanwhile ends the route; the caller judges the outcome.
  while (!done() && !game_.finished()) {
    if (game_.now() - from > GOAL_LIMIT) fail(goal, "no " + what + " in " + std::to_string(int(GOAL_LIMIT)) + " s");
    frame();
  }
}

// A press lands at the frame's game time and the bus delivers it at once, as
// the game's input loop hands over a key.
void RouteRunner::press(const std::function<void()>& action) {
  // After the level's end a press is dropped and not counted.
  if (game_.finished()) return;
  ++presses_;
  game_.bus().set_now(game_.now());
  action();
  game_.bus().update(game_.now());
}

void RouteRunner::run(const std::vector<RouteGoal>& goals) {
  // Copied at the start, so the first trace line leaves out sounds heard before this run.
  std::map<std::string, int> before = started_;
  for (const RouteGoal& goal : goals) {
    // Only a goal still to come fails here; the last goal may itself end the level.
    if (game_.finished()) fail(goal, "the level had already ended");
    if (trace) {
      // What was heard starting since the last goal, to follow the route by ear.
      std::string heard;
      for (const auto& [name, times] : started_)
        if (times > before[name]) heard += " " + name;
      if (!heard.empty()) *trace << "    heard:" << heard << std::endl;
      before = started_;
      *trace << "  " << game_.now() - game_start_ << " s, line " << goal.line << ": " << goal.text << std::endl;
    }
    play(goal);
  }
}

// Running out of time is an answer here and not an exception, unlike in the goals. The limit is in
// game seconds.
bool RouteRunner::run_until_finished(double limit) {
  const double from = game_.now();
  while (!game_.finished()) {
    if (game_.now() - from > limit) return false;
    frame();
  }
  return true;
}

void RouteRunner::play(const RouteGoal& goal) {
  MoveInterpretor& m = game_.interpreter();
  switch (goal.kind) {
    case RouteGoal::WAIT_LINE_END: {
      const auto playing = [&] {
        const auto sound = game_.bank()->has(goal.name) ? game_.bank()->sound(goal.name) : nullptr;
        return sound && sound->playing();
      };
      // The count covers the runner's whole life, so a line that ended before this goal satisfies
      // it at once. Without the count, a line yet to begin would pass for one that is over. It is
      // tested first, so playing() asks the bank only once watch() has seen one.
      until(goal, [&] { return started_[goal.name] > 0 && !playing(); }, "end of " + goal.name);
      frames(REACTION);
      break;
    }
    case RouteGoal::WAIT_LINE_START: {
      // A new start: a sound heard before (a clunk that comes round again) counts from now.
      const int before = started_[goal.name];
      until(goal, [&] { return started_[goal.name] > before; }, "start of " + goal.name);
      frames(REACTION);
      break;
    }
    case RouteGoal::WAIT_WALK:
      until(goal, [&] { return m.player_can_walk(); }, "walking allowed");
      break;
    case RouteGoal::WAIT_SECONDS:
      frames(goal.seconds);
      break;
    case RouteGoal::WALK_TO:
      walk_to(goal);
      break;
    case RouteGoal::TURN_TO:
      turn_to(goal, goal.degrees);
      break;
    case RouteGoal::FACE: {
      const Point p = position();
      const Point to = level_point(goal.x, goal.y);
      // Both points are in level coordinates, so the angle is already a heading: a target straight
      // up the map gives 90.
      turn_to(goal, std::atan2(to.y - p.y, to.x - p.x) * 180.0 / std::numbers::pi);
      break;
    }
    case RouteGoal::STEP:
      step(goal.name, goal);
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::HAND:
      until(goal, [&] { return m.player_can_use_hands(); }, "hands allowed");
      press([&] { m.hand_pressed(goal.name); });
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::CLAP:
      until(goal, [&] { return m.player_can_use_hands(); }, "hands allowed");
      press([&] { m.hands_clapped(); });
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::JUMP:
      until(goal, [&] { return m.player_can_jump(); }, "jumping allowed");
      press([&] { m.jump(); });
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::SHAKE:
      // Shaking, skipping and rotating the phone do not wait for a permission, unlike hands, feet
      // and jumps.
      press([&] { game_.bus().post(VGE_ACTION_Shake); });
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::SKIP:
      press([&] { game_.skip(); });
      frames(FRAME);
      break;
    case RouteGoal::PHONE:
      press([&] { game_.phone().rotate(goal.name); });
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::TURN_BY:
      turn_by(goal, goal.degrees);
      break;
    case RouteGoal::TURN_UNTIL_AHEAD:
      turn_until_ahead(goal, goal.name, goal.degrees);
      break;
    case RouteGoal::WALK_TOWARDS:
      walk_towards(goal);
      break;
    case RouteGoal::WALK_STEPS:
      walk_steps(goal);
      break;
  }
}

// The turn key is held, a frame's worth of turning at a time, and let go once
// the heading is within tolerance.
void RouteRunner::turn_to(const RouteGoal& goal, double degrees) {
  MoveInterpretor& m = game_.interpreter();
  if (std::fabs(difference(heading(), degrees)) <= TURN_TOLERANCE) return;
  until(goal, [&] { return m.player_can_rotate(); }, "turning allowed");
  // The whole turn counts as one press, so the loop talks to the bus itself instead of going
  // through press(), which would count each frame.
  ++presses_;
  const double from = game_.now();
  while (true) {
    const double left = difference(heading(), degrees);
    if (std::fabs(left) <= TURN_TOLERANCE || game_.finished()) break;
    if (game_.now() - from > GOAL_LIMIT) fail(goal, "the turn never arrived");
    // The last bit is cut to what is left, so a fast rate does not swing past the target: at 200
    // degrees a second a frame turns 2, but with 1.5 left it turns 1.5.
    const double by = std::copysign(std::min(std::fabs(left), turn_rate_ * FRAME), left);
    game_.bus().set_now(game_.now());
    m.rotate_by(by * std::numbers::pi / 180.0);
    game_.bus().update(game_.now());
    frame();
  }
}

// Makes one step, swapping feet once if the first is refused, and leaves next_foot_ on the foot
// that should follow.
void RouteRunner::step(std::string_view foot, const RouteGoal& goal) {
  MoveInterpretor& m = game_.interpreter();
  until(goal, [&] { return m.player_can_walk(); }, "walking allowed");
  bool accepted = false;
  // The foot is released only if its press was taken, and both must succeed for the step to count
  // as accepted.
  press([&] { accepted = m.foot_pressed(foot) && m.foot_released(foot); });
  if (!accepted) {
    // The other foot was the last one: a player hears the refusal and swaps.
    frames(STEP_INTERVAL);
    const std::string other = foot == "L" ? "R" : "L";
    until(goal, [&] { return m.player_can_walk(); }, "walking allowed");
    press([&] { accepted = m.foot_pressed(other) && m.foot_released(other); });
    // The other foot has just been pressed, so the refused one is next: L refused, R pressed, then
    // L again.
    next_foot_ = foot;
  } else {
    next_foot_ = foot == "L" ? "R" : "L";
  }
}

void RouteRunner::walk_to(const RouteGoal& goal) {
  // A floor on the radius: steps move the player in jumps, so a goal with no distance given could
  // otherwise be stepped over again and again.
  const double arrive = std::max(goal.within, 2.6);
  const Point to = level_point(goal.x, goal.y);
  const double from = game_.now();
  Point last = position();
  int still = 0;
  while (true) {
    const Point p = position();
    const double dx = to.x - p.x;
    const double dy = to.y - p.y;
    if (std::hypot(dx, dy) <= arrive || game_.finished()) break;
    if (game_.now() - from > GOAL_LIMIT) fail(goal, "not there in " + std::to_string(int(GOAL_LIMIT)) + " s");
    const double want = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    // The looser limit for starting a turn than for ending one keeps the walk from correcting at
    // every step: 3 degrees off walks on, 5 degrees off turns to within 1.
    if (std::fabs(difference(heading(), want)) > STEER_SLACK) turn_to(goal, want);
    step(next_foot_, goal);
    frames(STEP_INTERVAL);
    if (game_.finished()) break;
    const Point now = position();
    // Only steps in a row count; one that moves the player half a pixel or more resets the tally.
    // Eight of them mean at least 4 s without progress.
    still = std::hypot(now.x - last.x, now.y - last.y) < 0.5 ? still + 1 : 0;
    if (still >= 8) fail(goal, "the steps no longer move the player");
    last = now;
  }
}

// --- by ear ----------------------------------------------------------------------------------

// The sound as the engine places it for the listener: its last point seen
// from the player's head (the listener stands there, facing the same way).
std::optional<RouteRunner::Heard> RouteRunner::heard(const std::string& name) const {
  if (!game_.bank() || !game_.bank()->has(name) || !game_.level() || !game_.level()->player()) return std::nullopt;
  const auto sound = game_.bank()->sound(name);
  if (!sound || !sound->started() || !sound->spatialized()) return std::nullopt;
  const Point p = position();
  // Taken from the head, x points ahead and y to the left, so a sound at 3,3 has bearing 45 and
  // distance about 4.2. Height plays no part.
  const Vec3 head = normalize_to_head(sound->planar(), Vec3{p.x, p.y, 0.0}, heading(), 1.0);
  return Heard{std::atan2(head.y, head.x) * 180.0 / std::numbers::pi, std::hypot(head.x, head.y)};
}

void RouteRunner::turn_by(const RouteGoal& goal, double degrees) {
  // The target heading is fixed before the turn begins. It may pass 360, since difference() folds
  // it: 350 plus 90 is 440, still 90 to the left.
  turn_to(goal, heading() + degrees);
}

// The turn key of that side is held until the sound is straight ahead; a
// sound behind on the other side is reached the long way round, as the
// player chose.
void RouteRunner::turn_until_ahead(const RouteGoal& goal, const std::string& name, double direction) {
  MoveInterpretor& m = game_.interpreter();
  // Asked anew each frame, because both the turn and a moving sound change it; a sound that can no
  // longer be placed fails the goal.
  const auto bearing = [&] {
    const auto h = heard(name);
    if (!h) fail(goal, name + " is not heard anywhere");
    return h->bearing;
  };
  if (std::fabs(bearing()) <= TURN_TOLERANCE) return;
  until(goal, [&] { return m.player_can_rotate(); }, "turning allowed");
  ++presses_;
  double turned = 0.0;
  while (true) {
    const double b = bearing();
    if (std::fabs(b) <= TURN_TOLERANCE || game_.finished()) break;
    // More than two full turns: the sound never comes ahead (it moves away as fast).
    if (turned > 720.0) fail(goal, name + " never came ahead");
    double by = turn_rate_ * FRAME;
    // The step is cut short only when the sound lies on the side being turned to. Turning left
    // with the sound at -90 takes full steps through 270 degrees, and only the last is trimmed.
    if (b * direction > 0.0) by = std::min(by, std::fabs(b));
    turned += by;
    game_.bus().set_now(game_.now());
    m.rotate_by(direction * by * std::numbers::pi / 180.0);
    game_.bus().update(game_.now());
    frame();
  }
}

void RouteRunner::walk_towards(const RouteGoal& goal) {
  // Noted before the first step, so that only thuds and line starts during this walk can stop it.
  const int thuds_before = thuds_;
  const int line_before = goal.until_line.empty() ? 0 : started_[goal.until_line];
  // The wall comes before the line and the line before the distance; within is looked at only if
  // neither of the others is set.
  const auto arrived = [&] {
    if (game_.finished()) return true;
    if (goal.until_wall) return thuds_ > thuds_before;
    if (!goal.until_line.empty()) return started_[goal.until_line] > line_before;
    const auto h = heard(goal.name);
    return h && h->distance <= goal.within;
  };
  const double from = game_.now();
  Point last = position();
  int still = 0;
  while (!arrived()) {
    if (game_.now() - from > GOAL_LIMIT) fail(goal, "not arrived in " + std::to_string(int(GOAL_LIMIT)) + " s");
    const auto h = heard(goal.name);
    if (!h) fail(goal, goal.name + " is not heard anywhere");
    // Unlike a route's own turn goal, this picks the side on which the sound is heard, the shorter
    // way.
    if (std::fabs(h->bearing) > STEER_SLACK) turn_until_ahead(goal, goal.name, h->bearing > 0 ? 1.0 : -1.0);
    step(next_foot_, goal);
    frames(STEP_INTERVAL);
    // Tested before the check for standing still, so a step that ends at the wall counts as
    // arrival.
    if (arrived()) break;
    const Point now = position();
    still = std::hypot(now.x - last.x, now.y - last.y) < 0.5 ? still + 1 : 0;
    if (still >= 8) fail(goal, "the steps no longer move the player");
    last = now;
  }
  // What stopped the walk is heard before the next goal.
  frames(REACTION);
}

// Steps that move nobody count too, so a wall does not fail this goal. A refused foot and its swap
// make one step.
void RouteRunner::walk_steps(const RouteGoal& goal) {
  for (int i = 0; i < goal.steps && !game_.finished(); ++i) {
    step(next_foot_, goal);
    frames(STEP_INTERVAL);
  }
}


}  // namespace vh2
