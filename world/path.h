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
  // Every point at one place (a path of one point): once there, there is
  // nowhere further to go.
  bool at_one_place() const {
    for (const Point& p : points)
      if (p.x != points.front().x || p.y != points.front().y) return false;
    return true;
  }
};

}  // namespace vh2
