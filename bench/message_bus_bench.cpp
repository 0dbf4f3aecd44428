// The cost of a broadcast and of a drain, each beside a plain loop that calls
// the same number of std::function objects with the same arguments. The ratio
// is what the bus adds: the name look-up, the snapshot, the owner records.
//
//   build/bench/bench_message_bus [--benchmark_filter=...]
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "core/message_bus.h"

namespace {

using vh2::MessageBus;
using vh2::Params;

constexpr std::string_view NAME = "BenchMessageActivateAgentWithName";

// What a trigger statement typically carries.
Params sample_params() { return Params{{"name", "keep_going"}, {"senderName", "door"}, {"position", "{12, -40}"}}; }

// The same body for every handler: read a parameter, count.
struct Body {
  std::int64_t* hits;
  void operator()(std::string_view, const Params& p) const {
    if (p.find_text("name")) ++*hits;
  }
};

void BM_PlainLoop(benchmark::State& state) {
  std::int64_t hits = 0;
  std::vector<std::function<void(std::string_view, const Params&)>> fns(static_cast<std::size_t>(state.range(0)),
                                                                          Body{&hits});
  const Params params = sample_params();
  for (auto _ : state) {
    for (const auto& fn : fns) fn(NAME, params);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Broadcast(benchmark::State& state) {
  std::int64_t hits = 0;
  MessageBus bus;
  // Other names in the table, as in a level, so the look-up is not trivial.
  for (int i = 0; i < 60; ++i) bus.subscribe("Other" + std::to_string(i), Body{&hits});
  for (std::int64_t i = 0; i < state.range(0); ++i) bus.subscribe(NAME, Body{&hits}, &hits);
  const Params params = sample_params();
  for (auto _ : state) bus.post(NAME, params);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int QUEUED = 10000;

// Only the drain is timed; the queue is filled outside the clock.
void BM_Drain(benchmark::State& state) {
  std::int64_t hits = 0;
  MessageBus bus;
  bus.subscribe(NAME, Body{&hits});
  const Params params = sample_params();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < QUEUED; ++i) bus.enqueue(NAME, params);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bus.drain());
  }
  state.SetItemsProcessed(state.iterations() * QUEUED);
}

// Enqueuing (a copy of the name and the parameters per message) and the drain.
void BM_EnqueueAndDrain(benchmark::State& state) {
  std::int64_t hits = 0;
  MessageBus bus;
  bus.subscribe(NAME, Body{&hits});
  const Params params = sample_params();
  for (auto _ : state) {
    for (int i = 0; i < QUEUED; ++i) bus.enqueue(NAME, params);
    benchmark::DoNotOptimize(bus.drain());
  }
  state.SetItemsProcessed(state.iterations() * QUEUED);
}

BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_Broadcast)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_PlainLoop)->Name("BM_PlainLoop/drain")->Arg(QUEUED);
BENCHMARK(BM_Drain);
BENCHMARK(BM_EnqueueAndDrain);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vh2::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "\nRatios against the plain loop of the same run:\n";
  for (const char* n : {"1", "100", "10000"}) {
    reporter.print_ratio(std::string("BM_Broadcast/") + n, std::string("BM_PlainLoop/") + n);
  }
  reporter.print_ratio("BM_Drain", "BM_PlainLoop/drain/10000");
  reporter.print_ratio("BM_EnqueueAndDrain", "BM_PlainLoop/drain/10000");
  benchmark::Shutdown();
  return 0;
}
