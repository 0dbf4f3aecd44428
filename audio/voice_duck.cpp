#include "audio/voice_duck.h"

#include <algorithm>
#include <cmath>

namespace vh2 {

bool VoiceDuck::step(bool voice_playing, double dt) {
  if (!(dt > 0.0)) return false;
  const double before = depth_;
  if (voice_playing) {
    quiet_ = 0.0;
    depth_ = std::min(1.0, depth_ + dt / ATTACK);
  } else {
    // The hold counts from the line's end; what is left of this step after it releases.
    const double held = std::clamp(HOLD - quiet_, 0.0, dt);
    quiet_ += dt;
    depth_ = std::max(0.0, depth_ - (dt - held) / RELEASE);
  }
  return depth_ != before;
}

double VoiceDuck::gain() const { return std::pow(10.0, db() / 20.0); }

}  // namespace vh2
