#pragma once
// The achievements screen: each level's achievement, then the game-wide ones
// with their share done and, on Enter, how to earn them.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/level_list.h"
#include "shell/menu.h"

namespace vh2 {

class GameProgress;

// The game-wide achievements in menu order, with their spoken names.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> GAME_CENTER_ONLY = {{
    {"act1", "Act 1"},
    {"act2", "Act 2"},
    {"act3", "Act 3"},
    {"memoryLost", "Lost memories"},
    {"10000steps", "10,000 steps"},
    {"1000000steps", "A million steps"},
    {"kill25", "25 kills"},
    {"kil100", "100 kills"},  // one "l": the identifier every save uses
    {"kill500", "500 kills"},
    {"superBullet", "Super bullet"},
}};

// How to earn a game-wide achievement, naming levels by their place in the list.
std::string game_center_help(std::string_view id, const std::vector<LevelEntry>& entries);

Menu achievements_menu(const std::vector<LevelEntry>& entries, const GameProgress& progress);

}  // namespace vh2
