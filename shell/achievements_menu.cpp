/*
 * Builds the achievements screen from the level list and the saved progress, and writes the help
 * texts for the game-wide achievements. The help names levels by their place in the given list, so
 * each text is put together afresh and changes its wording when a level it needs is absent. The
 * finished help travels as the value of an "explain" row, which the menu runner speaks when the
 * row is chosen. Nothing here changes the progress.
 */
#include "shell/achievements_menu.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "save/achievements.h"
#include "save/game_progress.h"
#include "shell/menus.h"

namespace vh2 {

namespace {

// A level as the player hears it. The number "?" marks a level that is not in the list, and
// callers test for it before using the number.
struct Named {
  std::string number;  // 1-based place in the list, or "?"
  std::string title;   // the list's title on one line, or the file name
};

// Takes the first entry with this file name; index 0 gives "1", matching the order the player
// sees.
Named level_named(std::string_view level, const std::vector<LevelEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].file_name == level) return {std::to_string(i + 1), collapse_spaces(entries[i].title)};
  }
  return {"?", std::string(level)};
}

std::string level_phrase(const Named& n) { return "level " + n.number + ", " + n.title; }

// Said instead of naming levels that this copy of the game does not have.
constexpr const char* NOT_IN_THIS_COPY = "The levels it needs are not in this copy of the game.";

std::string act_help(std::string_view act, const std::vector<LevelEntry>& entries) {
  std::vector<int> numbers;
  std::optional<Named> finishing;
  bool finishing_missing = false;
  // One pass collects the places of the act's levels and looks for the level that completes the
  // act.
  for (const auto& check : LEVEL_CHECKS()) {
    if (check.act != act) continue;
    auto named = level_named(check.level, entries);
    // The "?" test also guards std::stoi, which throws on text without a number.
    if (named.number != "?") numbers.push_back(std::stoi(named.number));
    // Only the first check worth 100 percent or more decides. If its level is absent,
    // finishing_missing keeps a later check from taking its place.
    if (!finishing && !finishing_missing && check.act_percent >= 100) {
      if (named.number == "?") {
        finishing_missing = true;
      } else {
        finishing = named;
      }
    }
  }
  if (numbers.empty()) return NOT_IN_THIS_COPY;
  // Sorted as integers, so 9 comes before 10. The checks need not follow the list's order, and the
  // text names just the lowest and highest place: places 3, 1 and 2 give "levels 1 to 3".
  std::sort(numbers.begin(), numbers.end());
  std::string text = "Finish levels " + std::to_string(numbers.front()) + " to " + std::to_string(numbers.back()) +
                     ". It goes up as you finish them";
  if (!finishing) return text + ", but the level that completes it is not in this copy of the game.";
  text += ", and it is yours when you finish ";
  const auto named = level_phrase(*finishing);
  text += named;
  // A title may end with its own mark: "level 4, Who is there?" gets no full stop after it. The
  // phrase starts with "level ", so back() has a character to read.
  const char last = named.back();
  if (last != '.' && last != '?' && last != '!') text += ".";
  return text;
}

// Lost memories come with deaths in levels 1 to 4 of the first act.
std::string memory_lost_help(const std::vector<LevelEntry>& entries) {
  // The bounds of the levels present: with vh2_1 absent, first is vh2_2 and last is vh2_4. They
  // are the first and last found in the order of the names below, not by place in the list.
  std::optional<Named> first, last;
  for (std::string_view level : {"vh2_1", "vh2_2", "vh2_3", "vh2_4"}) {
    auto named = level_named(level, entries);
    if (named.number == "?") continue;
    if (!first) first = named;
    last = named;
  }
  if (!first) return std::string("Hear 24 of your lost memories. ") + NOT_IN_THIS_COPY;
  return "Hear 24 of your lost memories. When you die in levels " + first->number + " to " + last->number + ", from " +
         first->title + " to " + last->title +
         ", and you have already heard everything the narrator says about that death, you hear one of your lost "
         "memories instead.";
}

std::string kills_help(const std::string& n) {
  return "Take down " + n +
         " in total, over all your games. Every monster, duck, penguin or polar bear you shoot or knife counts, and "
         "so does every fire you put out with the extinguisher.";
}

std::string super_bullet_help(const std::vector<LevelEntry>& entries) {
  // Holds up to one phrase for each of the three ids, in the order of the ids; the inner loop
  // stops at the first level whose achievement matches. An achievement without a title is named by
  // its id.
  std::vector<std::string> parts;
  for (std::string_view id : {"level_6", "level_11b", "level_12"}) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& a = entries[i].achievement;
      auto found = a.find("id");
      if (found == a.end() || found->second != id) continue;
      auto title = a.find("title");
      const std::string name = title != a.end() && !title->second.empty() ? title->second : std::string(id);
      parts.push_back(collapse_spaces(name) + " in level " + std::to_string(i + 1));
      break;
    }
  }
  std::string text = "Earn all three achievements for never wasting a shot";
  // Only the levels this copy has are named.
  if (parts.size() == 3) {
    text += ": " + parts[0] + ", " + parts[1] + ", and " + parts[2] + ".";
  } else if (parts.size() == 2) {
    text += ": " + parts[0] + " and " + parts[1] + ". The third is in a level that is not in this copy of the game.";
  } else if (parts.size() == 1) {
    text += ": " + parts[0] + ". The other two are in levels that are not in this copy of the game.";
  } else {
    text += ". " + std::string(NOT_IN_THIS_COPY);
  }
  // Each branch above ends its text with a full stop, so this sentence can follow any of them.
  return text + " Each one is a third of it.";
}

}  // namespace

std::string game_center_help(std::string_view id, const std::vector<LevelEntry>& entries) {
  if (id == "act1" || id == "act2" || id == "act3") return act_help(id, entries);
  if (id == "memoryLost") return memory_lost_help(entries);
  if (id == "10000steps") return "Walk about 5,000 steps, counted over all your games, finished or not.";
  if (id == "1000000steps") {
    return "Despite its name, it is done at about 42,000 steps, counted over all your games, finished or not.";
  }
  if (id == "kill25") return kills_help("25");
  if (id == "kil100") return kills_help("100");
  if (id == "kill500") return kills_help("500");
  if (id == "superBullet") return super_bullet_help(entries);
  // An unknown id gives empty help, and the menu runner then says the row's label instead.
  return "";
}

Menu achievements_menu(const std::vector<LevelEntry>& entries, const GameProgress& progress) {
  Menu menu;
  menu.title = "Achievements";
  // Level achievements are asked for by their completed state, while the game-wide rows below read
  // the stored percentage. The query holds a reference to progress and is used only within this
  // function.
  const AchievedQuery achieved = [&progress](const std::string& id) { return progress.achievement_completed(id); };
  for (const auto& entry : entries) {
    auto id = entry.achievement.find("id");
    // A level without an achievement id gets no row.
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
      // Cut, not rounded: 99.7 is read as "99 percent", so a row never says "not achieved, 100
      // percent".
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
