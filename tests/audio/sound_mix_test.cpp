/*
 * Checks two calculations against tables of worked numbers, with no engine involved. compute_mix
 * turns a sound's settings into an overall gain plus a direct and a send level, and auto_dry_wet
 * derives dry and wet shares from a distance. Each table row runs as its own test and prints its
 * text or distance on failure.
 */
#include "audio/sound_mix.h"

#include <gtest/gtest.h>

namespace vh2 {
namespace {

// With a reverb send, the larger of dry and wet goes into the gain and both levels are divided by
// it, so neither exceeds 1: dry 0.2 and wet 0.4 give gain 0.4, direct 0.5, send 1. Without a
// reverb the two are added, giving gain 0.6. When both are 0 there is nothing to divide by, and
// direct stays 1.
struct MixCase {
  const char* what;
  MixInput in;
  Mix out;
};

class MixNumbers : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixNumbers, GainDirectAndSend) {
  const auto& c = GetParam();
  auto m = compute_mix(c.in);
  // The tolerance allows for rounding, as values like 0.2 + 0.4 are not exact in binary.
  EXPECT_NEAR(m.gain, c.out.gain, 1e-12) << c.what;
  EXPECT_NEAR(m.direct, c.out.direct, 1e-12) << c.what;
  EXPECT_NEAR(m.send, c.out.send, 1e-12) << c.what;
}

// MixInput fields: gain, plain_mono, spatialized, send_to_reverb, dry, wet, engine_has_reverb
INSTANTIATE_TEST_SUITE_P(
    Cases, MixNumbers,
    ::testing::Values(
        MixCase{"plain one-channel file: half in each ear", {1.0, true, false, false, 1.0, 0.0, true}, {0.5, 1, 0}},
        MixCase{"plain two-channel file", {1.0, false, false, false, 1.0, 0.0, true}, {1.0, 1, 0}},
        MixCase{"positioned sounds are never halved", {1.0, true, true, false, 1.0, 0.0, true}, {1.0, 1, 0}},
        MixCase{"dry 0.2 wet 0.4 with reverb", {1.0, false, true, true, 0.2, 0.4, true}, {0.4, 0.5, 1.0}},
        MixCase{"dry 0.2 wet 0.4 without reverb folds", {1.0, false, true, true, 0.2, 0.4, false}, {0.6, 1, 0}},
        MixCase{"dry and wet 0", {1.0, false, true, true, 0.0, 0.0, true}, {0.0, 1, 0}},
        MixCase{"send off ignores dry and wet", {0.7, false, true, false, 0.2, 0.9, true}, {0.7, 1, 0}},
        MixCase{"negative gain acts as 0", {-2.0, false, true, false, 1.0, 0.0, true}, {0.0, 1, 0}},
        MixCase{"negative dry acts as 0", {1.0, false, true, true, -1.0, 0.5, true}, {0.5, 0.0, 1.0}},
        MixCase{"dry larger than wet", {2.0, false, true, true, 1.0, 0.3, true}, {2.0, 1.0, 0.3}},
        MixCase{"plain one-channel with a send", {1.0, true, false, true, 0.8, 0.2, true}, {0.4, 1.0, 0.25}}));

struct AutoCase {
  double distance;
  double dry;
  double wet;
};

class AutoMix : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoMix, EntitySettingsFollowDistance) {
  // Wet rises linearly from 0.05 at distance 1 to 0.3 at 100 and is held at those ends outside the
  // range; dry is the rest up to 1. At 50.5 the way is half done, (50.5 - 1) / 99, so wet is 0.05
  // + 0.5 * 0.25 = 0.175 and dry 0.825.
  auto [dry, wet] = auto_dry_wet(GetParam().distance, ReverbMix{true, 1.0, 100.0, 0.05, 0.3});
  EXPECT_NEAR(dry, GetParam().dry, 1e-12) << GetParam().distance;
  EXPECT_NEAR(wet, GetParam().wet, 1e-12) << GetParam().distance;
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoMix,
                         ::testing::Values(AutoCase{0.0, 0.95, 0.05}, AutoCase{0.5, 0.95, 0.05},
                                           AutoCase{1.0, 0.95, 0.05}, AutoCase{50.5, 0.825, 0.175},
                                           AutoCase{100.0, 0.7, 0.3}, AutoCase{250.0, 0.7, 0.3},
                                           AutoCase{25.75, 0.8875, 0.1125}));

}  // namespace
}  // namespace vh2
