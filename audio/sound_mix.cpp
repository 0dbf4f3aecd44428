/*
 * Folds a sound's levels into one source gain and two filter gains, and derives the dry and wet
 * levels from distance.
 */
#include "audio/sound_mix.h"

#include <algorithm>

namespace vh2 {

Mix compute_mix(const MixInput& in) {
  double g = std::max(0.0, in.gain);
  if (in.plain_mono && !in.spatialized) g *= PLAIN_CENTRE_GAIN;
  if (!in.send_to_reverb) return {g, 1.0, 0.0};
  const double dry = std::max(0.0, in.dry_gain);
  const double wet = std::max(0.0, in.wet_gain);
  if (!in.engine_has_reverb) return {g * (dry + wet), 1.0, 0.0};
  const double m = std::max(dry, wet);
  if (m == 0.0) return {0.0, 1.0, 0.0};
  // Gain 0.8, dry 0.5 and wet 0.25 give {0.4, 1.0, 0.5}.
  return {g * m, dry / m, wet / m};
}

std::pair<double, double> auto_dry_wet(double distance, const ReverbMix& mix) {
  double t;
  if (distance < mix.min_distance) {
    t = 0.0;
  } else if (distance > mix.max_distance) {
    t = 1.0;
  } else {
    // With the default mix, 50.5 pixels gives t = 0.5, wet 0.175 and dry 0.825.
    t = (distance - mix.min_distance) / (mix.max_distance - mix.min_distance);
  }
  const double wet = mix.min_wet_send + t * (mix.max_wet_send - mix.min_wet_send);
  return {1.0 - wet, wet};
}

}  // namespace vh2
