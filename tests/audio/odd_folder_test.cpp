// An install folder whose name OpenAL Soft's configuration reader would misread
// (a comma splits hrtf-paths, "$NAME" is expanded, spaces at the ends are
// trimmed): the game still finds its HRTF and the wave writer still writes to
// the path asked for. OpenAL Soft reads its configuration once per process, so
// this program holds one test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/audio_engine.h"
#include "tests/audio/engine_support.h"
#include "tests/audio/wav.h"
#include "util/paths.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;

TEST(OddFolderNames, TheHrtfIsFoundAndTheWaveFileWrittenWhereAsked) {
  test::TempDir dir;
  const auto install = dir.path() / "Smith, John $HOME" / "hrtf";
  fs::create_directories(install);
  fs::copy_file(paths::hrtf_dir() / "vesper_ircam_1050.mhr", install / "vesper_ircam_1050.mhr");
  const auto wave = dir.path() / "mix, $HOME .wav";
  setenv("VH2_AUDIO_OUTPUT", ("wave:" + wave.string()).c_str(), 1);

  auto options = test::engine_options(dir);
  options.hrtf_dir = install;
  AudioEngine engine(options);
  ASSERT_NO_THROW(engine.open());  // the game's HRTF is required
  EXPECT_EQ(engine.available_hrtfs(), std::vector<std::string>{"vesper_ircam_1050"});
  EXPECT_TRUE(engine.hrtf_active()) << engine.hrtf_status();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  engine.close();
  EXPECT_EQ(test::read_wav(wave).channels, 2);
}

}  // namespace
}  // namespace vh2
