#pragma once
// The listener never moves in OpenAL: every source is placed relative to the
// head by this transform instead.
namespace vh2 {

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
  bool operator==(const Vec3&) const = default;
};

// Distance, in level pixels, under which a source counts as at the head (0.01
// in single precision), and the Y offset used in its place so that a source is
// never put at the very centre of the head, where the HRTF has no direction.
inline constexpr double COINCIDENT_EPSILON = static_cast<double>(0.01f);
inline constexpr double COINCIDENT_OFFSET = 0.05;
inline constexpr double DISTANCE_SCALE = 0.016;

// A level point seen from a head at `head` facing orientation_deg
// (counter-clockwise from the level's +X), in the head frame: +X forward,
// +Y to the left, +Z up, scaled to OpenAL units.
Vec3 normalize_to_head(const Vec3& point, const Vec3& head, double orientation_deg,
                       double distance_scale = DISTANCE_SCALE);
// Head frame to OpenAL's axes (+X right, +Y up, -Z forward).
Vec3 csl_to_openal(double x, double y, double z);
inline Vec3 csl_to_openal(const Vec3& v) { return csl_to_openal(v.x, v.y, v.z); }

}  // namespace vh2
