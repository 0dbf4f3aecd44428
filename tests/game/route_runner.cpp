/*
 * Parses a route, a text with one goal per line, and plays it against a running Game the way a
 * player would, by key presses and by listening. The parser checks the text before any play and
 * throws RouteError; the runner then takes the goals in order and throws RouteFailed when one
 * cannot be met. Game time advances through frame, which updates the game and then lets watch
 * refresh the counts of sound starts that the listening goals test. When the level ends in the
 * middle of a goal the loops stop quietly, so code after a wait cannot assume its condition came
 * true.
 */
#include "tests/game/route_runner.h"

#include <chrono>
#include <cctype>
#include <cmath>
#include <fstream>
#include <ostream>
#include <numbers>
#include <sstream>
#include <thread>

#include "assets/level_data.h"
#include "audio/sound.h"
#include "audio/head_transform.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "world/level.h"
#include "world/level_player.h"

namespace vh2::test {

namespace {

// Splits on runs of whitespace, so tabs and double spaces do not matter. A blank line gives an
// empty list, which parse_route uses to skip it.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

double number(const std::string& text, const std::string& where) {
  std::size_t used = 0;
  double v = 0.0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // std::stod stops at the first character it cannot use: "12s" leaves used at 2 of 3 and is
  // refused. The finite check is needed because stod accepts "inf" and "nan".
  if (used != text.size() || !std::isfinite(v)) throw RouteError(where + ": \"" + text + "\" is not a number");
  return v;
}

// "x,y" as two numbers.
void point(const std::string& text, const std::string& where, double& x, double& y) {
  // Splits at the first comma; in "3,4,5" the second part is "4,5", which number refuses. A point
  // must be written without spaces, since the line was already split into words.
  const auto comma = text.find(',');
  if (comma == std::string::npos) throw RouteError(where + ": \"" + text + "\" is not a point x,y");
  x = number(text.substr(0, comma), where);
  y = number(text.substr(comma + 1), where);
}

// L and R are the names the interpreter takes for feet and hands, and step compares against them
// to pick the other foot.
std::string side(const std::string& word, const std::string& where) {
  if (word == "left") return "L";
  if (word == "right") return "R";
  throw RouteError(where + ": \"" + word + "\" is neither left nor right");
}

// The angle from `from` to `to` folded into [-180, 180).
double difference(double from, double to) {
  // fmod keeps the sign of its first argument and stays within one full turn, so a single
  // correction is enough. From 170 to -170 gives -340, which becomes 20; exactly 180 becomes -180.
  double d = std::fmod(to - from, 360.0);
  if (d < -180.0) d += 360.0;
  if (d >= 180.0) d -= 360.0;
  return d;
}

// The player's wall thud, by its sound's name.
constexpr std::string_view WALL_THUD = "hitwall";

}  // namespace

// The first bad line throws, so a caller gets either the whole route or nothing. Goals keep the
// order of the text.
std::vector<RouteGoal> parse_route(const std::string& text, const std::string& source) {
  std::vector<RouteGoal> goals;
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // line in the source text.
    ++n;
    // A # starts a comment anywhere in the line, even inside a name. Trimming the end afterwards
    // keeps the text quoted in messages tidy.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const auto w = words(line);
    if (w.empty()) continue;
    const std::string where = source + ":" + std::to_string(n);
    RouteGoal g{};
    g.line = n;
    g.text = line;
    // The count includes the goal's own word, hence the minus one in the message: need(2) reports
    // one word after it.
    const auto need = [&](std::size_t count) {
      if (w.size() != count) throw RouteError(where + ": \"" + line + "\" takes " + std::to_string(count - 1) +
                                              " word(s) after \"" + w[0] + "\"");
    };
    // Must come before the plain wait below, which starts with the same word and would refuse
    // "wait for walk" because its third word is not "s".
    if (w[0] == "wait" && w.size() >= 2 && w[1] == "for") {
      if (w.size() == 3 && w[2] == "walk") {
        g.kind = RouteGoal::WAIT_WALK;
      } else if (w.size() == 6 && w[2] == "line" && w[4] == "to" && w[5] == "end") {
        g.kind = RouteGoal::WAIT_LINE_END;
        g.name = w[3];
      } else if (w.size() == 4 && w[2] == "line") {
        g.kind = RouteGoal::WAIT_LINE_START;
        g.name = w[3];
      } else {
        throw RouteError(where + ": \"" + line + "\": wait for walk, wait for line NAME, wait for line NAME to end");
      }
    } else if (w[0] == "wait") {
      if (w.size() != 3 || w[2] != "s") throw RouteError(where + ": \"" + line + "\": wait N s");
      g.kind = RouteGoal::WAIT_SECONDS;
      g.seconds = number(w[1], where);
      if (g.seconds < 0) throw RouteError(where + ": a wait cannot be negative");
    } else if (w[0] == "walk" && w.size() >= 2 && w[1] == "towards") {
      g.kind = RouteGoal::WALK_TOWARDS;
      if (w.size() == 5 && w[3] == "within") {
        g.name = w[2];
        g.within = number(w[4], where);
        if (g.within <= 0) throw RouteError(where + ": a distance must be above 0");
      } else if (w.size() == 5 && w[3] == "until" && w[4] == "wall") {
        g.name = w[2];
        g.until_wall = true;
      } else if (w.size() == 6 && w[3] == "until" && w[4] == "line") {
        g.name = w[2];
        g.until_line = w[5];
      } else {
        throw RouteError(where + ": \"" + line +
                         "\": walk towards NAME within R, walk towards NAME until wall, walk towards NAME until line L");
      }
    } else if (w[0] == "walk" && w.size() == 3 && w[2] == "steps") {
      g.kind = RouteGoal::WALK_STEPS;
      // This n hides the line counter inside the branch. Checking for a whole number before the
      // cast means 2.5 is refused instead of being cut to 2.
      const double n = number(w[1], where);
      if (n < 1 || n != std::floor(n)) throw RouteError(where + ": \"" + w[1] + "\" is not a number of steps");
      g.steps = static_cast<int>(n);
    } else if (w[0] == "walk") {
      if (w.size() < 3 || w[1] != "to" || !(w.size() == 3 || (w.size() == 5 && w[3] == "within")))
        throw RouteError(where + ": \"" + line + "\": walk to X,Y [within R]");
      g.kind = RouteGoal::WALK_TO;
      point(w[2], where, g.x, g.y);
      if (w.size() == 5) g.within = number(w[4], where);
    } else if (w[0] == "turn" && w.size() >= 2 && (w[1] == "left" || w[1] == "right")) {
      // Left is the positive direction, so "turn right 90" is stored as -90.
      const double sign = w[1] == "left" ? 1.0 : -1.0;
      if (w.size() == 3) {
        g.kind = RouteGoal::TURN_BY;
        g.degrees = number(w[2], where);
        if (g.degrees <= 0) throw RouteError(where + ": a turn's angle must be above 0");
        g.degrees *= sign;
      } else if (w.size() == 5 && w[2] == "until" && w[4] == "ahead") {
        g.kind = RouteGoal::TURN_UNTIL_AHEAD;
        g.name = w[3];
        // Holds only the direction here, 1 or -1, not an angle; play passes it on to
        // turn_until_ahead as such.
        g.degrees = sign;
      } else {
        throw RouteError(where + ": \"" + line + "\": turn left|right DEGREES, turn left|right until NAME ahead");
      }
    } else if (w[0] == "turn") {
      if (w.size() != 3 || w[1] != "to") throw RouteError(where + ": \"" + line + "\": turn to DEGREES");
      g.kind = RouteGoal::TURN_TO;
      g.degrees = number(w[2], where);
    } else if (w[0] == "face") {
      need(2);
      g.kind = RouteGoal::FACE;
      point(w[1], where, g.x, g.y);
    } else if (w[0] == "step" || w[0] == "hand") {
      need(2);
      g.kind = w[0] == "step" ? RouteGoal::STEP : RouteGoal::HAND;
      g.name = side(w[1], where);
    } else if (w[0] == "phone") {
      need(2);
      if (w[1] != "upright" && w[1] != "sideways")
        throw RouteError(where + ": \"" + line + "\": phone upright or phone sideways");
      g.kind = RouteGoal::PHONE;
      // The route's words are translated here into the orientation names handed to the phone's
      // rotate.
      g.name = w[1] == "upright" ? "portrait" : "landscape";
    } else if (w[0] == "clap" || w[0] == "jump" || w[0] == "shake" || w[0] == "skip") {
      need(1);
      g.kind = w[0] == "clap"   ? RouteGoal::CLAP
               : w[0] == "jump" ? RouteGoal::JUMP
               : w[0] == "shake" ? RouteGoal::SHAKE
                                 : RouteGoal::SKIP;
    } else {
      throw RouteError(where + ": \"" + line + "\" is not a goal");
    }
    goals.push_back(std::move(g));
  }
  return goals;
}

// Works by exclusion: a new kind counts as playable by ear until it is added to this list.
bool RouteGoal::by_ear() const {
  // Map points and compass headings are what a player without the map lacks.
  return kind != WALK_TO && kind != TURN_TO && kind != FACE;
}

std::vector<RouteGoal> read_route(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw RouteError(file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // Messages carry the file name without its directory, followed by the line number.
  return parse_route(text.str(), file.filename().string());
}

RouteRunner::RouteRunner(Game& game, Point map_mid, double turn_rate, bool real_time)
    : game_(game), map_mid_(map_mid), turn_rate_(turn_rate), real_time_(real_time) {}

// Where the level puts an agent drawn at that map point.
Point RouteRunner::level_point(double x, double y) const {
  // The y axis is flipped, and the offset ends up added on both axes. With the middle at 100,100,
  // the map point 110,90 becomes 10 plus the offset in x and in y.
  return {x + PLACE_OFFSET - map_mid_.x, -((y - PLACE_OFFSET) - map_mid_.y)};
}

void RouteRunner::frame() {
  // Both clocks are taken at the first frame, not in the constructor, so time spent between the
  // two does not count as lag to catch up.
  if (!wall_start_) {
    wall_start_ = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    game_start_ = game_.now();
  }
  game_.update(FRAME);
  // Runs after the update so that a condition tested next already sees the sounds this frame
  // started.
  watch();
  if (real_time_) {
    // The due time is worked out from the start, not from the previous frame. A slow frame is
    // therefore made up by shorter sleeps later, and small errors do not add up.
    const double due = *wall_start_ + (game_.now() - game_start_);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(due))));
  }
}

void RouteRunner::frames(double seconds) {
  // Rounds to the nearest whole frame, so a wait shorter than half a frame runs none. Ends early
  // when the level finishes.
  for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5) && !game_.finished(); ++i) frame();
}

// Finds starts by comparing each live sound's state with the one seen at the previous call, which
// is why it has to run after every update.
void RouteRunner::watch() {
  if (!game_.bank()) return;
  for (const auto& sound : game_.bank()->live_sounds()) {
    const bool now = sound->playing();
    // A sound not seen before is entered as not playing, so one that is already playing at first
    // sight counts as a start.
    bool& was = playing_[sound.get()];
    if (now && !was) ++started_[sound->name()];
    was = now;
    // A thud may start again while the last one still rings: counted by its starts.
    if (sound->name().starts_with(WALL_THUD)) {
      std::uint64_t& seen = thud_starts_[sound.get()];
      // Adds only the starts since the last look: a counter that went from 2 to 5 adds 3, even if
      // the sound never stopped playing in between.
      if (sound->starts() > seen) thuds_ += static_cast<int>(sound->starts() - seen);
      seen = sound->starts();
    }
  }
}

// This and position need a loaded level with a player; whereabouts and heard check for both before
// calling them.
double RouteRunner::heading() const { return game_.level()->player()->bearing_degrees(); }
Point RouteRunner::position() const { return game_.level()->player()->position(); }

// Used while building failure messages, so it must also work with no level or no player.
std::string RouteRunner::whereabouts() const {
  if (!game_.level() || !game_.level()->player()) return "no level";
  char text[160];
  std::snprintf(text, sizeof text, "player at %.1f,%.1f heading %.1f, game time %.1f s", position().x, position().y,
                heading(), game_.now());
  return text;
}

// Always throws. Callers rely on that: after a failed lookup they go on to use the result without
// a second check.
void RouteRunner::fail(const RouteGoal& goal, const std::string& why) const {
  throw RouteFailed("line " + std::to_string(goal.line) + " \"" + goal.text + "\": " + why + " (" + whereabouts() +
                    ")");
}

// The condition is tested before the first frame, so one that already holds costs no game time.
// The limit is in game time, so it is the same with or without real-time pacing.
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
  // A wait may have returned because the level ended; the press that follows it is then dropped
  // and not counted.
  if (game_.finished()) return;
  ++presses_;
  game_.bus().set_now(game_.now());
  action();
  game_.bus().update(game_.now());
}

void RouteRunner::run(const std::vector<RouteGoal>& goals) {
  std::map<std::string, int> before = started_;
  for (const RouteGoal& goal : goals) {
    // Goals left over after the end mean the route no longer fits the level. A level that ends
    // during the last goal passes here, and the caller judges it.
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

// Running out of time is reported by the return value and not by an exception. The limit counts
// game time from this call.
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
      // Looks at starts since the runner was made, not since this goal. A line that already
      // started and ended is satisfied at once; the start count keeps a line not yet begun from
      // passing as ended.
      until(goal, [&] { return started_[goal.name] > 0 && !playing(); }, "end of " + goal.name);
      // Leaves the time a player needs to react to what was heard before the next goal acts.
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
      // Headings are degrees measured from the x axis towards y, as atan2 gives them. The target
      // is fixed once, from where the player stands now.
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
      // Shaking, skipping and turning the phone have no permission to wait for, unlike hands and
      // jumps, so they are sent at once.
      press([&] { game_.bus().post(VGE_ACTION_Shake); });
      frames(STEP_INTERVAL);
      break;
    case RouteGoal::SKIP:
      press([&] { game_.skip(); });
      // Asks for exactly one frame: the rounding in frames turns 1.5 into 1.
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
  // Already close enough: no wait for permission and no press counted.
  if (std::fabs(difference(heading(), degrees)) <= TURN_TOLERANCE) return;
  until(goal, [&] { return m.player_can_rotate(); }, "turning allowed");
  // The whole turn counts as one held key, although rotate_by is called on every frame.
  ++presses_;
  const double from = game_.now();
  while (true) {
    const double left = difference(heading(), degrees);
    if (std::fabs(left) <= TURN_TOLERANCE || game_.finished()) break;
    if (game_.now() - from > GOAL_LIMIT) fail(goal, "the turn never arrived");
    // Limits the turn to what is left so that it does not overshoot and swing back. If a frame
    // allows 3 degrees and -7 remain, the turns are -3, -3 and -1, unless the tolerance ends it
    // sooner.
    const double by = std::copysign(std::min(std::fabs(left), turn_rate_ * FRAME), left);
    game_.bus().set_now(game_.now());
    m.rotate_by(by * std::numbers::pi / 180.0);
    game_.bus().update(game_.now());
    frame();
  }
}

void RouteRunner::step(std::string_view foot, const RouteGoal& goal) {
  MoveInterpretor& m = game_.interpreter();
  until(goal, [&] { return m.player_can_walk(); }, "walking allowed");
  bool accepted = false;
  // Press and release happen within one press, and the release is tried only if the foot was
  // accepted.
  press([&] { accepted = m.foot_pressed(foot) && m.foot_released(foot); });
  if (!accepted) {
    // The other foot was the last one: a player hears the refusal and swaps.
    frames(STEP_INTERVAL);
    const std::string other = foot == "L" ? "R" : "L";
    until(goal, [&] { return m.player_can_walk(); }, "walking allowed");
    press([&] { accepted = m.foot_pressed(other) && m.foot_released(other); });
    // The other foot was used instead, so the refused one is next: with L refused and R pressed, L
    // follows.
    next_foot_ = foot;
  } else {
    next_foot_ = foot == "L" ? "R" : "L";
  }
}

void RouteRunner::walk_to(const RouteGoal& goal) {
  // A smaller distance is raised to 2.6: within 1 arrives at 2.6, within 10 stays at 10.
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
    // The direction is worked out anew from the current position before each step, so drift is
    // corrected. Deviations within the slack are walked through without turning.
    if (std::fabs(difference(heading(), want)) > STEER_SLACK) turn_to(goal, want);
    step(next_foot_, goal);
    frames(STEP_INTERVAL);
    if (game_.finished()) break;
    const Point now = position();
    // Counts steps in a row that moved the player less than 0.5; one longer step sets it back to
    // 0. Eight of them fail the goal long before a blocked walk would have to use up the time
    // limit.
    still = std::hypot(now.x - last.x, now.y - last.y) < 0.5 ? still + 1 : 0;
    if (still >= 8) fail(goal, "the steps no longer move the player");
    last = now;
  }
}

// --- by ear ----------------------------------------------------------------------------------

// The sound as the engine places it for the listener: its last point seen
// from the player's head (the listener stands there, facing the same way).
std::optional<RouteRunner::Heard> RouteRunner::heard(const std::string& name) const {
  // An empty result means there is no direction to steer by: no such sound, not started, not
  // spatialized, or no player to hear it.
  if (!game_.bank() || !game_.bank()->has(name) || !game_.level() || !game_.level()->player()) return std::nullopt;
  const auto sound = game_.bank()->sound(name);
  if (!sound || !sound->started() || !sound->spatialized()) return std::nullopt;
  const Point p = position();
  const Vec3 head = normalize_to_head(sound->planar(), Vec3{p.x, p.y, 0.0}, heading(), 1.0);
  // In head coordinates x points ahead, so a bearing of 0 is straight ahead and a positive one is
  // to the left. A sound at 0,5 has bearing 90 and distance 5.
  return Heard{std::atan2(head.y, head.x) * 180.0 / std::numbers::pi, std::hypot(head.x, head.y)};
}

void RouteRunner::turn_by(const RouteGoal& goal, double degrees) {
  // The sum may pass 180 without harm because turn_to folds the difference: from 170, a further 20
  // gives 190, and the difference is still 20.
  turn_to(goal, heading() + degrees);
}

// The turn key of that side is held until the sound is straight ahead; a
// sound behind on the other side is reached the long way round, as the
// player chose.
void RouteRunner::turn_until_ahead(const RouteGoal& goal, const std::string& name, double direction) {
  MoveInterpretor& m = game_.interpreter();
  // Asked again on every frame, since the sound may move during the turn; if it can no longer be
  // placed, the goal fails.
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
    // Only a sound on the side being turned to limits the step. At bearing -100 with a left turn,
    // full steps go on through 260 degrees until the sound comes round from the left.
    if (b * direction > 0.0) by = std::min(by, std::fabs(b));
    turned += by;
    game_.bus().set_now(game_.now());
    m.rotate_by(direction * by * std::numbers::pi / 180.0);
    game_.bus().update(game_.now());
    frame();
  }
}

void RouteRunner::walk_towards(const RouteGoal& goal) {
  // Both counts are taken before the first step, so a thud or a line heard earlier does not end
  // this walk.
  const int thuds_before = thuds_;
  const int line_before = goal.until_line.empty() ? 0 : started_[goal.until_line];
  // The end of the level comes first, then the wall, then the line; the distance counts only when
  // neither of those was asked for. A sound that cannot be placed is not an arrival.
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
    // Walks that end at a wall or a line also need the sound, because it is what they steer by.
    if (!h) fail(goal, goal.name + " is not heard anywhere");
    // The sign of the bearing picks the shorter way round.
    if (std::fabs(h->bearing) > STEER_SLACK) turn_until_ahead(goal, goal.name, h->bearing > 0 ? 1.0 : -1.0);
    step(next_foot_, goal);
    frames(STEP_INTERVAL);
    // Tested before the movement check, so a step that is stopped by the awaited wall ends the
    // walk and is not counted as standing still.
    if (arrived()) break;
    const Point now = position();
    still = std::hypot(now.x - last.x, now.y - last.y) < 0.5 ? still + 1 : 0;
    if (still >= 8) fail(goal, "the steps no longer move the player");
    last = now;
  }
  // What stopped the walk is heard before the next goal.
  frames(REACTION);
}

// Walks along the current heading without steering and without a movement check, so steps against
// a wall count too. A refused foot followed by the other one is still a single step here.
void RouteRunner::walk_steps(const RouteGoal& goal) {
  for (int i = 0; i < goal.steps && !game_.finished(); ++i) {
    step(next_foot_, goal);
    frames(STEP_INTERVAL);
  }
}

}  // namespace vh2::test
