// How an agent moves: the per-tick update, the movement step, patrols along a
// named path of the level, and the messages that place or steer an agent.
//
// An agent heads for one patrol point at a time. Each tick it measures the
// squared distance to that point; when the distance stops shrinking (it has
// passed the point) or is exactly 0, it takes the next point. So it overshoots
// each point by up to one movement step before it turns, and after the last
// point it heads back to the first, firing OnPathEnd as it turns.
#include <cmath>

#include "audio/sound.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "entities/game_agent.h"
#include "world/level.h"
#include "world/path.h"

namespace vh2 {

void GameAgent::update(double dt) {
  // Trigger delays count down even while the agent is inactive or paused.
  update_delays(dt);
  if (paused) return;
  const bool moves = active || follow_path_when_inactive;
  if (!moves) return;

  if (has_path) {
    const Point at = position();
    const float dx = static_cast<float>(wanted_patrol_point.x - at.x);
    const float dy = static_cast<float>(wanted_patrol_point.y - at.y);
    const float squared = dx * dx + dy * dy;
    if (squared == 0.0f || squared > squared_distance_from_next_patrol_point) {
      squared_distance_from_next_patrol_point = std::numeric_limits<float>::infinity();
      find_next_patrol_point();
    } else {
      squared_distance_from_next_patrol_point = squared;
    }
  }

  if (speed > 0.0 && !(orientation_vector.x == 0.0 && orientation_vector.y == 0.0)) {
    const double step = static_cast<double>(static_cast<float>(speed));
    const Point at = position();
    LevelAgent::set_position(Point{at.x + orientation_vector.x * step * dt, at.y + orientation_vector.y * step * dt});
    send_did_move_message();
    update_spatialized_sound();
    check_collisions_with_player();
  }
}

void GameAgent::find_next_patrol_point() {
  if (state != 1 || !path || path->points.empty()) return;
  const std::size_t count = path->points.size();
  bool told_end = false;
  // A point where the agent already stands gives no heading and would be
  // "reached" again on the next tick: it is passed over at once. So the end of
  // a lap is announced once, and a path of one point ends when it is reached.
  for (std::size_t taken = 0; taken <= count; ++taken) {
    if (path_current_point >= count) {
      path_current_point = 0;
      wanted_patrol_point = path->points.front();
      if (!told_end) trigger("OnPathEnd");
      told_end = true;
      if (path->at_one_place()) break;
    } else {
      wanted_patrol_point = path->points[path_current_point];
    }
    const Point at = position();
    const Point& next = path->points[path_current_point];
    const double ox = next.x - at.x;
    const double oy = next.y - at.y;
    const float n = static_cast<float>(std::sqrt(ox * ox + oy * oy));
    path_current_point += 1;
    if (n > 0.0f) {
      orientation_vector = Point{ox / static_cast<double>(n), oy / static_cast<double>(n)};
      squared_distance_from_next_patrol_point = n * n;
      return;
    }
  }
  // Nowhere left to head for: the agent stops on its point.
  stop_path_motion();
}

void GameAgent::stop_path_motion() {
  state = 0;
  orientation_vector = Point{};
  has_path = false;
  squared_distance_from_next_patrol_point = std::numeric_limits<float>::infinity();
}

float GameAgent::find_direction_to(Point goal) {
  const Point at = position();
  const double ox = goal.x - at.x;
  const double oy = goal.y - at.y;
  const float n = static_cast<float>(std::sqrt(ox * ox + oy * oy));
  // A goal at the agent's own place gives no heading rather than not-a-number.
  if (n == 0.0f)
    orientation_vector = Point{};
  else
    orientation_vector = Point{ox / static_cast<double>(n), oy / static_cast<double>(n)};
  return n;
}

void GameAgent::find_direction_to_player() { find_direction_to(player_position); }

void GameAgent::on_follow_path(const Params& params) {
  const std::string* sender = params.find_text("senderName");
  if (!sender || *sender != name()) return;
  const std::string* wanted = params.find_text("name");
  const std::string wanted_name = wanted ? *wanted : std::string();
  if (path && path->name == wanted_name) return;
  path = level().path_with_name(wanted_name);
  // A path the level does not have (a misspelt name) stops the walk along the
  // old one rather than leave the agent heading on through the walls.
  if (!path) {
    if (has_path || state == 1) stop_path_motion();
    return;
  }
  has_path = true;
  state = 1;
  find_next_patrol_point();
}

void GameAgent::on_stop_following_path(const Params& params) {
  const std::string* sender = params.find_text("senderName");
  if (!sender || *sender != name()) return;
  stop_path_motion();
}

void GameAgent::on_move_agent_to_position(const Params& params) {
  // Every agent that hears a move re-tests its reach, whichever agent moves
  // and wherever it stands, axes included.
  check_collisions_with_player();
  const std::string* target = params.find_text("name");
  if (!target || *target != name()) return;
  LevelAgent::set_position(Point{ns_float(params.get("x")), ns_float(params.get("y"))});
  send_did_move_message();
  update_spatialized_sound();
}

}  // namespace vh2
