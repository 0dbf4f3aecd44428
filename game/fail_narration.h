#pragma once
// What the player hears after losing a level: the first of the level's fail
// narrations not yet heard, a heard one again on the later levels, or on the
// early levels one of the lost memories, counted round from 1 to 25.
#include <optional>
#include <string>

#include "core/random.h"

namespace vh2 {

class GameProgress;
class SoundBank;

inline constexpr int LOST_MEMORY_MAX_LEVEL = 5;
inline constexpr int LOST_MEMORY_WRAP = 26;

// The integer at the start of the second "_"-separated piece of a level's
// name: vh2_Intro is 0, vh2_5a is 5; 0 without a "_".
int fail_level_number(const std::string& level);

// Chooses the narration for a loss of `level` with `cause` (empty: any) from
// the menu playlist's names, in playlist order, and records the choice: a
// narration is marked as heard, a lost memory moves and saves the count.
// None when there is nothing to play.
std::optional<std::string> choose_fail_narration(const SoundBank* menu_bank, GameProgress& progress,
                                                 const std::string& level, const std::string& cause, Rng& rng);

}  // namespace vh2
