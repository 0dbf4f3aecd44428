#pragma once
// A route: a small text file of goals, one a line, that a scripted player
// follows through a level (see docs/ROUTES.md for authors):
//
//   # a comment
//   wait for line INTRO_SPEECH_training_0a_SPA_UOS to end   (heard and over)
//   wait for line NAME              (until the sound starts anew)
//   wait for walk                   (until the feet are allowed again)
//   wait 2.5 s
//   walk to 130,90                  (steer to a map point, stop within a step)
//   walk to 130,90 within 20        (stop once 20 px away)
//   turn to 90                      (a heading in degrees as startAngle reads it:
//                                    counter-clockwise from east, 90 up the map)
//   face 220,168                    (turn towards a point)
//   step left | step right          (one plain foot press)
//   hand left | hand right | clap | jump | shake | skip
//   phone upright | phone sideways
//
// Goals a player can follow by ear alone, without the map (a "by ear" route
// uses only these, the waits and the presses above):
//
//   turn left 90 | turn right 45    (by an angle)
//   turn left until NAME ahead      (until the sound NAME is heard straight
//   turn right until NAME ahead      ahead: its bearing as the listener hears it)
//   walk towards NAME within 20     (steering by the sound's heard bearing, stop
//                                    once it is that close)
//   walk towards NAME until wall    (stop at the first wall thud)
//   walk towards NAME until line L  (stop when the line L starts)
//   walk 5 steps                    (straight on, thuds included)
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vh2 {

struct RouteGoal {
  enum Kind {
    WAIT_LINE_END,
    WAIT_LINE_START,
    WAIT_WALK,
    WAIT_SECONDS,
    WALK_TO,
    TURN_TO,
    FACE,
    STEP,
    HAND,
    CLAP,
    JUMP,
    SHAKE,
    SKIP,
    PHONE,
    TURN_BY,            // degrees: + left, - right
    TURN_UNTIL_AHEAD,   // name; degrees: +1 turning left, -1 right
    WALK_TOWARDS,       // name; within, until_wall or until_line
    WALK_STEPS,         // steps
  };
  // Whether a player could follow it without the map.
  bool by_ear() const;
  Kind kind;
  int line = 0;          // in the route file, for messages
  std::string text;      // the line as written
  std::string name;      // the line's sound, the foot or hand ("L"/"R"), the phone's way
  double x = 0.0;
  double y = 0.0;
  double within = 0.0;   // walk: how close is there
  double degrees = 0.0;  // turn
  double seconds = 0.0;  // wait
  bool until_wall = false;
  std::string until_line;
  int steps = 0;
};

// A route file's line that is not a goal.
class RouteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads goals; throws RouteError naming the file's line.
std::vector<RouteGoal> parse_route(const std::string& text, const std::string& source = "route");
std::vector<RouteGoal> read_route(const std::filesystem::path& file);

}  // namespace vh2
