#pragma once
// The lines spoken during play, kept so that the player can hear the last one
// again or step back through them, and written with their game times to a log
// beside the save, begun afresh each run, so that what was said can be read
// after the game has ended.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vh2 {

class SpokenHistory {
 public:
  static constexpr std::size_t LIMIT = 50;
  static constexpr const char* LOG_NAME = "speech_log.txt";

  struct Line {
    std::string text;
    double game_time = 0;  // seconds of the level's clock when it was said
  };

  // Without a log path the lines are kept but not written.
  explicit SpokenHistory(const std::optional<std::filesystem::path>& log = std::nullopt);

  // Keeps the line (the oldest goes beyond LIMIT), appends it to the log and
  // ends any review.
  void add(const std::string& text, double game_time);
  // The newest line, if any.
  const Line* last() const { return lines_.empty() ? nullptr : &lines_.back(); }

  // Review: the first step back gives the newest line, each further one the
  // line before; forward gives the line after. At either end the same line
  // comes again with `at_end` set. None while nothing was said.
  struct Step {
    const Line* line;
    bool at_end;
  };
  std::optional<Step> back();
  std::optional<Step> forward();
  // The next step back starts again from the newest line.
  void end_review() { cursor_.reset(); }
  bool reviewing() const { return cursor_.has_value(); }

  std::size_t size() const { return lines_.size(); }

 private:
  std::deque<Line> lines_;
  std::optional<std::size_t> cursor_;
  std::ofstream log_;
};

// "12:03.4": minutes and seconds of game time, as the log writes it.
std::string game_clock(double seconds);

}  // namespace vh2
