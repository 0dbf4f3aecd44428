// Prints the folder decisions of the running executable, one per line, so tests
// can place a copy of it anywhere and see what it decides there.
#include <cstdio>
#include <exception>

#include "util/paths.h"

int main() {
  using namespace vh2::paths;
  std::printf("development=%d\n", is_development_run() ? 1 : 0);
  std::printf("throwaway=%d\n", running_from_throwaway() ? 1 : 0);
  std::printf("resource=%s\n", resource_root().string().c_str());
  try {
    std::printf("writable=%s\n", writable_root().string().c_str());
  } catch (const std::exception& e) {
    // No folder to write to: the reason, as the game would say it.
    std::printf("error=%s\n", e.what());
  }
  std::printf("hrtf=%s\n", hrtf_dir().string().c_str());
  return 0;
}
