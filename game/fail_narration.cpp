/*
 * Chooses in three steps, each tried only if the one before found nothing: an unheard narration, a
 * random heard one, a lost memory. What was heard and the memory count live in GameProgress, so
 * the answer changes from loss to loss.
 */
#include "game/fail_narration.h"

#include <random>
#include <vector>

#include "audio/sound_bank.h"
#include "core/conversions.h"
#include "save/game_progress.h"
#include "util/saturating.h"

namespace vh2 {

int fail_level_number(const std::string& level) {
  const auto first = level.find('_');
  if (first == std::string::npos) return 0;
  const auto second = level.find('_', first + 1);
  return static_cast<int>(ns_int(level.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                     : second - first - 1)));
}

std::optional<std::string> choose_fail_narration(const SoundBank* menu_bank, GameProgress& progress,
                                                 const std::string& level, const std::string& cause, Rng& rng) {
  const int number = fail_level_number(level);
  // For vh2_3 and the cause "fall" this is "vh2_3_fail_fall"; without a cause, "vh2_3_fail"
  // matches the narrations of every cause.
  const std::string prefix = cause.empty() ? level + "_fail" : level + "_fail_" + cause;
  const std::vector<std::string> candidates = menu_bank ? menu_bank->names_in_order(prefix) : std::vector<std::string>{};

  std::optional<std::string> chosen;
  for (const std::string& name : candidates) {
    if (!progress.has_played_level_end_sound(name)) {
      chosen = name;
      break;
    }
  }
  // Level 5 passes both this test and the next: it repeats a narration if it has one and otherwise
  // gets a lost memory.
  if (!chosen && number >= LOST_MEMORY_MAX_LEVEL && !candidates.empty()) {
    std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
    chosen = candidates[pick(rng)];
  }
  if (!chosen && number <= LOST_MEMORY_MAX_LEVEL) {
    std::int64_t count = saturating_add(progress.memories_lost(), 1);
    // After 25 comes 26, which wraps to 1; a negative stored count also restarts at 1.
    if (count >= LOST_MEMORY_WRAP || count < 1) count = 1;
    progress.set_memories_lost(count);
    // The report above writes nothing once its achievement is complete; the
    // count must reach the disk all the same.
    progress.synchronize();
    return "lost_memory_" + std::to_string(count) + "_UOS";
  }
  if (chosen) progress.just_played_level_end_sound(*chosen);
  return chosen;
}

}  // namespace vh2
