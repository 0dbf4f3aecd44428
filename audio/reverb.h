#pragma once
// A level's reverb is three numbers (room size, dampening, volume) whose meaning
// is a reduced Freeverb: six combs, three allpasses. The game never runs that
// model while playing; it evaluates closed forms of it and fits OpenAL Soft's
// EFX reverb to them (decay at two frequencies, loudness, first echo).
#include <array>
#include <string>
#include <vector>

namespace vh2::reverb {

// The reference model.
inline constexpr double SAMPLE_RATE = 44100.0;
inline constexpr std::array<int, 6> COMB_TUNING = {1116, 1188, 1277, 1356, 1422, 1491};
inline constexpr std::array<int, 3> ALLPASS_TUNING = {556, 441, 341};
inline constexpr double ALLPASS_FEEDBACK = 0.5;
inline constexpr double FIXED_GAIN = 0.015;
inline constexpr double ROOM_SCALE = 0.28;
inline constexpr double ROOM_OFFSET = 0.3;
inline constexpr double DAMP_SCALE = 0.004;
inline constexpr double ROOM_SIZE_MAX = 2.3;

// The fitting.
inline constexpr double ROOM_SIZE_MIN = 0.01;
inline constexpr double DAMPENING_MAX = 100.0;
inline constexpr double VOLUME_MAX = 8.0;
inline constexpr double EFX_MID_HZ = 1000.0;
inline constexpr double EFX_HF_HZ = 5000.0;
inline constexpr double EFX_ENERGY_MATCH = 1.015;
inline constexpr double LATE_REVERB_DELAY = 1116.0 / 44100.0;
// Points of the impulse response summed for the energy (about 11.9 s).
inline constexpr int ENERGY_POINTS = 1 << 19;

struct Coefficients {
  double feedback;  // comb feedback f
  double damp1;     // the comb loops' low-pass coefficient
};

// The model's coefficients; room clamped to [0, 2.3], dampening to [0, 100].
Coefficients coefficients(double room_size, double dampening);
// The model's 60 dB decay time in seconds at one frequency (infinite when the
// loop gain reaches 1, 0 when it is 0 or less): the mean over the six combs.
double loop_decay(double room_size, double dampening, double hz);
// Energy of the model's impulse response at volume 1, from its frequency
// response on an ENERGY_POINTS grid. Cached for the run by the pair rounded to
// 4 decimals (and computed at the rounded pair, so the cache never depends on
// which value of a key came first).
double freeverb_energy(double room_size, double dampening);
// The same sum worked out every time, uncached.
double energy_on_grid(double room_size, double dampening);

// The room every run starts in (the audio engine's defaults) and its energy,
// worked out ahead by energy_on_grid: the sum takes tens of milliseconds, and
// the engine fits its reverb while it opens, before the first sound can play.
inline constexpr double STARTING_ROOM_SIZE = 2.1;
inline constexpr double STARTING_DAMPENING = 5.0;
inline constexpr double STARTING_ROOM_ENERGY = 0.071199206264856013;

struct Param {
  std::string name;  // the EFX reverb parameter without its AL_REVERB_ prefix
  double value;
};
// The EFX reverb parameters for the three numbers, in the order they are written.
// Out-of-range values are clamped, never refused.
std::vector<Param> reverb_params(double room_size, double dampening, double volume);
// One parameter of a reverb_params result by name; throws std::out_of_range.
double param(const std::vector<Param>& params, const std::string& name);

}  // namespace vh2::reverb
