#pragma once
// Engines for tests: their own alsoft.ini and audio.json in a temporary folder
// (tests run in parallel and must not share the game's files), the output
// chosen before the first device opens (OpenAL Soft reads its configuration
// once per process).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/audio_engine.h"
#include "tests/support/temp_dir.h"

namespace vh2::test {

inline std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(AUDIO_FIXTURES) / name; }

inline EngineOptions engine_options(const TempDir& dir, bool want_reverb = true) {
  EngineOptions o;
  o.config_file = dir.path() / "alsoft.ini";
  o.volume_file = dir.path() / "audio.json";
  o.want_reverb = want_reverb;
  return o;
}

inline SoundSpec spec_of(const std::string& name, const std::filesystem::path& path, bool spatialized) {
  SoundSpec s;
  s.name = name;
  s.path = path;
  s.spatialized = spatialized;
  return s;
}

}  // namespace vh2::test
