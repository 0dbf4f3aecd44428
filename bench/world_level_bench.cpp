// The cost of one level tick and of one player move on a level of 10,000
// floors, each beside a plain loop over the same rectangles (the half-open
// containment test and the height comparison, nothing else). The ratios are
// what the level adds: the floors' clocks, the switched-on and circle checks,
// the enter/exit bookkeeping and the move report. The tick is measured on
// floors with nothing to count (the usual case: the tick skips them) and on
// floors that all run a deadly/safe cycle (every floor updated every tick).
//
//   build/bench/bench_world_level [--benchmark_filter=...]
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "audio/audio_engine.h"
#include "audio/sound_bank.h"
#include "core/message_bus.h"
#include "core/random.h"
#include "world/geometry.h"
#include "world/level.h"

namespace {

using namespace vh2;

constexpr int GRID = 100;  // GRID x GRID floors
constexpr double CELL = 10.0;
constexpr double ROOM = GRID * CELL + 100.0;

// Floors on a grid, each a little larger than its cell so that neighbours
// overlap, at heights 1 to 4. Cycling floors run a deadly/safe cycle, so that
// every one of them has work on every tick.
std::vector<LevelObject> grid_floors(bool cycling = false) {
  std::vector<LevelObject> floors;
  floors.reserve(GRID * GRID);
  for (int row = 0; row < GRID; ++row) {
    for (int col = 0; col < GRID; ++col) {
      LevelObject o;
      o.type = "Surface";
      o.cls = "VGESurface";
      o.name = "floor_" + std::to_string(row) + "_" + std::to_string(col);
      o.rect = Rect{-GRID * CELL / 2 + col * CELL, -GRID * CELL / 2 + row * CELL, CELL * 1.5, CELL * 1.5};
      o.surface_id = static_cast<std::int64_t>(floors.size()) + 1;
      o.z = 1 + (row + col) % 4;
      o.applied = {{"runBPM", 180.0}, {"tripBPM", 350.0}, {"active", true}};
      if (cycling) {
        o.applied["deadlyTime"] = 1.0;
        o.applied["safeTime"] = 2.0;
      }
      floors.push_back(std::move(o));
    }
  }
  return floors;
}

LevelData bench_level(bool cycling) {
  LevelData data;
  data.name = "vh2_bench";
  data.rect = Rect{-ROOM / 2, -ROOM / 2, ROOM, ROOM};
  data.room.type = "Room";
  data.room.cls = "VGELevel";
  data.room.name = data.name;
  data.room.rect = data.rect;
  data.room.applied = {{"runBPM", 180.0}, {"tripBPM", 280.0}};
  data.floors = grid_floors(cycling);
  return data;
}

struct Reference {
  Rect rect;
  std::int64_t z;
};

std::vector<Reference> reference_rects() {
  std::vector<Reference> out;
  for (const LevelObject& o : grid_floors()) out.push_back({*o.rect, o.z});
  return out;
}

// A level of 10,000 floors on a real bus, with an engine on the null output
// behind its (empty) bank.
struct World {
  explicit World(bool cycling) {
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    dir = std::filesystem::temp_directory_path() / ("vh2bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    EngineOptions options;
    options.config_file = dir / "alsoft.ini";
    options.volume_file = dir / "audio.json";
    options.want_reverb = false;
    engine = std::make_unique<AudioEngine>(options);
    engine->open(false);
    bank = std::make_unique<SoundBank>(*engine, dir);
    level = std::make_unique<Level>(bus, bench_level(cycling), *bank, false, nullptr, rng, nullptr);
    {
      auto scope = bus.scope(level->scope_key());
      level->load();
    }
    bus.update(0.0);
  }
  ~World() {
    level->dispose();
    bus.clear();
    level.reset();
    bank.reset();
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::filesystem::path dir;
  MessageBus bus;
  Rng rng{7};
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<SoundBank> bank;
  std::unique_ptr<Level> level;
};

World& world() {
  static World w(false);
  return w;
}

World& cycling_world() {
  static World w(true);
  return w;
}

// Two points on different floors, so that every move leaves one and enters the other.
constexpr double AX = 123.0, AY = -77.0, BX = -301.0, BY = 245.0;

void BM_PlainLoop(benchmark::State& state) {
  const std::vector<Reference> rects = reference_rects();
  bool flip = false;
  for (auto _ : state) {
    const double x = flip ? AX : BX, y = flip ? AY : BY;
    flip = !flip;
    std::int64_t best = -1, best_z = INT32_MIN;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (!rect_contains(rects[i].rect, x, y)) continue;
      if (rects[i].z <= best_z) continue;
      best = static_cast<std::int64_t>(i);
      best_z = rects[i].z;
    }
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rects.size()));
}

void BM_LevelTick(benchmark::State& state) {
  Level& level = *world().level;
  for (auto _ : state) level.tick();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.floors().size()));
}

// Every floor busy: the worst case, where each tick updates all 10,000.
void BM_LevelTickAllBusy(benchmark::State& state) {
  Level& level = *cycling_world().level;
  for (auto _ : state) level.tick();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.floors().size()));
}

void BM_PlayerMove(benchmark::State& state) {
  Level& level = *world().level;
  bool flip = false;
  for (auto _ : state) {
    level.compute_player_moved_to_position(flip ? AX : BX, flip ? AY : BY, true);
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.floors().size()));
}

BENCHMARK(BM_PlainLoop);
BENCHMARK(BM_LevelTick);
BENCHMARK(BM_LevelTickAllBusy);
BENCHMARK(BM_PlayerMove);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vh2::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "Ratios against the plain loop over the same 10,000 rectangles (goal: at most 3):\n";
  reporter.print_ratio("BM_LevelTick", "BM_PlainLoop");
  reporter.print_ratio("BM_LevelTickAllBusy", "BM_PlainLoop");
  reporter.print_ratio("BM_PlayerMove", "BM_PlainLoop");
  benchmark::Shutdown();
  return 0;
}
