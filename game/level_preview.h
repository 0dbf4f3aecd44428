#pragma once
// A level heard without playing it: a route (game/route.h) played by the
// scripted player through the game, the level then left to run until it ends,
// and a timeline kept of what happened at which game time: each line heard
// (with its text where the content gives one), each floor the player entered,
// each trigger statement a level object sent, and how the level ended. On the
// on-demand output the run takes as long as the processor needs, and the
// engine's mix file holds what a player would have heard.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/route_runner.h"

namespace vh2 {

struct PreviewEvent {
  enum Kind { LINE, FLOOR, TRIGGER, WIN, LOSS, END };
  double at = 0.0;  // game seconds since the preview began
  Kind kind = LINE;
  std::string name;    // the sound, the floor, the sender, the next level, the cause
  std::string detail;  // the line's text, the message sent
};

// One line of the timeline: "  12.34 s  line  NAME  \"text\"".
std::string format_event(const PreviewEvent& event);

// Sound name to its text, from narration files: every "NAME: text" line of the
// .txt files in the folder (lines starting with "#" or "@" skipped). A folder
// that does not exist gives none.
std::map<std::string, std::string> read_line_texts(const std::filesystem::path& folder);

class LevelPreview {
 public:
  // The game with its level loaded; map_mid and turn_rate as RouteRunner takes them.
  LevelPreview(Game& game, Point map_mid, double turn_rate, std::map<std::string, std::string> texts = {});
  ~LevelPreview();
  LevelPreview(const LevelPreview&) = delete;
  LevelPreview& operator=(const LevelPreview&) = delete;

  // Plays the goals, then frames until the level ends or `finish_limit` more
  // seconds have passed; true when it ended. Throws RouteFailed (naming the
  // route's line and where the player was) when a goal cannot be met; the
  // timeline keeps what happened until then.
  bool run(const std::vector<RouteGoal>& goals, double finish_limit);

  const std::vector<PreviewEvent>& timeline() const { return timeline_; }
  RouteRunner& runner() { return runner_; }
  // Game seconds since the preview began.
  double elapsed() const;

 private:
  void add(PreviewEvent::Kind kind, std::string name, std::string detail = {});
  void look();

  Game& game_;
  RouteRunner runner_;
  std::map<std::string, std::string> texts_;
  std::vector<PreviewEvent> timeline_;
  Handler triggers_;
  const void* floor_ = nullptr;
  double start_;
  bool ended_ = false;
};

}  // namespace vh2
