/*
 * Checks the step from a point on the level, in pixels, to the position handed to OpenAL, and the
 * reading of HRTF status codes. A point first goes through normalize_to_head, which subtracts the
 * head, turns by its orientation and scales, and then through csl_to_openal, which only swaps
 * axes. Both halves are tables of cases run by one parameterized test each.
 */
#include "audio/head_transform.h"

#include <gtest/gtest.h>

#include "audio/hrtf_status.h"

namespace vh2 {
namespace {

struct HeadCase {
  const char* what;
  Vec3 point;
  Vec3 head;
  double orientation;
  Vec3 head_frame;  // +X forward, +Y left, +Z up, OpenAL units
  Vec3 openal;      // +X right, +Y up, -Z forward
};

class HeadTransform : public ::testing::TestWithParam<HeadCase> {};

// Checks both stages apart, so a failure shows whether the rotation or the axis swap is wrong. The
// swap gives right = -left, up = up and back = -forward.
TEST_P(HeadTransform, PlacesThePointAroundTheHead) {
  const auto& c = GetParam();
  auto frame = normalize_to_head(c.point, c.head, c.orientation);
  EXPECT_NEAR(frame.x, c.head_frame.x, 1e-9) << c.what;
  EXPECT_NEAR(frame.y, c.head_frame.y, 1e-9) << c.what;
  EXPECT_NEAR(frame.z, c.head_frame.z, 1e-9) << c.what;
  auto al = csl_to_openal(frame);
  EXPECT_NEAR(al.x, c.openal.x, 1e-9) << c.what;
  EXPECT_NEAR(al.y, c.openal.y, 1e-9) << c.what;
  EXPECT_NEAR(al.z, c.openal.z, 1e-9) << c.what;
}

// The scale is 0.016 units per pixel, so 100 pixels become 1.6. A point that coincides with the
// head is given 0.05 pixels along level +Y, 0.05 * 0.016 = 0.0008, so it still has a direction,
// and that offset is turned with the head like a real point.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadTransform,
    ::testing::Values(
        HeadCase{"facing 90, ahead", {0, 100, 0}, {0, 0, 0}, 90, {1.6, 0, 0}, {0, 0, -1.6}},
        HeadCase{"facing 90, right", {100, 0, 0}, {0, 0, 0}, 90, {0, -1.6, 0}, {1.6, 0, 0}},
        HeadCase{"facing 90, left", {-100, 0, 0}, {0, 0, 0}, 90, {0, 1.6, 0}, {-1.6, 0, 0}},
        HeadCase{"facing 0, level +X is ahead", {100, 0, 0}, {0, 0, 0}, 0, {1.6, 0, 0}, {0, 0, -1.6}},
        HeadCase{"facing 0, level +Y is left", {0, 100, 0}, {0, 0, 0}, 0, {0, 1.6, 0}, {-1.6, 0, 0}},
        HeadCase{"facing 180, behind", {100, 0, 0}, {0, 0, 0}, 180, {-1.6, 0, 0}, {0, 0, 1.6}},
        HeadCase{"moved head, turned -90", {250, -100, 0}, {250, 0, 0}, -90, {1.6, 0, 0}, {0, 0, -1.6}},
        HeadCase{"height is Z up", {0, 0, 50}, {0, 0, 0}, 0, {0, 0, 0.8}, {0, 0.8, 0}},
        HeadCase{"at the head: 0.05 px along level +Y", {10, 20, 0}, {10, 20, 0}, 0, {0, 0.0008, 0},
                 {-0.0008, 0, 0}},
        HeadCase{"at the head facing 90: offset turns with it", {10, 20, 0}, {10, 20, 0}, 90, {0.0008, 0, 0},
                 {0, 0, -0.0008}},
        HeadCase{"just under the epsilon", {0.0099, 0, 0}, {0, 0, 0}, 0, {0.0099 * 0.016, 0.0008, 0},
                 {-0.0008, 0, -0.0099 * 0.016}},
        HeadCase{"at 0.01 px it is a real point", {0, 0.01, 0}, {0, 0, 0}, 0, {0, 0.00016, 0}, {-0.00016, 0, 0}}));

// 0.01f widened to double lies slightly below 0.01, so a point exactly 0.01 pixels away counts as
// a real one, as the last case above expects.
TEST(HeadTransformConstants, CoincidenceIsTheSinglePrecisionHundredth) {
  EXPECT_EQ(COINCIDENT_EPSILON, static_cast<double>(0.01f));
  EXPECT_LT(COINCIDENT_EPSILON, 0.01);
}

struct StatusCase {
  int status;
  const char* label;
  bool active;
};

class HrtfStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(HrtfStatus, LabelsFollowTheHeaderConstants) {
  EXPECT_EQ(hrtf_status_label(GetParam().status), GetParam().label);
  EXPECT_EQ(hrtf_status_active(GetParam().status), GetParam().active) << GetParam().label;
}

// The values 6 and -1 match no known status: the label is then the number itself as text, and the
// status counts as inactive.
INSTANTIATE_TEST_SUITE_P(Cases, HrtfStatus,
                         ::testing::Values(StatusCase{0, "disabled", false}, StatusCase{1, "enabled", true},
                                           StatusCase{2, "denied", false}, StatusCase{3, "required", true},
                                           StatusCase{4, "headphones detected", false},
                                           StatusCase{5, "unsupported format", false}, StatusCase{6, "6", false},
                                           StatusCase{-1, "-1", false}));

}  // namespace
}  // namespace vh2
