#pragma once
// How a loop sounds across its wrap, where its last sample is followed by its
// first: the step between them, and the change of level, each against the
// largest the sound makes anywhere inside itself. A loop played over and over
// should not be told from a sound that just goes on.
#include <string>

#include "audio/decode.h"

namespace vh2::test {

struct LoopSeam {
  double wrap_step = 0;     // |first sample - last sample|, full scale 1
  double largest_step = 0;  // the largest step between neighbouring samples inside
  // Levels (RMS, dB) of 50 ms windows; the floor is 60 dB under the loudest.
  double level_change = 0;  // the first window's level minus the last one's
  double largest_rise = 0;  // the largest rise from one window to the next inside (windows 5 ms apart)
  double largest_drop = 0;  // the same for a fall
};

// Measures the first channel of a sound at least 0.2 s long.
LoopSeam measure_seam(const Pcm& pcm);

// What a listener would hear at the wrap, empty when nothing: a step larger
// than any inside (a click), a fall of level larger than any inside (a cut)
// and, for a steady sound (no start of its own: a hum, a noise bed), a rise
// larger than any inside. A loop that starts with its own call or note rises
// into it at every wrap, as it does the first time.
std::string seam_faults(const LoopSeam& seam, bool steady);

}  // namespace vh2::test
