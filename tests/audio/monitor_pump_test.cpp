#include "audio/monitor_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/sound.h"
#include "tests/audio/engine_support.h"
#include "tests/audio/wav.h"

namespace vh2 {
namespace {

using test::engine_options;
using test::spec_of;
using test::TempDir;
using Clock = std::chrono::steady_clock;

struct AdvanceCase {
  std::vector<double> steps;
  std::vector<int> fires;
};

class PumpAdvance : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(PumpAdvance, FiresOncePerWholePeriodAndKeepsTheRest) {
  MonitorPump pump;
  std::vector<int> fires;
  for (double dt : GetParam().steps) fires.push_back(pump.advance(dt));
  EXPECT_EQ(fires, GetParam().fires);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PumpAdvance,
    ::testing::Values(AdvanceCase{{0.025, 0.005}, {2, 1}}, AdvanceCase{{0.005, 0.005}, {0, 1}},
                      AdvanceCase{{0.1}, {10}}, AdvanceCase{{0.01, 0.01, 0.01}, {1, 1, 1}},
                      // ten steps of 0.001 sum to a little under 0.01 in binary; it still fires
                      AdvanceCase{{0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001},
                                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                      AdvanceCase{{0.0}, {0}}, AdvanceCase{{0.0333, 0.0333, 0.0334}, {3, 3, 4}}));

TEST(PumpAdvance, ClearEmptiesTheAccumulator) {
  MonitorPump pump;
  EXPECT_EQ(pump.advance(0.008), 0);
  pump.clear();
  EXPECT_EQ(pump.advance(0.008), 0);
  EXPECT_EQ(pump.advance(0.002), 1);
}

// Real sounds on a device without output: OpenAL Soft still mixes them in real time.
class Pump : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("VH2_AUDIO_OUTPUT", "null", 1); }

  void SetUp() override {
    engine = std::make_unique<AudioEngine>(engine_options(dir));
    engine->open();
  }

  std::shared_ptr<Sound> sound(const std::string& name, double seconds) {
    auto path = dir / (name + ".wav");
    test::write_wav16(path, 1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 500));
    return engine->load(spec_of(name, path, true));
  }

  // Advances the pump in 10 ms steps of real time for that long.
  void run_for(double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pump.advance(0.01);
    }
  }

  TempDir dir;
  std::unique_ptr<AudioEngine> engine;
  MonitorPump pump;
};

TEST_F(Pump, ANonLoopingSoundGetsExactlyOneFinalCall) {
  auto s = sound("line", 0.25);
  std::vector<std::pair<double, double>> calls;
  s->play();
  pump.add(s, [&](double pos, double dur) {
    calls.emplace_back(pos, dur);
    return false;
  });
  run_for(0.6);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.back(), std::make_pair(s->duration(), s->duration()));
  EXPECT_NEAR(s->duration(), 0.25, 1e-9);
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_LT(calls[i].first, s->duration()) << i;
    if (i > 0) {
      EXPECT_GE(calls[i].first, calls[i - 1].first) << i;
    }
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), calls.back()), 1);
  EXPECT_FALSE(pump.has_progress(s.get()));
}

TEST_F(Pump, AStoppedOrNeverStartedSoundIsDroppedWithoutACall) {
  auto never = sound("never", 0.5);
  auto skipped = sound("skipped", 0.5);
  int calls_never = 0, calls_skipped = 0;
  pump.add(never, [&](double, double) { return ++calls_never, false; });
  skipped->play();
  pump.add(skipped, [&](double, double) { return ++calls_skipped, false; });
  pump.fire();
  EXPECT_EQ(calls_never, 0);
  EXPECT_FALSE(pump.has_progress(never.get()));
  EXPECT_EQ(calls_skipped, 1);
  skipped->stop();
  pump.fire();
  EXPECT_EQ(calls_skipped, 1);  // no final call for a skipped line
  EXPECT_EQ(pump.size(), 0u);
}

TEST_F(Pump, APausedSoundKeepsItsMonitorsUncalled) {
  auto s = sound("paused", 1.0);
  int progress = 0;
  s->play();
  pump.add(s, [&](double, double) { return ++progress, false; });
  pump.add_end_callback(s, [] {});
  pump.fire();
  s->pause();
  const int before = progress;
  for (int i = 0; i < 5; ++i) pump.fire();
  EXPECT_EQ(progress, before);
  EXPECT_TRUE(pump.has_progress(s.get()));
  EXPECT_TRUE(pump.has_end_callback(s.get()));
  s->resume();
  pump.fire();
  EXPECT_EQ(progress, before + 1);
}

TEST_F(Pump, ALoopingSoundReportsEachWrap) {
  auto s = sound("loop", 0.2);
  int wraps = 0;
  s->set_looping(true);
  s->play();
  pump.add_end_callback(s, [&] { ++wraps; });
  // The wraps are counted against a second reader of the same sound, not
  // against the clock: on a busy machine the mixer catches up in bursts, and
  // a 0.2 s loop may run several times over in a moment.
  int seen = 0;
  double last = 0;
  pump.add(s, [&](double position, double) {
    seen += position < last;
    last = position;
    return false;
  });
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (seen < 3 && Clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pump.advance(0.01);
  }
  pump.fire();
  EXPECT_GE(wraps, 3);
  EXPECT_LE(std::abs(wraps - seen), 1);  // a wrap between the two readings of one pass
  EXPECT_TRUE(pump.has_end_callback(s.get()));
}

TEST_F(Pump, RestartingALoopFromLaterCountsAsAWrap) {
  auto s = sound("restart", 1.0);
  int wraps = 0;
  s->set_looping(true);
  s->play();
  pump.add_end_callback(s, [&] { ++wraps; });
  run_for(0.15);
  EXPECT_EQ(wraps, 0);
  s->play();
  pump.fire();
  EXPECT_EQ(wraps, 1);
}

TEST_F(Pump, ReturningTrueEndsTheMonitor) {
  auto s = sound("fade", 1.0);
  s->play();
  int calls = 0;
  pump.add(s, [&](double, double) { return ++calls == 3; });
  for (int i = 0; i < 6; ++i) pump.fire();
  EXPECT_EQ(calls, 3);
}

TEST_F(Pump, OneProgressMonitorAndOneEndCallbackPerSound) {
  auto s = sound("shared", 1.0);
  auto other = sound("other", 1.0);
  s->play();
  other->play();
  int first = 0, second = 0, ends = 0;
  int owner_a = 0, owner_b = 0;
  pump.add(s, [&](double, double) { return ++first, false; }, &owner_a);
  pump.add_end_callback(s, [&] { ++ends; }, &owner_a);
  pump.add(s, [&](double, double) { return ++second, false; }, &owner_b);  // replaces the first
  pump.add(other, [](double, double) { return false; });
  EXPECT_EQ(pump.size(), 3u);
  pump.fire();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(pump.has_end_callback(s.get()));

  pump.add_end_callback(s, [&] { ++ends; }, &owner_b);  // replaces the end callback only
  EXPECT_EQ(pump.size(), 3u);
  pump.remove_owner(&owner_a);
  EXPECT_EQ(pump.size(), 3u);  // owner a has nothing left
  pump.remove_owner(nullptr);  // the monitor added without an owner
  EXPECT_EQ(pump.size(), 2u);
  pump.remove_sound(s.get());
  EXPECT_EQ(pump.size(), 0u);
}

// Watches are each owner's own: several wait for the end of one shared sound,
// and neither replaces the other nor is replaced by a plain monitor.
TEST_F(Pump, WatchesOfOneSoundAreEachKeptAndEachHearTheEnd) {
  auto s = sound("death", 0.2);
  s->play();
  int owner_a = 0, owner_b = 0;
  std::vector<std::string> ended;
  pump.add_watch(s, [&](double pos, double dur) { return pos >= dur && (ended.push_back("a"), true); }, &owner_a);
  pump.add_watch(s, [&](double pos, double dur) { return pos >= dur && (ended.push_back("b"), true); }, &owner_b);
  int plain = 0;
  pump.add(s, [&](double, double) { return ++plain, false; });
  pump.add(s, [&](double, double) { return ++plain, false; });  // replaces the plain one only
  EXPECT_EQ(pump.size(), 3u);
  EXPECT_EQ(s->starts(), 1u);
  s->play();  // started anew by someone else: the watches wait for this pass's end
  EXPECT_EQ(s->starts(), 2u);
  run_for(0.5);
  EXPECT_EQ(ended, (std::vector<std::string>{"a", "b"}));
  EXPECT_GT(plain, 0);
  EXPECT_EQ(pump.size(), 0u);
}

TEST_F(Pump, CallbacksChangingMonitorsDuringAPass) {
  auto a = sound("a", 1.0), b = sound("b", 1.0), c = sound("c", 1.0);
  a->play();
  b->play();
  c->play();
  int b_calls = 0, c_calls = 0;
  pump.add(a, [&](double, double) {
    pump.remove_sound(b.get());  // b comes later in this pass: skipped
    pump.add(c, [&](double, double) { return ++c_calls, false; });  // first seen next pass
    return true;
  });
  pump.add(b, [&](double, double) { return ++b_calls, false; });
  pump.fire();
  EXPECT_EQ(b_calls, 0);
  EXPECT_EQ(c_calls, 0);
  pump.fire();
  EXPECT_EQ(c_calls, 1);
  EXPECT_EQ(pump.size(), 1u);
}

}  // namespace
}  // namespace vh2
