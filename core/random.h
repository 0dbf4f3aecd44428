#pragma once
// The game's one random generator, handed to every level, floor, agent and the
// player. A fresh game draws its seed from the system, so two runs differ;
// tests seed it to replay a sequence.
#include <random>

namespace vh2 {

using Rng = std::mt19937;

inline Rng make_rng() {
  std::random_device device;
  return Rng(device());
}

}  // namespace vh2
