// The episode's looping sounds wrap without a gap: the AAC encoder's end
// padding is not part of the decoded sound, so a beacon a player steers by
// never drops out at its wrap. Read from the loose bundle the build lays out;
// the mix is recorded through OpenAL Soft's wave writer, which it configures
// once per process (so this program has its own).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/decode.h"
#include "audio/sound.h"
#include "tests/audio/wav.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;

fs::path episode_sound(const std::string& stem) {
  for (const auto& e : fs::recursive_directory_iterator(fs::path(EPISODE_BUNDLE) / "sounds")) {
    if (e.path().stem() == stem) return e.path();
  }
  ADD_FAILURE() << "no sound " << stem << " in the bundle";
  return {};
}

// The longest run of frames in [from, to) in which every channel stays within
// `level` of zero.
template <typename Sample>
std::size_t longest_silence(const std::vector<std::vector<Sample>>& channels, std::size_t from, std::size_t to,
                            double level) {
  std::size_t best = 0, run = 0;
  for (std::size_t f = from; f < to; ++f) {
    bool quiet = true;
    for (const auto& ch : channels) quiet = quiet && std::abs(static_cast<double>(ch[f])) <= level;
    run = quiet ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// Loops that sound without a break all through (noise beds and hums; the
// loops of single calls or drips have silence of their own between them).
const char* const STEADY_LOOPS[] = {"intro_fountain_loop", "2_lake_loop", "4_millrace_loop", "memory_hum_1",
                                    "menu_death_atmos"};

TEST(EpisodeLoops, DecodedLoopsEndWithoutSilence) {
  for (const char* stem : STEADY_LOOPS) {
    auto pcm = decode(episode_sound(stem));
    ASSERT_GT(pcm.frames(), 4410u) << stem;
    std::vector<std::vector<std::int16_t>> channels(static_cast<std::size_t>(pcm.channels));
    for (std::size_t f = 0; f < pcm.frames(); ++f)
      for (std::size_t c = 0; c < channels.size(); ++c)
        channels[c].push_back(pcm.samples[f * channels.size() + c]);
    // The last 100 ms: a silent millisecond there would be heard at every wrap.
    const auto tail = longest_silence(channels, pcm.frames() - 4410, pcm.frames(), 4.0);
    EXPECT_LT(tail, static_cast<std::size_t>(pcm.sample_rate / 1000)) << stem << ": " << tail << " silent frames";
  }
}

TEST(EpisodeLoops, TheFountainPlaysThroughItsWrap) {
  test::TempDir dir{"vh2loop"};
  const auto wave = dir.path() / "mix.wav";
  setenv("VH2_AUDIO_OUTPUT", ("wave:" + wave.string()).c_str(), 1);
  EngineOptions options;
  options.config_file = dir.path() / "alsoft.ini";
  options.volume_file = dir.path() / "audio.json";
  const auto file = episode_sound("intro_fountain_loop");
  const double seconds = decode(file).duration();
  {
    AudioEngine engine(options);
    engine.open();
    engine.set_master_volume(1.0, false);
    SoundSpec spec;
    spec.name = "fountain";
    spec.path = file;
    auto sound = engine.load(spec);
    sound->set_looping(true);
    sound->play();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.5));
    engine.close();
  }
  auto wav = test::read_wav(wave);
  ASSERT_EQ(wav.channels, 2);
  // From the first sound to shortly before the recording stops, across the wrap.
  std::size_t start = 0;
  while (start < wav.frames() && std::abs(wav.data[0][start]) < 1e-3 && std::abs(wav.data[1][start]) < 1e-3) ++start;
  const auto end = static_cast<std::size_t>((seconds + 1.0) * wav.sample_rate);
  ASSERT_LT(start + static_cast<std::size_t>(0.5 * wav.sample_rate), wav.frames()) << "nothing was recorded";
  ASSERT_LT(end, wav.frames());
  const auto gap = longest_silence(wav.data, start, std::max(end, start), 1e-3);
  EXPECT_LT(gap, static_cast<std::size_t>(wav.sample_rate / 500)) << gap << " silent frames";
}

}  // namespace
}  // namespace vh2
