// The episode's looping sounds wrap without a gap: the AAC encoder's end
// padding is not part of the decoded sound, so a beacon a player steers by
// never drops out at its wrap; and every sound the game loops runs from its end
// into its start without a click or a jump in level. Read from the loose bundle
// the build lays out and the recipes it was made from; the mix is recorded
// through OpenAL Soft's wave writer, which it configures once per process (so
// this program has its own).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "assets/level_loader.h"
#include "audio/audio_engine.h"
#include "audio/decode.h"
#include "audio/sound.h"
#include "tests/audio/wav.h"
#include "tests/content/loop_seam.h"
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

// Every sound the game plays over and over: the levels' looping sound lists,
// the memories' hums, the places' sounds, the agents' and the player's state
// sounds (each plays looping while its state lasts), and the menus'
// atmosphere and end music.
std::set<std::string> sounds_the_game_loops() {
  std::set<std::string> names = {"menu_death_atmos"};
  for (const auto& e : fs::directory_iterator(fs::path(EPISODE_BUNDLE) / "levels/vesperhollow2")) {
    const LevelData level = load_level(e.path());
    for (const LevelObject* o : level.objects()) {
      const auto text = [&](const char* key) {
        auto v = o->get(key);
        return v.is_string() ? v.get<std::string>() : std::string();
      };
      if (o->type == "Sound" && o->get("looping") == true) {
        std::string list = text("soundList");
        for (std::size_t at = 0; at <= list.size();) {
          const std::size_t end = std::min(list.find('&', at), list.size());
          if (end > at) names.insert(list.substr(at, end - at));
          at = end + 1;
        }
      }
      if (o->type == "Surface" && !text("sound").empty()) names.insert(text("sound"));
      for (const char* key : {"loopSound", "stillSound", "patrolSound", "chaseSound", "attackSound", "proximitySound",
                              "scaredSound", "gaggingSound", "pauseSound"}) {
        if (!text(key).empty()) names.insert(text(key));
      }
    }
  }
  for (const auto& e : fs::directory_iterator(fs::path(EPISODE_BUNDLE) / "sounds/menu")) {
    const std::string stem = e.path().stem().string();
    if (stem.ends_with("_end_music_loop")) names.insert(stem);
  }
  return names;
}

// The sounds the recipes make as loops ("-l SECONDS"), each with its
// crossfade: above 0 for a steady sound, 0 for one that starts with its call.
std::map<std::string, double> recipe_loops() {
  std::map<std::string, double> loops;
  const std::regex line(R"(^([A-Za-z0-9_]+):\s*(?:-c\s+\S+\s+)?-l\s+([0-9.]+)\s)");
  for (const auto& e : fs::directory_iterator(fs::path(EPISODE_SOURCES) / "recipes")) {
    std::ifstream in(e.path());
    for (std::string text; std::getline(in, text);) {
      std::smatch m;
      if (std::regex_search(text, m, line)) loops[m[1]] = std::stod(m[2]);
    }
  }
  return loops;
}

TEST(EpisodeLoops, EverySoundTheGameLoopsIsMadeAsALoop) {
  const auto loops = recipe_loops();
  const auto looped = sounds_the_game_loops();
  // The memories' hums, the places, the agents, the menus: far from empty.
  EXPECT_GE(looped.size(), 30u);
  for (const auto& name : looped) {
    episode_sound(name);
    EXPECT_TRUE(loops.contains(name)) << name << " plays looping, but its recipe has no -l";
  }
}

TEST(EpisodeLoops, EveryLoopRunsFromItsEndIntoItsStart) {
  const auto loops = recipe_loops();
  auto names = sounds_the_game_loops();
  for (const auto& [name, fade] : loops) names.insert(name);
  for (const auto& name : names) {
    const auto file = episode_sound(name);
    if (file.empty()) continue;
    const auto pcm = decode(file);
    ASSERT_EQ(pcm.channels, 1) << name;
    const auto seam = test::measure_seam(pcm);
    const auto it = loops.find(name);
    const bool steady = it == loops.end() || it->second > 0;
    EXPECT_EQ(test::seam_faults(seam, steady), "") << name;
  }
}

}  // namespace
}  // namespace vh2
