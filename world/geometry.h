#pragma once
// The containment rule every floor lookup uses, on rectangles of level
// coordinates (map pixels, y growing upwards, corner at the lower left).
#include "assets/level_data.h"

namespace vh2 {

// The same area with a non-negative width and height (a negative size is
// turned around, its corner moved to the other side).
inline Rect normalized(Rect r) {
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

// Half-open: the left and bottom edges are inside, the right and top edges are
// not, so two floors that share an edge never both hold a point of it.
inline bool rect_contains(const Rect& rect, double px, double py) {
  const Rect r = normalized(rect);
  return r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height;
}

}  // namespace vh2
