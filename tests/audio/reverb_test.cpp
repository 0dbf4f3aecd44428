/*
 * Checks the energy, decay and effect parameters computed for a room size, dampening and volume. A
 * plain sample-by-sample simulation serves as an independent yardstick for the closed-form energy,
 * and tables of reference values pin the parameters derived from them. Further tests cover
 * clamping, the order of the parameter list, the sharing of energies between nearly equal inputs
 * and the direction in which decay moves.
 */
#include "audio/reverb.h"

#include <gtest/gtest.h>

#include <vector>

namespace vh2::reverb {
namespace {

// The reference model run sample by sample on a unit impulse: the energy the
// closed form must reproduce.
double time_domain_energy(double room, double damp, int samples) {
  // Room 1.5 with damp 50 gives a feedback of 0.72 and a filter split of 0.2 and 0.8. Even room
  // 2.3 gives only 0.944; below 1 the loops die away and the energy sum converges.
  const double f = room * 0.28 + 0.3;
  const double damp1 = damp * 0.004;
  const double damp2 = 1.0 - damp1;
  struct Line {
    std::vector<double> buf;
    std::size_t i = 0;
    double store = 0.0;
  };
  std::vector<Line> combs, allpasses;
  // Lengths are delays in samples. The combs run side by side and are summed; the allpasses follow
  // one after another.
  for (int d : {1116, 1188, 1277, 1356, 1422, 1491}) combs.push_back(Line{std::vector<double>(d), 0, 0.0});
  for (int d : {556, 441, 341}) allpasses.push_back(Line{std::vector<double>(d), 0, 0.0});
  double energy = 0.0;
  for (int n = 0; n < samples; ++n) {
    const double in = (n == 0 ? 1.0 : 0.0) * 0.015;
    double acc = 0.0;
    for (auto& c : combs) {
      const double out = c.buf[c.i];
      // A one-pole lowpass inside the loop: its weights add up to 1, so low frequencies keep the
      // full feedback and higher ones lose more on each trip round.
      c.store = out * damp2 + c.store * damp1;
      c.buf[c.i] = in + c.store * f;
      c.i = (c.i + 1) % c.buf.size();
      acc += out;
    }
    for (auto& a : allpasses) {
      const double b = a.buf[a.i];
      // The buffer must be written before acc changes, since both lines need the stage's input;
      // the new acc then feeds the next allpass.
      a.buf[a.i] = acc + b * 0.5;
      acc = b - acc;
      a.i = (a.i + 1) % a.buf.size();
    }
    energy += acc * acc;
  }
  return energy;
}

TEST(ReverbEnergy, ClosedFormMatchesRunningTheModel) {
  struct Pair {
    double room, damp;
  };
  for (auto p : {Pair{1.5, 50}, Pair{2.1, 5}, Pair{0.3, 100}, Pair{2.3, 0}}) {
    const double model = time_domain_energy(p.room, p.damp, ENERGY_POINTS);
    // Compared as a ratio because the energies are small, around 0.03 for the first pair, where an
    // absolute tolerance would say little.
    EXPECT_NEAR(freeverb_energy(p.room, p.damp) / model, 1.0, 1e-6) << p.room << " / " << p.damp;
  }
}

// The starting room's energy is written into the program: a change to the model
// or its grid must change the constant too.
TEST(ReverbEnergy, StartingRoomConstantIsTheModelsEnergy) {
  EXPECT_NEAR(energy_on_grid(STARTING_ROOM_SIZE, STARTING_DAMPENING) / STARTING_ROOM_ENERGY, 1.0, 1e-12);
}

struct ParamsCase {
  double room, damp, volume;
  double energy;  // negative: not checked
  double decay, hfratio, gain, late;
};

class ReverbParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ReverbParams, ReferenceValues) {
  const auto& c = GetParam();
  auto p = reverb_params(c.room, c.damp, c.volume);
  // Energy depends on room and damp alone, so rows that differ from an earlier one just in volume
  // skip it.
  if (c.energy >= 0) {
    EXPECT_NEAR(freeverb_energy(c.room, c.damp), c.energy, 5e-7);
  }
  EXPECT_NEAR(param(p, "DECAY_TIME"), c.decay, 5e-4);
  EXPECT_NEAR(param(p, "DECAY_HFRATIO"), c.hfratio, 5e-4);
  EXPECT_NEAR(param(p, "GAIN"), c.gain, 5e-5);
  EXPECT_NEAR(param(p, "LATE_REVERB_GAIN"), c.late, 5e-4);
}

// GAIN stops at 1.0 and the excess moves to the late gain: volume 8 asks for 8 * 0.2708, about
// 2.167, which appears as 1.0 and 2.167. At volume 0 GAIN is 0 and the late gain stays 1.0.
INSTANTIATE_TEST_SUITE_P(Cases, ReverbParams,
                         ::testing::Values(ParamsCase{1.5, 50, 1, 0.026922, 0.618, 0.831, 0.1665, 1.0},
                                           ParamsCase{2.1, 5, 1, 0.071199, 1.722, 0.961, 0.2708, 1.0},
                                           ParamsCase{2.1, 5, 8, -1, 1.722, 0.961, 1.0, 2.167},
                                           ParamsCase{2.1, 5, 0, -1, 1.722, 0.961, 0.0, 1.0}));

TEST(ReverbParams, OutOfRangeValuesAreClamped) {
  struct Case {
    double room, damp, volume;
    double as_room, as_damp, as_volume;
  };
  // Each row pairs an input with the limit it must land on: room 0.01 to 2.3, damp 0 to 100,
  // volume 0 to 8. Results are compared exactly, since clamped inputs go through the same
  // arithmetic.
  for (auto c : {Case{5, 50, 1, 2.3, 50, 1}, Case{0, 50, 1, 0.01, 50, 1}, Case{-3, 50, 1, 0.01, 50, 1},
                 Case{1.5, -10, 1, 1.5, 0, 1}, Case{1.5, 400, 1, 1.5, 100, 1}, Case{1.5, 50, 20, 1.5, 50, 8},
                 Case{1.5, 50, -1, 1.5, 50, 0}}) {
    auto a = reverb_params(c.room, c.damp, c.volume);
    auto b = reverb_params(c.as_room, c.as_damp, c.as_volume);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].value, b[i].value) << a[i].name << " " << c.room;
  }
}

TEST(ReverbParams, FixedParametersInTheirOrder) {
  auto p = reverb_params(1.5, 50, 1);
  std::vector<std::string> names;
  for (const auto& x : p) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DECAY_TIME", "DECAY_HFRATIO", "GAIN", "GAINHF", "DIFFUSION", "DENSITY",
                                             "REFLECTIONS_GAIN", "REFLECTIONS_DELAY", "LATE_REVERB_GAIN",
                                             "LATE_REVERB_DELAY", "AIR_ABSORPTION_GAINHF", "ROOM_ROLLOFF_FACTOR",
                                             "DECAY_HFLIMIT"}));
  EXPECT_EQ(param(p, "GAINHF"), 1.0);
  EXPECT_EQ(param(p, "REFLECTIONS_GAIN"), 0.0);
  // This equals 1116 / 44100 seconds, the shortest comb delay in the model above.
  EXPECT_NEAR(param(p, "LATE_REVERB_DELAY"), 0.0253061, 1e-7);
  EXPECT_EQ(param(p, "ROOM_ROLLOFF_FACTOR"), 0.0);
  EXPECT_EQ(param(p, "DECAY_HFLIMIT"), 0.0);
  EXPECT_THROW(param(p, "ECHO_TIME"), std::out_of_range);
}

TEST(ReverbEnergy, NearlyEqualPairsShareOneCachedValue) {
  EXPECT_EQ(freeverb_energy(1.50001, 50), freeverb_energy(1.5, 50));
  EXPECT_EQ(freeverb_energy(2.1, 5.00004), freeverb_energy(2.1, 5));
  // The sharing must stay fine-grained: a room step of 0.00001 falls together with 1.5, but 0.0001
  // must still give its own energy.
  EXPECT_NE(freeverb_energy(1.5001, 50), freeverb_energy(1.5, 50));
}

TEST(ReverbDecay, LongerRoomsAndLessDampingDecaySlower) {
  EXPECT_GT(loop_decay(2.0, 20, 1000), loop_decay(1.0, 20, 1000));
  EXPECT_GT(loop_decay(1.5, 10, 1000), loop_decay(1.5, 80, 1000));
  // dampening shortens the treble more than the middle
  EXPECT_LT(loop_decay(1.5, 80, 5000), loop_decay(1.5, 80, 1000));
  // With no dampening the loop filter passes its input unchanged, so every frequency decays alike.
  EXPECT_NEAR(loop_decay(1.5, 0, 5000), loop_decay(1.5, 0, 1000), 1e-12);
}

}  // namespace
}  // namespace vh2::reverb
