#pragma once
// How a sound's gain, dry level and reverb send become the three numbers OpenAL
// takes: the source gain, the direct-path filter gain and the send filter gain.
#include <optional>
#include <utility>

namespace vh2 {

// A one-channel file played plain is copied to both ears; each gets half.
inline constexpr double PLAIN_CENTRE_GAIN = 0.5;

struct Mix {
  double gain = 1.0;    // the source's AL_GAIN
  double direct = 1.0;  // the direct path's flat filter gain (1: no filter)
  double send = 0.0;    // the reverb send's flat filter gain (1: no filter)
  bool operator==(const Mix&) const = default;
};

struct MixInput {
  double gain = 1.0;
  bool plain_mono = false;  // playing plain from a one-channel file
  bool spatialized = false;
  bool send_to_reverb = false;
  double dry_gain = 1.0;
  double wet_gain = 0.0;
  bool engine_has_reverb = true;
};

// Filter gains cannot exceed 1, so the larger of dry and wet rides on the source
// gain and the filters carry the ratio. Without a reverb in the engine the send
// cannot exist and both levels fold into the gain.
Mix compute_mix(const MixInput& in);

// Distance-driven dry/wet split: near sounds are dry, far ones wetter.
struct ReverbMix {
  bool auto_mix = true;
  double min_distance = 1.0;    // pixels
  double max_distance = 100.0;  // pixels; must be above min_distance
  double min_wet_send = 0.05;
  double max_wet_send = 0.3;
};

// (dry, wet) for a sound at that distance (pixels) from the head.
std::pair<double, double> auto_dry_wet(double distance, const ReverbMix& mix);

}  // namespace vh2
