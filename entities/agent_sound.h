#pragma once
// How every agent and the player start and set up their sounds, and the level
// number the game reads from a level's name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audio/sound_mix.h"

namespace vh2 {

class Sound;
class SoundBank;

// How level data names a sound: exactly, as the start of a name (a random one
// of those), or as a piece of a name (a random one of those).
enum class SoundMatch { EXACT, PREFIX, CONTAINING };

// A sound that level data names. Tiled writes a blank text as "", and an empty
// prefix or piece would match every sound of the bank: an empty name names no
// sound. Every agent and the player look their sounds up through this.
std::shared_ptr<Sound> named_sound(SoundBank& bank, const std::string& name, SoundMatch match);

// The distance-driven reverb mix every sound set up by an agent or the player
// receives: near sounds dry, far ones up to 0.3 wet.
inline constexpr ReverbMix REVERB{
    .auto_mix = true, .min_distance = 1.0, .max_distance = 100.0, .min_wet_send = 0.05, .max_wet_send = 0.3};

// Sets the sound's looping to the flag and starts it from the beginning.
void play(Sound& sound, bool looping = false);
void play(const std::shared_ptr<Sound>& sound, bool looping = false);

// Sets the dry and wet gains, sends to the reverb only when the wet gain is
// above 0, and gives the sound its own copy of REVERB. Nothing for no sound.
void setup_reverb(Sound* sound, double dry_gain, double wet_gain);
void setup_reverb(const std::shared_ptr<Sound>& sound, double dry_gain, double wet_gain);

// The number after the first "_" of a level name, read as a leading integer:
// vh2_15 is 15, vh2_5a is 5, vh2_Intro is 0; 0 for a name without "_".
std::int64_t level_number(std::string_view name);

}  // namespace vh2
