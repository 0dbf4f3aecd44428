#pragma once
// Where a sound comes from and how its playlist declared it.
#include <filesystem>
#include <optional>
#include <string>

namespace vh2 {

struct SoundSpec {
  std::string name;
  std::filesystem::path path;
  bool spatialized = false;
  bool preload = false;         // carried from the playlist; nothing acts on it
  bool unload_on_stop = false;  // carried from the playlist; nothing acts on it
  std::optional<double> gain;   // absent: 1.0
  // The content's loudness kind (speech, music, ambience, beacon, footstep,
  // effect); empty when the data does not say, and the name tells it.
  std::string kind;
};

}  // namespace vh2
