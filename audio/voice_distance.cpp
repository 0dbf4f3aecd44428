/*
 * Gives recorded lines their own reference distance and wet cap, and passes other sounds' values
 * through.
 */
#include "audio/voice_distance.h"

#include <algorithm>

#include "audio/sound_kind.h"

namespace vh2 {

bool is_voice(std::string_view kind, std::string_view name) { return kind_of(kind, name) == "speech"; }

double reference_distance_for(std::string_view kind, std::string_view name, double engine_reference) {
  return is_voice(kind, name) ? VOICE_REFERENCE_DISTANCE : engine_reference;
}

ReverbMix reverb_mix_for(std::string_view kind, std::string_view name, ReverbMix mix) {
  if (is_voice(kind, name)) {
    mix.max_wet_send = std::min(mix.max_wet_send, VOICE_MAX_WET_SEND);
    // Keeps the minimum from exceeding the capped maximum: 0.2 to 0.3 becomes 0.15 to 0.15.
    mix.min_wet_send = std::min(mix.min_wet_send, mix.max_wet_send);
  }
  return mix;
}

}  // namespace vh2
