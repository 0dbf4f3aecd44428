/*
 * Judges a won level against a table of rules and turns running totals into percentages, storing
 * both through GameProgress. The progress setters call the running reports here, so adding a
 * level's steps to the total also updates the step achievements. Percentages may exceed 100 when
 * computed: submit_achievement caps them and leaves a completed achievement as it is.
 */
#include "save/achievements.h"

#include <algorithm>

#include "save/game_progress.h"
#include "save/game_tracker.h"
#include "util/saturating.h"

namespace vh2 {

namespace {

// Time limits compare in single precision: 1800 ticks of 0.05 s add up to
// 90.0009 in a float, so that level must be won by its 1799th tick.
bool within(const GameTracker& t, float limit) { return !(t.time_elapsed > limit); }

// The comparisons are strict: "> 9" asks for at least ten, "< 22" allows at most 21. The equality
// of shots and kills also holds at zero for both, so vh2_11b and vh2_12 add a minimum of 21 and 20
// kills.
const std::array<LevelCheck, 18> CHECKS = {{
    {"vh2_1", [](const GameTracker& t) { return t.nb_trips == 0; }, "level_1", "act1", 20},
    {"vh2_2", [](const GameTracker& t) { return t.nb_claps > 9; }, "level_2", "act1", 40},
    {"vh2_3", [](const GameTracker& t) { return t.collectibles_collected == 5; }, "level_3", "act1", 60},
    {"vh2_4", [](const GameTracker& t) { return t.nb_claps == 0; }, "level_4", "act1", 80},
    {"vh2_5", [](const GameTracker& t) { return within(t, 90.0f); }, "level_5", "act1", 100},
    {"vh2_6", [](const GameTracker& t) { return t.nb_shoots < 22 && t.nb_shoots == t.nb_enemies_killed; }, "level_6",
     "act2", 15},
    {"vh2_7", [](const GameTracker& t) { return within(t, 140.0f); }, "level_7", "act2", 30},
    {"vh2_8", [](const GameTracker& t) { return t.nb_claps == 0; }, "level_8", "act2", 45},
    {"vh2_9", [](const GameTracker& t) { return within(t, 130.0f); }, "level_9", "act2", 60},
    {"vh2_10", [](const GameTracker& t) { return t.nb_throws < 21; }, "level_10", "act2", 75},
    {"vh2_11b", [](const GameTracker& t) { return t.nb_enemies_killed > 20 && t.nb_shoots == t.nb_enemies_killed; },
     "level_11b", "act2", 100},
    {"vh2_12", [](const GameTracker& t) { return t.nb_enemies_killed > 19 && t.nb_shoots == t.nb_enemies_killed; },
     "level_12", "act3", 15},
    {"vh2_13", [](const GameTracker& t) { return t.collectibles_collected == 13; }, "level_13", "act3", 30},
    {"vh2_14", [](const GameTracker& t) { return t.collectibles_collected == 7; }, "level_14", "act3", 45},
    {"vh2_15", [](const GameTracker& t) { return t.nb_penguins_killed > 9; }, "level_15", "act3", 60},
    {"vh2_16", [](const GameTracker& t) { return t.enemies_alerted < 5; }, "level_16", "act3", 75},
    {"vh2_17", [](const GameTracker& t) { return within(t, 240.0f); }, "level_17", "act3", 90},
    {"vh2_18", [](const GameTracker& t) { return t.nb_beats == 3; }, "level_18", "act3", 100},
}};

}  // namespace

const std::array<LevelCheck, 18>& LEVEL_CHECKS() { return CHECKS; }

// The pointer leads into the constant table, so it stays valid and the caller must not free it.
const LevelCheck* level_check(std::string_view level) {
  for (const LevelCheck& check : CHECKS)
    if (check.level == level) return &check;
  return nullptr;
}

float kill_percent(std::int64_t kills, float divisor) {
  // Dividing before multiplying is part of the result, as another order may round differently. 5
  // kills against 25 give 0.2, then 20; 30 kills give about 120.
  const float quotient = static_cast<float>(kills) / divisor;
  return quotient * 100.0f;
}

void report_step_achievements(GameProgress& progress, std::int64_t total_steps) {
  const double steps = static_cast<double>(total_steps);
  // 5000 steps report 50 here and about 5.9 on the next line.
  progress.submit_achievement(std::string(STEPS_10K_ID), steps / STEPS_10K * 100.0);
  progress.submit_achievement(std::string(STEPS_1M_ID), steps / STEPS_1M_DIVISOR * 100.0);
}

void report_memory_lost_achievement(GameProgress& progress, std::int64_t memories_lost) {
  progress.submit_achievement(std::string(MEMORY_LOST_ID),
                              static_cast<double>(memories_lost) / MEMORIES_LOST_DIVISOR * 100.0);
}

// One total feeds three achievements: 25 kills report 100, 25 and 5 percent.
void report_kill_achievements(GameProgress& progress, std::int64_t total_kills) {
  progress.submit_achievement(std::string(KILL_25_ID), kill_percent(total_kills, 25.0f));
  progress.submit_achievement(std::string(KILL_100_ID), kill_percent(total_kills, 100.0f));
  progress.submit_achievement(std::string(KILL_500_ID), kill_percent(total_kills, 500.0f));
}

void check_super_bullet(GameProgress& progress) {
  // The sum is rebuilt from the completed achievements on each call, so the order of wins doesn't
  // matter and a replay adds nothing twice. Level_6 and level_11b give 67; only all three reach
  // 100.
  double sum = 0.0;
  for (const Share& share : SUPER_BULLET_SHARES)
    if (progress.achievement_completed(std::string(share.achievement))) sum += share.percent;
  progress.submit_achievement(std::string(SUPER_BULLET), sum);
}

std::optional<std::string> check_achievements_for_level(GameProgress& progress, const GameTracker& tracker,
                                                        std::string_view level) {
  std::optional<std::string> earned;
  if (const LevelCheck* check = level_check(level)) {
    if (check->condition(tracker)) {
      earned = std::string(check->achievement);
      // This must come before the combined check, which reads back whether this very achievement
      // is complete. At 100 the store also sets a plain flag under the identifier.
      progress.set_percentage_for_achievement(100.0, *earned);
      if (std::find(SUPER_BULLET_LEVELS.begin(), SUPER_BULLET_LEVELS.end(), level) != SUPER_BULLET_LEVELS.end())
        check_super_bullet(progress);
    }
    // The act's figure is reported for any win of a listed level, even when the condition failed.
    // It is a fixed value from the row, not a sum: vh2_3 reports 60 for act1.
    progress.submit_achievement(std::string(check->act), check->act_percent);
  }
  // Runs even for a level without a check. Reports on completed achievements return without
  // writing, so totals held only in memory may still be waiting for this write.
  progress.synchronize();
  // Set whenever the condition is met, including on a repeat win of an achievement already held.
  return earned;
}

void update_stats_and_achievements(GameProgress& progress, const GameTracker& tracker) {
  // Call once per finished level, as a second call with the same tracker adds its steps again. A
  // sum too large stays at the limit instead of wrapping round.
  progress.set_total_steps(saturating_add(progress.total_steps(), tracker.nb_steps));
}

}  // namespace vh2
