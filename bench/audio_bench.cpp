// Decoding a minute of stereo AAC, beside FFmpeg's own command line decoding the
// same file to the same samples (`ffmpeg -i FILE -f s16le -`, its output read
// and dropped) in the same run; and the reverb fit for a new and for a cached
// room/dampening pair.
//
//   build/bench/bench_audio [--benchmark_filter=...]
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include "audio/decode.h"
#include "audio/reverb.h"

namespace {

const std::string kFile = BENCH_AAC;

void BM_Decode(benchmark::State& state) {
  std::size_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto pcm = vh2::decode(kFile);
    frames = pcm.frames();
    seconds = pcm.duration();
    benchmark::DoNotOptimize(pcm.samples.data());
  }
  state.counters["audio_s"] = seconds;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

void BM_FfmpegCommand(benchmark::State& state) {
  const std::string command = std::string(FFMPEG_EXE) + " -nostdin -v quiet -i '" + kFile + "' -f s16le -";
  std::vector<char> buf(1 << 16);
  std::size_t bytes = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
      state.SkipWithError("cannot run ffmpeg");
      return;
    }
    bytes = 0;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) bytes += n;
    if (pclose(p) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes / 4));
}

// A pair never seen before at every iteration: the energy is computed each time.
void BM_ReverbParamsNewPair(benchmark::State& state) {
  double dampening = 10.0;
  for (auto _ : state) {
    dampening += 0.001;
    benchmark::DoNotOptimize(vh2::reverb::reverb_params(1.7, dampening, 1.0));
  }
}

void BM_ReverbParamsCachedPair(benchmark::State& state) {
  vh2::reverb::reverb_params(1.5, 50.0, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(vh2::reverb::reverb_params(1.5, 50.0, 1.0));
}

// The child process's work is not this process's CPU time: wall-clock for both.
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ReverbParamsNewPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverbParamsCachedPair)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vh2::bench::RatioReporter reporter(/*real_time=*/true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.time_of("BM_Decode"), theirs = reporter.time_of("BM_FfmpegCommand");
  if (ours > 0 && theirs > 0) {
    std::cout << "\nDecoding 60 s of stereo AAC: " << ours << " ms here, " << theirs
              << " ms by the ffmpeg command; ffmpeg / ours = " << theirs / ours << " (goal: at least 1)\n";
  }
  const double fresh = reporter.time_of("BM_ReverbParamsNewPair"), cached = reporter.time_of("BM_ReverbParamsCachedPair");
  if (fresh > 0) std::cout << "reverb_params, new pair: " << fresh << " ms (goal: under 50 ms)\n";
  if (cached > 0) std::cout << "reverb_params, cached pair: " << cached << " us\n";
  benchmark::Shutdown();
  return 0;
}
