#pragma once
// The menus around the levels, with their exact words. Each is built fresh when
// shown, from the progress, settings and bindings of that moment.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/level_list.h"
#include "shell/menu.h"

namespace vh2 {

inline constexpr const char* FIRST_LEVEL = "vh2_Intro";

// The main menu. last_unlocked is the save's record of how far the player got,
// absent before the first level; titles map level file names to their titles.
Menu main_menu(const std::optional<std::string>& last_unlocked, const std::map<std::string, std::string>& titles,
               const std::string& first_level = FIRST_LEVEL);

// A level's row: "Play Level 4: Cellar", or "Level 4: Cellar; locked". Levels are
// numbered by their place in the list, from 1, wherever a number is spoken (the
// list's own menu positions count from 0 in the episode's data).
std::string level_row_label(const LevelEntry& entry, size_t number, const UnlockedQuery& unlocked);

// One row per level of the list, locked ones disabled, then "Main menu".
Menu level_menu(const std::vector<LevelEntry>& entries, const UnlockedQuery& unlocked);

// The pause menu; its last row names the platform the game runs on.
Menu pause_menu(const std::string& objective);
std::string quit_to_system_label();

// Whether an achievement (by identifier) is complete.
using AchievedQuery = std::function<bool(const std::string& identifier)>;
// "Achievement: {title}, {state}. {description}" on one line; empty when the
// level has no achievement.
std::string achievement_text(const LevelEntry& entry, const AchievedQuery& achieved);
// "{title}, {state}. {description}" on one line: the shared part of the above
// and of the achievements menu's rows.
std::string achievement_line(const std::map<std::string, std::string>& achievement, const AchievedQuery& achieved);

Menu level_complete_menu(const std::optional<std::string>& next_level, const std::string& success_text,
                         const std::string& achievement);
// "You are still dead", and what killed the player when the level named a
// cause this menu knows (deathCause in the level: well, hush, drown, ...).
Menu level_failed_menu(const std::optional<std::string>& cause = std::nullopt);
// The sentence for a cause; empty for none or one not known.
std::string death_cause_text(const std::optional<std::string>& cause);
Menu adios_menu();

Menu update_offer_menu(const std::string& message);
Menu update_ready_menu(const std::string& message);

// Runs of white space (line ends included) become single blanks; the ends are trimmed.
std::string collapse_spaces(const std::string& text);

}  // namespace vh2
