/*
 * Turns the text of a route, one goal per line, into a list of RouteGoal values. parse_route
 * splits each line into words, picks the goal's kind from the first words and their count, and
 * fills only the fields that kind uses. The first line that does not fit throws a RouteError
 * naming the source and line, so a caller gets the whole route or nothing. read_route feeds it
 * from a file.
 */
#include "game/route.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace vh2 {

namespace {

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
  // stod stops at the first character it cannot use, so "5m" leaves used at 1 against a size of 2
  // and is refused. It also reads "inf" and "nan", which the finite check turns away.
  if (used != text.size() || !std::isfinite(v)) throw RouteError(where + ": \"" + text + "\" is not a number");
  return v;
}

// "x,y" as two numbers.
void point(const std::string& text, const std::string& where, double& x, double& y) {
  // Only the first comma splits, so in "1,2,3" the second part is "2,3", which number refuses.
  const auto comma = text.find(',');
  if (comma == std::string::npos) throw RouteError(where + ": \"" + text + "\" is not a point x,y");
  x = number(text.substr(0, comma), where);
  y = number(text.substr(comma + 1), where);
}

std::string side(const std::string& word, const std::string& where) {
  if (word == "left") return "L";
  if (word == "right") return "R";
  throw RouteError(where + ": \"" + word + "\" is neither left nor right");
}

}  // namespace

std::vector<RouteGoal> parse_route(const std::string& text, const std::string& source) {
  std::vector<RouteGoal> goals;
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so errors give the line's true place in
    // the file.
    ++n;
    // A "#" starts a comment anywhere in the line, so a name cannot contain one.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const auto w = words(line);
    if (w.empty()) continue;
    const std::string where = source + ":" + std::to_string(n);
    RouteGoal g{};
    g.line = n;
    g.text = line;
    // The count includes the goal word itself: need(2) reports that one word must follow.
    const auto need = [&](std::size_t count) {
      if (w.size() != count) throw RouteError(where + ": \"" + line + "\" takes " + std::to_string(count - 1) +
                                              " word(s) after \"" + w[0] + "\"");
    };
    // Tested before the plain wait, which would take "for" as a number of seconds. The word count
    // tells "wait for line A" (4) from "wait for line A to end" (6).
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
      // The unit is a word of its own: "wait 2.5 s" passes, "wait 2s" does not.
      if (w.size() != 3 || w[2] != "s") throw RouteError(where + ": \"" + line + "\": wait N s");
      g.kind = RouteGoal::WAIT_SECONDS;
      g.seconds = number(w[1], where);
      if (g.seconds < 0) throw RouteError(where + ": a wait cannot be negative");
    } else if (w[0] == "walk" && w.size() >= 2 && w[1] == "towards") {
      // One of three endings is filled in: a distance, a wall or the name of a line.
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
      // This n is the step count and hides the line number, which where already holds. "3.0"
      // passes as 3, while "2.5" and "0" are refused.
      const double n = number(w[1], where);
      if (n < 1 || n != std::floor(n)) throw RouteError(where + ": \"" + w[1] + "\" is not a number of steps");
      g.steps = static_cast<int>(n);
    } else if (w[0] == "walk") {
      // The size test comes first so that w[1] exists. A space inside the point, as in "walk to 3,
      // 4", makes four words and is refused.
      if (w.size() < 3 || w[1] != "to" || !(w.size() == 3 || (w.size() == 5 && w[3] == "within")))
        throw RouteError(where + ": \"" + line + "\": walk to X,Y [within R]");
      g.kind = RouteGoal::WALK_TO;
      point(w[2], where, g.x, g.y);
      if (w.size() == 5) g.within = number(w[4], where);
    } else if (w[0] == "turn" && w.size() >= 2 && (w[1] == "left" || w[1] == "right")) {
      const double sign = w[1] == "left" ? 1.0 : -1.0;
      if (w.size() == 3) {
        g.kind = RouteGoal::TURN_BY;
        g.degrees = number(w[2], where);
        // Checked before the sign goes on, so the direction comes from the word alone: "turn right
        // 90" is stored as -90, and "turn left -90" is refused.
        if (g.degrees <= 0) throw RouteError(where + ": a turn's angle must be above 0");
        g.degrees *= sign;
      } else if (w.size() == 5 && w[2] == "until" && w[4] == "ahead") {
        g.kind = RouteGoal::TURN_UNTIL_AHEAD;
        g.name = w[3];
        // Here degrees holds only the direction, 1 for left and -1 for right, not an angle.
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
      // The goal stores other words than the route uses, so code reading name must compare with
      // these.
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

// Works by exclusion: a kind newly added to RouteGoal counts as by ear unless it is named here.
bool RouteGoal::by_ear() const {
  // Map points and compass headings are what a player without the map lacks.
  return kind != WALK_TO && kind != TURN_TO && kind != FACE;
}

std::vector<RouteGoal> read_route(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw RouteError(file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // Errors from parsing carry the file name without its folder, as in "intro.txt:3". An empty file
  // gives an empty route, not an error.
  return parse_route(text.str(), file.filename().string());
}

}  // namespace vh2
