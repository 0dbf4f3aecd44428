// How fast the mix renders on demand: the episode's Intro played for a minute
// of game time with nobody at the keys, on the "render:" output (each 10 ms
// frame mixes its own samples through OpenAL Soft's loopback device, with the
// HRTF and the reverb), beside a reference of the same run that plays the same
// minute on the null output without waiting, so only the game's own work is
// done and nothing is mixed. Goal: at least 20 game seconds per wall second.
// Printed: game seconds per wall second, the share of the wall time spent in
// the mixer, and the rendered run's time as a ratio to the reference's.
//
// Each iteration loads the level afresh, outside the timing.
//
//   build/bench/bench_render [--benchmark_filter=...]
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "assets/level_loader.h"
#include "audio/audio_engine.h"
#include "audio/sound_bank.h"
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "game/game.h"
#include "save/game_progress.h"
#include "util/settings.h"

namespace {

using namespace vh2;
namespace fs = std::filesystem;

const fs::path BUNDLE = EPISODE_BUNDLE;
constexpr double MINUTE = 60.0;
constexpr double FRAME = 0.01;
constexpr int ITERATIONS = 3;

const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("vh2-bench-render-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

struct Run {
  std::unique_ptr<AudioEngine> engine;
  Settings settings{scratch() / "settings.json"};
  GameProgress progress{scratch() / "progress.json"};
  std::unique_ptr<SoundBank> menu;
  std::unique_ptr<Game> game;

  explicit Run(const std::string& output) {
    setenv("VH2_AUDIO_OUTPUT", output.c_str(), 1);
    EngineOptions options;
    options.config_file = scratch() / "alsoft.ini";
    options.volume_file = scratch() / "audio.json";
    engine = std::make_unique<AudioEngine>(options);
    engine->open(false);
    menu = std::make_unique<SoundBank>(*engine, BUNDLE);
    menu->load_playlist(Game::MENU_PLAYLIST);
    game = std::make_unique<Game>(
        BUNDLE, progress, settings,
        [this](const std::string& name) {
          auto bank = std::make_unique<SoundBank>(*engine, BUNDLE);
          bank->load_playlist(name);
          return bank;
        },
        menu.get(), Game::Say{}, Game::Rumble{}, engine.get(), TutorialLines{}, Rng(7));
    game->load("vh2_Intro");
  }
  ~Run() {
    game.reset();
    menu->stop_all();
  }
};

void BM_Intro(benchmark::State& state, const std::string& output) {
  double mixing = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<Run>(output);
    const double mixed_before = run->engine->mix_seconds();
    const auto started = std::chrono::steady_clock::now();
    state.ResumeTiming();
    for (double t = 0.0; t < MINUTE - FRAME / 2; t += FRAME) run->game->update(FRAME);
    state.PauseTiming();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    mixing += run->engine->mix_seconds() - mixed_before;
    run.reset();
    state.ResumeTiming();
  }
  state.counters["game_s_per_wall_s"] = MINUTE * static_cast<double>(state.iterations()) / wall;
  state.counters["mix_share"] = wall > 0 ? mixing / wall : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!fs::exists(level_path(BUNDLE, "vh2_Intro"))) {
    std::cerr << "no episode bundle at " << BUNDLE << "\n";
    return 1;
  }
  register_agent_classes(EntityFactory::shared());
  register_player(EntityFactory::shared());
  benchmark::RegisterBenchmark("BM_IntroRendered", BM_Intro, std::string("render:"))
      ->Iterations(ITERATIONS)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_IntroGameOnly", BM_Intro, std::string("null"))
      ->Iterations(ITERATIONS)
      ->UseRealTime();
  vh2::bench::RatioReporter reporter(/*real_time=*/true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double rendered = reporter.time_of("BM_IntroRendered");
  if (rendered > 0) {
    // The reporter's times are per iteration, in the benchmark's unit (ns).
    std::cout << "The Intro rendered on demand: " << MINUTE / (rendered * 1e-9)
              << " game seconds per wall second (goal: at least 20)\n";
  }
  std::cout << "Rendered against the game alone, nothing mixed:\n";
  const std::string suffix = "/iterations:" + std::to_string(ITERATIONS) + "/real_time";
  reporter.print_ratio("BM_IntroRendered" + suffix, "BM_IntroGameOnly" + suffix);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  return 0;
}
