#pragma once
// A named polyline of a level, in level coordinates, that agents and the player
// can be sent along.
#include <cstddef>
#include <string>
#include <vector>

#include "core/params.h"

namespace vh2 {

struct Path {
  std::string name;
  std::vector<Point> points;

  std::size_t length() const { return points.size(); }
};

}  // namespace vh2
