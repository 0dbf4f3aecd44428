#include "shell/achievements_menu.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "save/achievements.h"
#include "save/game_progress.h"
#include "shell/menus.h"

namespace vh2 {

namespace {

struct Named {
  std::string number;  // 1-based place in the list, or "?"
  std::string title;   // the list's title on one line, or the file name
};

Named level_named(std::string_view level, const std::vector<LevelEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].file_name == level) return {std::to_string(i + 1), collapse_spaces(entries[i].title)};
  }
  return {"?", std::string(level)};
}

std::string level_phrase(const Named& n) { return "level " + n.number + ", " + n.title; }

std::string act_help(std::string_view act, const std::vector<LevelEntry>& entries) {
  std::vector<int> numbers;
  std::optional<Named> finishing;
  for (const auto& check : LEVEL_CHECKS()) {
    if (check.act != act) continue;
    auto named = level_named(check.level, entries);
    if (named.number != "?") numbers.push_back(std::stoi(named.number));
    if (!finishing && check.act_percent >= 100) finishing = named;
  }
  if (numbers.empty()) return "";
  std::sort(numbers.begin(), numbers.end());
  std::string text = "Finish levels " + std::to_string(numbers.front()) + " to " + std::to_string(numbers.back()) +
                     ". It goes up as you finish them, and it is yours when you finish ";
  const auto named = finishing ? level_phrase(*finishing) : std::string();
  text += named;
  const char last = named.empty() ? ' ' : named.back();
  if (last != '.' && last != '?' && last != '!') text += ".";
  return text;
}

std::string kills_help(const std::string& n) {
  return "Take down " + n +
         " in total, over all your games. Every monster, duck, penguin or polar bear you shoot or knife counts, and "
         "so does every fire you put out with the extinguisher.";
}

std::string super_bullet_help(const std::vector<LevelEntry>& entries) {
  std::vector<std::string> parts;
  for (std::string_view id : {"level_6", "level_11b", "level_12"}) {
    std::string part = std::string(id) + " in level ?";
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& a = entries[i].achievement;
      auto found = a.find("id");
      if (found == a.end() || found->second != id) continue;
      auto title = a.find("title");
      const std::string name = title != a.end() && !title->second.empty() ? title->second : std::string(id);
      part = collapse_spaces(name) + " in level " + std::to_string(i + 1);
      break;
    }
    parts.push_back(part);
  }
  return "Earn all three achievements for never wasting a shot: " + parts[0] + ", " + parts[1] + ", and " + parts[2] +
         ". Each one is a third of it.";
}

}  // namespace

std::string game_center_help(std::string_view id, const std::vector<LevelEntry>& entries) {
  if (id == "act1" || id == "act2" || id == "act3") return act_help(id, entries);
  if (id == "memoryLost") {
    const auto first = level_named("vh2_1", entries);
    const auto last = level_named("vh2_4", entries);
    return "Hear 24 of your lost memories. When you die in levels " + first.number + " to " + last.number + ", from " +
           first.title + " to " + last.title +
           ", and you have already heard everything the narrator says about that death, you hear one of your lost "
           "memories instead.";
  }
  if (id == "10000steps") return "Walk about 5,000 steps, counted over all your games, finished or not.";
  if (id == "1000000steps") {
    return "Despite its name, it is done at about 42,000 steps, counted over all your games, finished or not.";
  }
  if (id == "kill25") return kills_help("25");
  if (id == "kil100") return kills_help("100");
  if (id == "kill500") return kills_help("500");
  if (id == "superBullet") return super_bullet_help(entries);
  return "";
}

Menu achievements_menu(const std::vector<LevelEntry>& entries, const GameProgress& progress) {
  Menu menu;
  menu.title = "Achievements";
  const AchievedQuery achieved = [&progress](const std::string& id) { return progress.achievement_completed(id); };
  for (const auto& entry : entries) {
    auto id = entry.achievement.find("id");
    if (id == entry.achievement.end() || id->second.empty()) continue;
    MenuItem row(achievement_line(entry.achievement, achieved), "info");
    row.sound = std::nullopt;
    menu.items.push_back(std::move(row));
  }
  for (const auto& [id, name] : GAME_CENTER_ONLY) {
    const double percent = progress.game_center_percent(std::string(id));
    std::string label = std::string(name) + ", ";
    if (percent >= 100) {
      label += "achieved";
    } else {
      label += "not achieved, " + std::to_string(static_cast<long long>(std::trunc(percent))) + " percent";
    }
    MenuItem row(label, "explain", game_center_help(id, entries));
    row.sound = std::nullopt;
    menu.items.push_back(std::move(row));
  }
  menu.items.emplace_back("Main menu", "back");
  return menu;
}

}  // namespace vh2
