// How long the player waits at the start of each episode level: Game::load on
// the null audio output, beside a reference of the same run that does only the
// unavoidable work: parsing that level's file and decoding the sounds the
// level starts within its first second. Goal: at most 1.5 times the reference
// (sounds a level plays later must not be decoded while the player waits).
//
// Each iteration runs on a fresh audio engine, made outside the timing, since
// an engine keeps every buffer it decoded for the rest of the run.
//
//   build/bench/bench_game_load [--benchmark_filter=...]
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "assets/level_loader.h"
#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "game/game.h"
#include "save/game_progress.h"
#include "util/settings.h"

namespace {

using namespace vh2;
namespace fs = std::filesystem;

const fs::path BUNDLE = EPISODE_BUNDLE;
// Each iteration pays for a fresh engine outside the timing; a few dozen
// are enough to steady the figures.
constexpr int ITERATIONS = 20;

// Scratch files (engine configuration, settings, save) for the whole run.
const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("vh2-bench-game-load-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::unique_ptr<AudioEngine> fresh_engine() {
  EngineOptions options;
  options.config_file = scratch() / "alsoft.ini";
  options.volume_file = scratch() / "audio.json";
  auto engine = std::make_unique<AudioEngine>(options);
  engine->open(false);
  return engine;
}

struct Run {
  std::unique_ptr<AudioEngine> engine = fresh_engine();
  Settings settings{scratch() / "settings.json"};
  GameProgress progress{scratch() / "progress.json"};
  SoundBank menu{*engine, BUNDLE};
  std::unique_ptr<Game> game;
  Run() {
    menu.load_playlist(Game::MENU_PLAYLIST);
    game = std::make_unique<Game>(
        BUNDLE, progress, settings,
        [this](const std::string& name) {
          auto bank = std::make_unique<SoundBank>(*engine, BUNDLE);
          bank->load_playlist(name);
          return bank;
        },
        &menu, Game::Say{}, Game::Rumble{}, engine.get(), TutorialLines{}, Rng(5));
  }
  ~Run() {
    game.reset();
    menu.stop_all();
  }
};

// The sounds each level has decoded once it has run for one second.
std::map<std::string, std::vector<SoundSpec>>& first_second_sounds() {
  static std::map<std::string, std::vector<SoundSpec>> sounds;
  return sounds;
}

void BM_GameLoad(benchmark::State& state, const std::string& level) {
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<Run>();
    state.ResumeTiming();
    run->game->load(level);
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
}

void BM_ParseAndDecode(benchmark::State& state, const std::string& level) {
  const auto& specs = first_second_sounds()[level];
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = fresh_engine();
    state.ResumeTiming();
    benchmark::DoNotOptimize(load_level(level_path(BUNDLE, level), level));
    for (const SoundSpec& spec : specs)
      benchmark::DoNotOptimize(engine->buffer(spec, spec.spatialized ? BufferMode::Spatial : BufferMode::Plain));
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}

std::vector<std::string> episode_levels() {
  std::vector<std::string> levels;
  for (const auto& entry : fs::directory_iterator(BUNDLE / "levels" / LEVEL_PRODUCT))
    if (entry.path().extension() == ".json") levels.push_back(entry.path().stem().string());
  std::sort(levels.begin(), levels.end());
  return levels;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("VH2_AUDIO_OUTPUT", "null", 1);
  benchmark::Initialize(&argc, argv);
  if (!fs::exists(BUNDLE / "levels" / LEVEL_PRODUCT)) {
    std::cerr << "no episode bundle at " << BUNDLE << "\n";
    return 1;
  }
  const auto levels = episode_levels();
  for (const std::string& level : levels) {
    Run run;
    run.game->load(level);
    for (int i = 0; i < 100; ++i) run.game->update(0.01);
    for (const auto& sound : run.game->bank()->live_sounds()) first_second_sounds()[level].push_back(sound->spec());
    benchmark::RegisterBenchmark(("BM_ParseAndDecode/" + level).c_str(), BM_ParseAndDecode, level)->Iterations(ITERATIONS);
    benchmark::RegisterBenchmark(("BM_GameLoad/" + level).c_str(), BM_GameLoad, level)->Iterations(ITERATIONS);
  }
  vh2::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "Game::load against parsing the level and decoding its first second's sounds (goal: at most 1.5):\n";
  for (const std::string& level : levels) {
    std::cout << "  " << std::left << std::setw(14) << level << " sounds " << std::setw(3)
              << first_second_sounds()[level].size();
    const std::string suffix = "/iterations:" + std::to_string(ITERATIONS);
    reporter.print_ratio("BM_GameLoad/" + level + suffix, "BM_ParseAndDecode/" + level + suffix);
  }
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  return 0;
}
