#pragma once
// How far a character's voice carries. Every positioned sound fades with
// OpenAL's inverse distance (clamped): full inside its reference distance,
// then reference / distance. With the engine's 0.5 units (31 pixels) a line
// spoken from 170 pixels plays 15 dB under its recorded level, below the
// beacons and footsteps a player hears beside them, and is lost in the mix.
// A voice keeps its full level out to VOICE_REFERENCE_DISTANCE and fades
// beyond it as everything else does: it is still placed through the HRTF (its
// side and the reverb's distance cue stay), it only no longer sinks under
// what plays near the player at the distances characters speak from. The
// reverb's share grows with distance too, and takes its part out of the
// direct sound (a far sound is 70 per cent dry): a voice's share stops at
// VOICE_MAX_WET_SEND, so a far line stays clear and keeps most of its level.
#include <string_view>

#include "audio/sound_mix.h"

namespace vh2 {

// OpenAL units: 200 level pixels at 0.016 units a pixel.
inline constexpr double VOICE_REFERENCE_DISTANCE = 3.2;

// The most of a voice's level that goes to the reverb, however far it is.
inline constexpr double VOICE_MAX_WET_SEND = 0.15;

// Whether a sound is a recorded line (speech, by the data's kind or the name).
bool is_voice(std::string_view kind, std::string_view name);

// A recorded line's reference distance (speech, by the data's kind or the
// name), else the engine's.
double reference_distance_for(std::string_view kind, std::string_view name, double engine_reference);
// A recorded line's reverb mix with its wet share capped, else the mix given.
ReverbMix reverb_mix_for(std::string_view kind, std::string_view name, ReverbMix mix);

}  // namespace vh2
