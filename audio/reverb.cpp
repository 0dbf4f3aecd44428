/*
 * Turns a level's room size, dampening and volume into EFX reverb settings by computing on a
 * Freeverb-like model instead of running it. reverb_params() clamps the inputs, takes decay times
 * at two frequencies from loop_decay() and loudness from freeverb_energy(), which caches the
 * costly sum of energy_on_grid(). Both paths get the model's feedback and damping from
 * coefficients(), so they describe the same room.
 */
#include "audio/reverb.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace vh2::reverb {

namespace {

using cd = std::complex<double>;

// a / b without the library's overflow-careful (and slow) complex division;
// the values here are all of moderate size.
inline cd divide(cd a, cd b) {
  const double n = b.real() * b.real() + b.imag() * b.imag();
  return {(a.real() * b.real() + a.imag() * b.imag()) / n, (a.imag() * b.real() - a.real() * b.imag()) / n};
}

}  // namespace

// Evaluates the model's frequency response at points around the unit circle and sums its squared
// magnitude. By Parseval's theorem, that sum divided by N is the energy of the impulse response,
// wrapped to N samples.
double energy_on_grid(double room_size, double dampening) {
  const auto [f, damp1] = coefficients(room_size, dampening);
  const double damp2 = 1.0 - damp1;
  constexpr int N = ENERGY_POINTS;
  constexpr int kDelays = 10;  // z^-1, six combs, three allpasses
  std::array<int, kDelays> delay{};
  delay[0] = 1;
  for (int i = 0; i < 6; ++i) delay[static_cast<std::size_t>(1 + i)] = COMB_TUNING[static_cast<std::size_t>(i)];
  for (int i = 0; i < 3; ++i) delay[static_cast<std::size_t>(7 + i)] = ALLPASS_TUNING[static_cast<std::size_t>(i)];

  // z^-D at grid point k is e^(-j 2 pi k D / N); it is advanced by one rotation
  // per point and re-anchored exactly every 1024 points so rounding cannot drift.
  std::array<cd, kDelays> z{}, step{};
  auto exact = [&](std::int64_t k, int d) {
    // Reducing k * d modulo N keeps the angle within one turn, so cos and sin get a small
    // argument.
    const std::int64_t m = (k * d) % N;
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(m) / N;
    return cd(std::cos(angle), std::sin(angle));
  };
  for (std::size_t i = 0; i < kDelays; ++i) step[i] = exact(1, delay[i]);

  double sum = 0.0;
  for (int k = 0; k <= N / 2; ++k) {
    // Also true at k = 0, which gives z its first values.
    if ((k & 1023) == 0) {
      for (std::size_t i = 0; i < kDelays; ++i) z[i] = exact(k, delay[i]);
    }
    // The one-pole low-pass inside each comb's feedback loop. Its gain at 0 Hz is 1, so dampening
    // shortens the high frequencies and leaves the lowest decay to f alone.
    const cd lowpass = divide(cd(damp2, 0.0), cd(1.0, 0.0) - damp1 * z[0]);
    const cd loop = f * lowpass;
    cd combs(0.0, 0.0);
    // The six combs run in parallel, so their complex outputs are added before the magnitude is
    // taken; the allpasses follow in series and multiply.
    for (std::size_t i = 1; i <= 6; ++i) combs += divide(z[i], cd(1.0, 0.0) - loop * z[i]);
    double allpass2 = 1.0;
    for (std::size_t i = 7; i < kDelays; ++i) {
      const double c = z[i].real();  // |1.5 z - 1|^2 / |1 - 0.5 z|^2 depends on cos only
      // These sections are not flat: the factor is 1 at c = 1 and 6.25 / 2.25, about 2.78, at c =
      // -1.
      allpass2 *= (3.25 - 3.0 * c) / (1.25 - c);
    }
    const double h2 = FIXED_GAIN * FIXED_GAIN * std::norm(combs) * allpass2;
    // A real impulse response has a mirrored spectrum, so half the grid is enough: inner points
    // count twice, while the first and last are their own mirror.
    sum += (k == 0 || k == N / 2) ? h2 : 2.0 * h2;
    for (std::size_t i = 0; i < kDelays; ++i) z[i] *= step[i];
  }
  return sum / N;
}

Coefficients coefficients(double room_size, double dampening) {
  // The upper clamp keeps the feedback at most 2.3 * 0.28 + 0.3 = 0.944, below 1, so the combs die
  // away.
  const double room = std::clamp(room_size, 0.0, ROOM_SIZE_MAX);
  const double damp = std::clamp(dampening, 0.0, DAMPENING_MAX);
  return {room * ROOM_SCALE + ROOM_OFFSET, damp * DAMP_SCALE};
}

double loop_decay(double room_size, double dampening, double hz) {
  const auto [f, damp1] = coefficients(room_size, dampening);
  const double w = 2.0 * std::numbers::pi * hz / SAMPLE_RATE;
  // Gain of one trip round a comb loop at this frequency: the feedback times the low-pass
  // magnitude.
  const double g = f * (1.0 - damp1) / std::abs(cd(1.0, 0.0) - damp1 * std::polar(1.0, -w));
  if (g >= 1.0) return std::numeric_limits<double>::infinity();
  if (g <= 0.0) return 0.0;
  double total = 0.0;
  // One trip takes d samples and changes the level by 20 * log10(g) dB, so 60 dB takes -3 /
  // log10(g) trips. With g = 0.9 and d = 1116 that is about 65.6 trips, or 1.66 s.
  for (int d : COMB_TUNING) total += -3.0 * d / (SAMPLE_RATE * std::log10(g));
  return total / static_cast<double>(COMB_TUNING.size());
}

// The preset entry bypasses the calculation, so STARTING_ROOM_ENERGY must be worked out again
// whenever a constant of the model changes.
double freeverb_energy(double room_size, double dampening) {
  // The engine's starting room is known before the run: its entry saves the
  // sum over the grid while the engine opens, ahead of the first sound.
  static std::map<std::pair<long long, long long>, double> cache = {
      {{std::llround(STARTING_ROOM_SIZE * 10000.0), std::llround(STARTING_DAMPENING * 10000.0)},
       STARTING_ROOM_ENERGY}};
  const long long room_key = std::llround(room_size * 10000.0);
  const long long damp_key = std::llround(dampening * 10000.0);
  auto key = std::make_pair(room_key, damp_key);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const double energy = energy_on_grid(room_key / 10000.0, damp_key / 10000.0);
  cache.emplace(key, energy);
  return energy;
}

std::vector<Param> reverb_params(double room_size, double dampening, double volume) {
  const double room = std::clamp(room_size, ROOM_SIZE_MIN, ROOM_SIZE_MAX);
  const double damp = std::clamp(dampening, 0.0, DAMPENING_MAX);
  const double vol = std::clamp(volume, 0.0, VOLUME_MAX);
  const double mid = loop_decay(room, damp, EFX_MID_HZ);
  const double hf = loop_decay(room, damp, EFX_HF_HZ);
  // Energy grows with the square of amplitude, hence the root before scaling by volume.
  const double total = vol * std::sqrt(freeverb_energy(room, damp)) * EFX_ENERGY_MATCH;
  const double gain = std::min(1.0, total);
  // GAIN stops at 1, so any excess goes to the late reverb gain. The starting room at volume 8 has
  // a total of about 2.17, giving gain 1 and late 2.17; at volume 1 it is 0.27 with late 1. Zero
  // volume takes the other branch and avoids 0 / 0.
  const double late = gain > 0.0 ? std::min(10.0, total / gain) : 1.0;
  double ratio = mid == 0.0 ? 1.0 : hf / mid;
  if (std::isnan(ratio)) ratio = 1.0;  // both infinite: not reachable inside the clamps
  // Early reflections are silenced, leaving the late reverb, which starts after the shortest
  // comb's delay of about 25 ms. GAINHF stays at 1, so high-frequency loss comes from the decay
  // ratio alone.
  return {
      {"DECAY_TIME", std::clamp(mid, 0.1, 20.0)},
      {"DECAY_HFRATIO", std::clamp(ratio, 0.1, 2.0)},
      {"GAIN", gain},
      {"GAINHF", 1.0},
      {"DIFFUSION", 1.0},
      {"DENSITY", 1.0},
      {"REFLECTIONS_GAIN", 0.0},
      {"REFLECTIONS_DELAY", 0.0},
      {"LATE_REVERB_GAIN", late},
      {"LATE_REVERB_DELAY", LATE_REVERB_DELAY},
      {"AIR_ABSORPTION_GAINHF", 1.0},
      {"ROOM_ROLLOFF_FACTOR", 0.0},
      {"DECAY_HFLIMIT", 0.0},
  };
}

double param(const std::vector<Param>& params, const std::string& name) {
  for (const auto& p : params) {
    if (p.name == name) return p.value;
  }
  throw std::out_of_range("no reverb parameter " + name);
}

}  // namespace vh2::reverb
