/*
 * New lines enter a bounded deque and, with a log open, go to disk at once. An optional cursor
 * indexes the deque for review. While it is unset, back() and forward() both begin at the newest
 * line.
 */
#include "util/spoken_history.h"

#include <cmath>
#include <cstdio>
#include <system_error>

namespace vh2 {

SpokenHistory::SpokenHistory(const std::optional<std::filesystem::path>& log) {
  if (!log) return;
  std::error_code ec;
  if (log->has_parent_path()) std::filesystem::create_directories(log->parent_path(), ec);
  // A log that cannot be opened (a read-only folder) only loses the record.
  log_.open(*log, std::ios::out | std::ios::trunc);
}

void SpokenHistory::add(const std::string& text, double game_time) {
  lines_.push_back({text, game_time});
  if (lines_.size() > LIMIT) lines_.pop_front();
  // Dropping the front shifts every index down, so a kept cursor would name a different line.
  cursor_.reset();
  if (log_.is_open()) {
    log_ << game_clock(game_time) << "  " << text << '\n';
    log_.flush();  // a crash must not take the last lines with it
  }
}

std::optional<SpokenHistory::Step> SpokenHistory::back() {
  if (lines_.empty()) return std::nullopt;
  bool at_end = false;
  if (!cursor_) {
    cursor_ = lines_.size() - 1;
  } else if (*cursor_ == 0) {
    at_end = true;
  } else {
    --*cursor_;
  }
  // The pointer holds only until add() drops that line.
  return Step{&lines_[*cursor_], at_end};
}

std::optional<SpokenHistory::Step> SpokenHistory::forward() {
  if (lines_.empty()) return std::nullopt;
  bool at_end = false;
  if (!cursor_ || *cursor_ + 1 >= lines_.size()) {
    cursor_ = lines_.size() - 1;
    at_end = true;
  } else {
    ++*cursor_;
  }
  return Step{&lines_[*cursor_], at_end};
}

std::string game_clock(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Rounding before splitting carries properly: 59.96 gives 600 tenths, so 01:00.0, not 00:60.0.
  const long tenths = std::lround(seconds * 10);
  char out[32];
  std::snprintf(out, sizeof out, "%02ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60, tenths % 10);
  return out;
}

}  // namespace vh2
