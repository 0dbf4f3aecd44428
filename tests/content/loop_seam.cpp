/*
 * Judges a loop's wrap by the sound's own behaviour instead of fixed limits. measure_seam reduces
 * the samples to steps and level changes, at the wrap and inside; seam_faults then only compares
 * each pair and words what exceeds its limit.
 */
#include "tests/content/loop_seam.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vh2::test {

LoopSeam measure_seam(const Pcm& pcm) {
  const std::size_t n = pcm.frames();
  const auto window = static_cast<std::size_t>(pcm.sample_rate / 20);
  const auto hop = static_cast<std::size_t>(pcm.sample_rate / 200);
  // At 22050 Hz, window is 1102 and hop 110, so 4408 frames are the fewest accepted. A hop of 0
  // would keep the loops below from advancing.
  if (pcm.channels < 1 || window == 0 || hop == 0 || n < 4 * window) throw std::invalid_argument("too short a sound");
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = pcm.samples[i * static_cast<std::size_t>(pcm.channels)] / 32768.0;

  LoopSeam seam;
  seam.wrap_step = std::abs(x.front() - x.back());
  for (std::size_t i = 1; i < n; ++i) seam.largest_step = std::max(seam.largest_step, std::abs(x[i] - x[i - 1]));

  // Running sums of squares: any window's energy is one subtraction, however many windows overlap.
  std::vector<double> energy(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) energy[i + 1] = energy[i] + x[i] * x[i];
  const auto raw_level = [&](std::size_t from) {
    const double mean = (energy[from + window] - energy[from]) / static_cast<double>(window);
    // Digital silence gives -180 dB here, not minus infinity.
    return 10.0 * std::log10(std::max(mean, 1e-18));
  };
  double loudest = -180.0;
  for (std::size_t t = 0; t + window <= n; t += hop) loudest = std::max(loudest, raw_level(t));
  // With the loudest window at -20 dB, one at -95 counts as -80, so changes among near-silent
  // windows don't raise the limits.
  const auto level = [&](std::size_t from) { return std::max(raw_level(from), loudest - 60.0); };
  for (std::size_t t = 0; t + 2 * window <= n; t += hop) {
    const double change = level(t + window) - level(t);
    seam.largest_rise = std::max(seam.largest_rise, change);
    seam.largest_drop = std::max(seam.largest_drop, -change);
  }
  // Positive when the wrap gets louder.
  seam.level_change = level(0) - level(n - window);
  return seam;
}

std::string seam_faults(const LoopSeam& seam, bool steady) {
  std::ostringstream out;
  out.precision(3);
  // If largest_step is 0, all samples are equal and wrap_step is 0 too, so this never divides by
  // zero.
  if (seam.wrap_step > seam.largest_step)
    out << "a click: the step across the wrap is " << seam.wrap_step / seam.largest_step
        << " times the largest inside (" << seam.wrap_step << " against " << seam.largest_step << "). ";
  if (-seam.level_change > seam.largest_drop)
    out << "a cut: the level falls " << -seam.level_change << " dB across the wrap, at most " << seam.largest_drop
        << " dB inside. ";
  if (steady && seam.level_change > seam.largest_rise)
    out << "a jump: the level rises " << seam.level_change << " dB across the wrap, at most " << seam.largest_rise
        << " dB inside. ";
  return out.str();
}

}  // namespace vh2::test
