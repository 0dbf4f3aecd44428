// Loads both binding tables from their default paths and prints the bindings in
// force, so tests can place a copy of it in an installed layout of their own.
#include <cstdio>
#include <exception>

#include "input/key_map.h"
#include "input/pad_map.h"

int main() {
  try {
    vh2::KeyMap keys;
    keys.load();
    vh2::PadMap pad;
    pad.load();
    std::printf("keys.foot_left=%s\n", keys.describe(vh2::Action::FOOT_LEFT).c_str());
    std::printf("pad.foot_left=%s\n", pad.describe(vh2::Action::FOOT_LEFT).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::printf("failure=%s\n", e.what());
    return 1;
  }
}
