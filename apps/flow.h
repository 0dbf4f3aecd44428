#pragma once
// The outer flow of a run (splash, main menu, levels, the pause and
// after-level screens) and the 100 Hz frame loop that turns input into game
// actions and advances the game.
#include <optional>
#include <string>
#include <utility>

#include "apps/app.h"
#include "input/chord_resolver.h"

namespace vh2 {

inline constexpr const char* SPLASH_SOUND = "vesper_engine_splash_UOS";
inline constexpr double SPLASH_LIMIT = 15.0;

// The studio's line and sound; ends with the sound, after `limit` seconds, on
// a quit request, or on confirm, skip, cancel or pause.
void splash(App& app, double limit = SPLASH_LIMIT);
// The menus around the game; the level to play, or none to end the program.
std::optional<std::string> shell(App& app);
// Unlocks and loads the level and prints its title.
void start_level(App& app, const std::string& name);
// One resolved press during play.
void handle_action(App& app, const Press& press);
// The pause screen: ("resume", none), ("play", level or none) or ("quit", none).
std::pair<std::string, std::optional<std::string>> pause(App& app);
// The screens after a level: the next level to play, or none to end.
std::optional<std::string> after_level(App& app);
// The frame loop of a level, from its start to the end of the program's play.
void play(App& app, const std::string& name);
// The same frame loop over the level that start_level has just loaded.
void run_level(App& app);
// Runs menu frames for the time, or until a quit request.
void wait_for(App& app, double seconds);

}  // namespace vh2
