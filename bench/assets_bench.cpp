// Game data readers beside plain references, in the same run:
// - reading a 20 MB file out of a data pack, against libsodium's ChaCha20 over
//   the same encrypted bytes into a buffer made beforehand (goal: throughput at
//   least 0.8 of the reference's);
// - loading a level file of 2,000 objects, against parsing the same JSON alone
//   (goal: at most twice the time).
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include <sodium.h>

#include <iostream>
#include <map>
#include <random>
#include <string>

#include "assets/level_loader.h"
#include "assets/pack.h"
#include "assets/pack_key.h"
#include "assets/pack_writer.h"

namespace {

using namespace vh2;

// Times two pairs of benchmarks and prints each subject as a ratio to its reference. Both members
// of a pair work on one shared input, built on first use and kept for the whole process, so their
// times compare directly. Main runs the benchmarks through a reporter that keeps each time under
// the benchmark's name, then looks the pairs up by those names.
constexpr std::size_t BIG = 20u << 20;

// The fixed seed gives the same data in every run. The sizes of both entries matter to
// BM_RawChaCha20, which finds the encrypted bytes by counting back from the end of the pack.
const Bytes& pack_bytes() {
  static const Bytes bytes = [] {
    Bytes data(BIG);
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return build_pack({{"sounds/big.m4a", std::move(data)}, {"levels/vesperhollow2/vh2_1.json", Bytes(100, 'x')}});
  }();
  return bytes;
}

void BM_PackRead(benchmark::State& state) {
  const auto pack = Pack::over(pack_bytes());
  // The name must match the one given in pack_bytes, as the loop dereferences the result. Looking
  // it up here keeps the search out of the timing.
  const Pack::Entry* e = pack.find("sounds/big.m4a");
  for (auto _ : state) {
    auto bytes = pack.read(*e);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BIG));
}

void BM_RawChaCha20(benchmark::State& state) {
  const auto pack = Pack::over(pack_bytes());
  const Pack::Entry* e = pack.find("sounds/big.m4a");
  const auto& all = pack_bytes();
  // The entry data is taken to fill the pack's last BIG + 100 bytes, with offsets counted from
  // where it begins: offset 0 lies 20,971,620 bytes before the end. The 100 is the size of the
  // level entry in pack_bytes, so changing or adding entries there means changing this sum.
  const std::uint8_t* encrypted = all.data() + all.size() - BIG - 100 + e->offset;
  Bytes out(BIG);
  for (auto _ : state) {
    crypto_stream_chacha20_ietf_xor_ic(out.data(), encrypted, BIG, e->nonce.data(), 1, pack_key().data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BIG));
}

// A level of 2,000 objects in the shapes real levels use: agents with a few
// properties and trigger statements, surfaces, paths.
const std::string& level_text() {
  static const std::string text = [] {
    std::string s = R"({"height":100,"width":100,"layers":[{"type":"tilelayer","name":"ground","data":[1,2,3]},
      {"type":"objectgroup","name":"objects","objects":[
      {"type":"Room","name":"room","x":0,"y":0,"width":4000,"height":3000,
       "properties":{"runBPM":"150","reverbRoomSize":"2","OnEnter":"PlaySound:name=intro"}})";
    const char* agent_types[] = {"Sound", "Monster", "Collectible", "Follower", "NPC"};
    for (int i = 0; i < 2000; ++i) {
      const std::string n = std::to_string(i);
      // Objects stand 10 apart in rows of 400: object 1234 gets x = 34 * 10 = 340 and y = 3 * 10 =
      // 30.
      const std::string xy = R"("x":)" + std::to_string(i % 400 * 10) + R"(,"y":)" + std::to_string(i / 400 * 10);
      switch (i % 5) {
        case 0:
          s += R"(,{"type":"Surface","name":"floor)" + n + "\"," + xy + R"(,"width":40,"height":30,
            "properties":{"z":"1","footstepsPrefix":"grass","OnEnter":"ActivateAgentWithName:name=a)" + n +
               R"(;count=1","OnStep":"Count:afterCount=3|Other:x=1;y=2","isLethal":"NO"}})";
          break;
        case 1:
          s += R"(,{"type":"Path","name":"path)" + n + "\"," + xy +
               R"(,"polyline":[{"x":0,"y":0},{"x":10,"y":5},{"x":20,"y":0},{"x":30,"y":-5}]})";
          break;
        default:
          // Remainders 2 to 4 come here and pick the type: object 7 has remainder 2, so it is a
          // Collectible named a7 at x 70, y 0.
          s += R"(,{"type":")" + std::string(agent_types[i % 5]) + R"(","name":"a)" + n + "\"," + xy +
               R"(,"width":0,"height":0,"properties":{"soundList":"line)" + n + R"(","collideRadius":"20",
            "active":"YES","gain":0.8,"OnActivate":"PlaySound:name=line)" + n + R"(;afterDelay=0.5",
            "OnSoundEnd":"ActivateAgentWithName:name=a)" + std::to_string(i + 1) + R"(","Radius":3}})";
      }
    }
    // Each object in the loop starts with its own comma, so this last one can close the list, the
    // layer and the document directly.
    s += R"(,{"type":"Player","x":100,"y":100,"properties":{"pixelsPerStep":"5","OnClap":"Clapped"}}]}]})";
    return s;
  }();
  return text;
}

void BM_JsonParse(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = nlohmann::ordered_json::parse(level_text());
    benchmark::DoNotOptimize(doc);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2000));
}

void BM_LoadLevel(benchmark::State& state) {
  for (auto _ : state) {
    auto level = parse_level(level_text(), "bench");
    benchmark::DoNotOptimize(level.agents.data());
    // The 400 floors are the surfaces, one in five of the 2,000 objects. A wrong count reports an
    // error, so an incomplete load can't pass for a fast one.
    if (level.agents.size() != 800 || level.floors.size() != 400) state.SkipWithError("the benchmark level is not what it should be");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2000));
}

// Main finds the times by exact name, and options that add a suffix to the name, such as Arg or
// Iterations, would make its ratio lines vanish. Both members of a pair need the same unit, since
// the stored times are in it.
BENCHMARK(BM_RawChaCha20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vh2::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "\nAgainst the references of the same run:\n";
  // The ratio is of times, and both sides handle BIG bytes, so its inverse compares throughputs:
  // 25 ms against 20 ms gives 1.25, printed as 0.8. A benchmark left out by a filter gives 0,
  // which skips the line and the division.
  if (double r = reporter.ratio("BM_PackRead", "BM_RawChaCha20"); r > 0)
    std::cout << "  pack read throughput / raw ChaCha20 throughput = " << 1.0 / r << " (goal: at least 0.8)\n";
  if (double r = reporter.ratio("BM_LoadLevel", "BM_JsonParse"); r > 0)
    std::cout << "  level load time / JSON parse time = " << r << " (goal: at most 2)\n";
  benchmark::Shutdown();
  return 0;
}
