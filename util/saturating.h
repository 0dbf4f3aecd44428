#pragma once
// Counting that stops at the ends of the range instead of wrapping round: a
// counter read from a hand-edited file may already stand at the top.
#include <cstdint>
#include <limits>

namespace vh2 {

inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace vh2
