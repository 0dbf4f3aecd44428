#include "input/chord_resolver.h"

#include <algorithm>

#include "input/input_event.h"

namespace vh2 {

// Times are compared as "time + window" against the other time, the same sum a
// caller forms for "one window later", so a partner arriving exactly at the end
// of the window pairs, and a press is released exactly when its window closes.

std::vector<std::pair<std::string, double>>::iterator ChordResolver::find(std::string_view action) {
  return std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == action; });
}

std::vector<Press> ChordResolver::feed(std::string_view action, std::string_view phase, double t) {
  if (phase != PHASE_DOWN) return {};
  auto pair = std::find_if(PAIRS.begin(), PAIRS.end(), [&](const Pair& p) { return p.action == action; });
  if (pair == PAIRS.end()) return {Press{std::string(action), t}};

  auto partner = find(pair->partner);
  if (partner != pending_.end() && t <= partner->second + window_) {
    pending_.erase(partner);
    auto self = find(action);
    if (self != pending_.end()) pending_.erase(self);
    return {Press{std::string(pair->gesture), t}};
  }
  // A repeated press inside the window is swallowed; the first time stays.
  if (find(action) != pending_.end()) return {};
  pending_.emplace_back(std::string(action), t);
  return {};
}

std::vector<Press> ChordResolver::update(double now) {
  std::vector<std::pair<std::string, double>> due;
  std::vector<std::pair<std::string, double>> kept;
  for (auto& p : pending_) {
    if (now >= p.second + window_) due.push_back(std::move(p));
    else kept.push_back(std::move(p));
  }
  pending_ = std::move(kept);
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<Press> out;
  out.reserve(due.size());
  for (auto& p : due) out.push_back(Press{std::move(p.first), now});
  return out;
}

}  // namespace vh2
