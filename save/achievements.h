#pragma once
// The achievements: one per level, earned by finishing it in a particular way
// and tested when it is won, and running ones computed from the totals the
// save keeps (steps, kills, lost memories), plus the act and combined reports.
// Everything is stored through the progress store, where the achievements menu
// reads it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh2 {

class GameProgress;
class GameTracker;

// One level's rule: the condition on its tracker, the achievement, its act and
// the act's percentage once this level is won.
struct LevelCheck {
  std::string_view level;
  bool (*condition)(const GameTracker&);
  std::string_view achievement;
  std::string_view act;
  double act_percent;
};
const std::array<LevelCheck, 18>& LEVEL_CHECKS();
// The check of a level, or null for a level without one.
const LevelCheck* level_check(std::string_view level);

// The combined achievement and its shares.
inline constexpr std::string_view SUPER_BULLET = "superBullet";
struct Share {
  std::string_view achievement;
  double percent;
};
inline constexpr std::array<Share, 3> SUPER_BULLET_SHARES = {{{"level_6", 33}, {"level_12", 33}, {"level_11b", 34}}};
inline constexpr std::array<std::string_view, 3> SUPER_BULLET_LEVELS = {"vh2_6", "vh2_11b", "vh2_12"};

// Running achievements and their divisors.
inline constexpr std::string_view STEPS_10K_ID = "10000steps";
inline constexpr std::string_view STEPS_1M_ID = "1000000steps";
inline constexpr std::string_view MEMORY_LOST_ID = "memoryLost";
inline constexpr std::string_view KILL_25_ID = "kill25";
inline constexpr std::string_view KILL_100_ID = "kil100";  // spelt with one "l" in every save
inline constexpr std::string_view KILL_500_ID = "kill500";
inline constexpr double STEPS_10K = 10000.0;
// Completes at 84,390 position reports, whatever the name says.
inline constexpr double STEPS_1M_DIVISOR = 84390.0;
inline constexpr double MEMORIES_LOST_DIVISOR = 24.0;

// The percentage reported for a kill total: computed in single precision, as
// the stored values always were.
float kill_percent(std::int64_t kills, float divisor);

// Reports of the running achievements; the progress store's setters call them.
void report_step_achievements(GameProgress& progress, std::int64_t total_steps);
void report_memory_lost_achievement(GameProgress& progress, std::int64_t memories_lost);
void report_kill_achievements(GameProgress& progress, std::int64_t total_kills);

// On a win: tests the level's rule, reports the achievement (and the combined
// one for its levels), reports the act, writes the save. The earned
// identifier, or none.
std::optional<std::string> check_achievements_for_level(GameProgress& progress, const GameTracker& tracker,
                                                        std::string_view level);
void check_super_bullet(GameProgress& progress);
// On every win and loss: the level's steps join the saved total.
void update_stats_and_achievements(GameProgress& progress, const GameTracker& tracker);

}  // namespace vh2
