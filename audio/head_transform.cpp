/*
 * Subtracts the head from a level point, turns by minus the orientation and scales, then swaps
 * axes for OpenAL.
 */
#include "audio/head_transform.h"

#include <cmath>
#include <numbers>

namespace vh2 {

Vec3 normalize_to_head(const Vec3& point, const Vec3& head, double orientation_deg, double distance_scale) {
  const double dx = point.x - head.x;
  const double dy = point.y - head.y;
  const double dz = point.z - head.z;
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double a = -orientation_deg * std::numbers::pi / 180.0;
  const double x = dx;
  // Replaced before the turn, so the offset lies along the level's Y and scales to 0.05 * 0.016 =
  // 0.0008.
  const double y = dist < COINCIDENT_EPSILON ? COINCIDENT_OFFSET : dy;
  const double c = std::cos(a), s = std::sin(a);
  return Vec3{(x * c - y * s) * distance_scale, (x * s + y * c) * distance_scale, dz * distance_scale};
}

Vec3 csl_to_openal(double x, double y, double z) { return Vec3{-y, z, -x}; }

}  // namespace vh2
