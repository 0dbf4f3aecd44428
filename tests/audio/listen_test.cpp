// Listening tests: the real OpenAL Soft renders through its wave writer, and
// the recorded binaural mix is measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/decode.h"
#include "audio/sound.h"
#include "tests/audio/engine_support.h"
#include "tests/audio/wav.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::engine_options;
using test::fixture;
using test::spec_of;
using test::TempDir;
using test::Wav;

using Samples = std::vector<double>;

double rms(const Samples& x, std::size_t from, std::size_t to) {
  to = std::min(to, x.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

std::size_t onset(const Samples& x, double threshold) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) > threshold) return i;
  }
  return x.size();
}

// The d in [-max_lag, max_lag] for which b[n + d] best matches a[n] over the
// window: positive when b lags behind a.
int best_lag(const Samples& a, const Samples& b, std::size_t from, std::size_t to, int max_lag) {
  int best = 0;
  double best_sum = -1e300;
  for (int d = -max_lag; d <= max_lag; ++d) {
    double sum = 0.0;
    for (std::size_t n = from; n < to; ++n) {
      auto m = static_cast<std::ptrdiff_t>(n) + d;
      if (m < 0 || static_cast<std::size_t>(m) >= b.size()) continue;
      sum += a[n] * b[static_cast<std::size_t>(m)];
    }
    if (sum > best_sum) {
      best_sum = sum;
      best = d;
    }
  }
  return best;
}

class Listen : public ::testing::Test {
 protected:
  // OpenAL Soft reads its configuration once per process, so every test of
  // this program records into the same file.
  static const fs::path& wave_file() {
    static TempDir recordings("vh2listen");
    static const fs::path file = [] {
      auto f = recordings.path() / "mix.wav";
      setenv("VH2_AUDIO_OUTPUT", ("wave:" + f.string()).c_str(), 1);
      return f;
    }();
    return file;
  }
  void SetUp() override { wave_file(); }

  AudioEngine& open_engine() {
    engine = std::make_unique<AudioEngine>(engine_options(dir));
    engine->open();
    engine->set_master_volume(1.0, false);
    return *engine;
  }

  // Lets the mix run in real time, closes the device (which finishes the
  // file) and reads what was recorded.
  Wav record_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    engine->close();
    auto wav = test::read_wav(wave_file());
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sample_rate, 44100);
    return wav;
  }

  TempDir dir;
  std::unique_ptr<AudioEngine> engine;
};

enum class Side { Right, Left, Ahead };

struct PlaceCase {
  const char* what;
  Vec3 head;
  double orientation;
  Vec3 source;
  Side side;
};

class ListenPlaced : public Listen, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ListenPlaced, LevelAndArrivalFollowTheSide) {
  const auto& c = GetParam();
  auto& e = open_engine();
  e.set_listener(c.head, c.orientation);
  auto s = e.load(spec_of("noise", fixture("noise_mono.m4a"), true));
  s->set_planar(c.source);
  s->play();
  auto wav = record_for(1.3);
  const auto& left = wav.data[0];
  const auto& right = wav.data[1];
  const std::size_t start = std::min(onset(left, 0.01), onset(right, 0.01));
  ASSERT_LT(start + 30000, wav.frames()) << "the sound was not recorded";
  const std::size_t from = start + 2000, to = start + 30000;
  const double level_db = 20 * std::log10(rms(right, from, to) / rms(left, from, to));
  // Positive: the left ear hears it later than the right.
  const int left_lag = best_lag(right, left, from, from + 8000, 48);
  switch (c.side) {
    case Side::Right:
      EXPECT_GT(level_db, 3.0) << c.what;
      EXPECT_GE(left_lag, 8) << c.what;
      break;
    case Side::Left:
      EXPECT_LT(level_db, -3.0) << c.what;
      EXPECT_LE(left_lag, -8) << c.what;
      break;
    case Side::Ahead:
      EXPECT_LT(std::abs(level_db), 1.0) << c.what;
      EXPECT_LE(std::abs(left_lag), 1) << c.what;
      break;
  }
  RecordProperty("level_db", std::to_string(level_db));
  RecordProperty("left_lag", left_lag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenPlaced,
    ::testing::Values(PlaceCase{"head turned to +Y, source at +X", {0, 0, 0}, 90, {100, 0, 0}, Side::Right},
                      PlaceCase{"head turned to +Y, source at -X", {0, 0, 0}, 90, {-100, 0, 0}, Side::Left},
                      PlaceCase{"head turned to +Y, source at +Y", {0, 0, 0}, 90, {0, 100, 0}, Side::Ahead},
                      PlaceCase{"head moved and facing -X, source at +Y", {200, -50, 0}, 180, {200, 50, 0},
                                Side::Right}));

// How far the recorded channel is from the file's own channel, once aligned:
// the residual's RMS over the reference's.
double residual(const Samples& recorded, const Samples& reference, double gain) {
  const std::size_t rec_on = onset(recorded, 0.005), ref_on = onset(reference, 0.005 / std::max(gain, 1e-9));
  EXPECT_LT(rec_on, recorded.size());
  const std::ptrdiff_t coarse = static_cast<std::ptrdiff_t>(rec_on) - static_cast<std::ptrdiff_t>(ref_on);
  const std::size_t from = 4410, to = 35280;  // 0.1 s to 0.8 s of the file
  // refine the alignment around the onsets
  double best = 1e300;
  for (std::ptrdiff_t d = coarse - 64; d <= coarse + 64; ++d) {
    double err = 0.0, ref = 0.0;
    for (std::size_t n = from; n < to; ++n) {
      auto m = static_cast<std::ptrdiff_t>(n) + d;
      if (m < 0 || static_cast<std::size_t>(m) >= recorded.size()) {
        err = 1e300;
        break;
      }
      const double diff = recorded[static_cast<std::size_t>(m)] - gain * reference[n];
      err += diff * diff;
      ref += gain * gain * reference[n] * reference[n];
    }
    if (err < 1e299) best = std::min(best, std::sqrt(err / ref));
  }
  return best;
}

Samples channel(const Pcm& pcm, int c) {
  Samples out(pcm.frames());
  for (std::size_t f = 0; f < out.size(); ++f)
    out[f] = pcm.samples[f * static_cast<std::size_t>(pcm.channels) + static_cast<std::size_t>(c)] / 32768.0;
  return out;
}

TEST_F(Listen, PlainOneChannelFileReachesBothEarsAtHalfGain) {
  auto& e = open_engine();
  auto s = e.load(spec_of("voice", fixture("tone_mono.m4a"), false));
  s->play();
  auto wav = record_for(1.3);
  auto file = channel(decode(fixture("tone_mono.m4a")), 0);
  EXPECT_LT(residual(wav.data[0], file, 0.5), 0.02);
  EXPECT_LT(residual(wav.data[1], file, 0.5), 0.02);
  const std::size_t on = onset(wav.data[0], 0.005);
  EXPECT_NEAR(rms(wav.data[0], on + 4410, on + 35280) / rms(file, 4410, 35280), 0.5, 0.01);
}

TEST_F(Listen, PlainTwoChannelFilePlaysItsChannelsUnchanged) {
  auto& e = open_engine();
  auto s = e.load(spec_of("music", fixture("tone_stereo.m4a"), false));
  s->play();
  auto wav = record_for(1.3);
  auto pcm = decode(fixture("tone_stereo.m4a"));
  auto file_left = channel(pcm, 0), file_right = channel(pcm, 1);
  EXPECT_LT(residual(wav.data[0], file_left, 1.0), 0.02);
  EXPECT_LT(residual(wav.data[1], file_right, 1.0), 0.02);
  // and not swapped or blended
  EXPECT_GT(residual(wav.data[0], file_right, 1.0), 0.5);
}

TEST_F(Listen, ReverbLeavesATailOnlyWithVolume) {
  // A 2 ms click (one half sine) at the start of a short file.
  std::vector<std::int16_t> click(44100 / 4, 0);
  for (std::size_t i = 0; i < 88; ++i) click[i] = static_cast<std::int16_t>(24000 * std::sin(3.14159265 * i / 88));
  test::write_wav16(dir / "click.wav", 1, 44100, click);

  struct Case {
    double volume;
    bool tail;
  };
  double tails[2] = {0, 0};
  int i = 0;
  for (auto c : {Case{1.0, true}, Case{0.0, false}}) {
    auto& e = open_engine();
    ASSERT_TRUE(e.has_reverb());
    ASSERT_TRUE(e.set_reverb(2.1, 5, c.volume));
    auto s = e.load(spec_of("click", dir / "click.wav", true));
    s->set_planar(20, 0);  // ahead, inside the reference distance
    s->set_send_to_reverb(true);
    s->set_dry_gain(1.0);
    s->set_wet_gain(1.0);
    s->play();
    auto wav = record_for(1.2);
    const std::size_t on = std::min(onset(wav.data[0], 0.05), onset(wav.data[1], 0.05));
    ASSERT_LT(on + 44100 / 2, wav.frames()) << "the click was not recorded";
    // from 0.15 s after the click (well past it and its first echo) to 0.5 s
    const double tail = std::max(rms(wav.data[0], on + 6615, on + 22050), rms(wav.data[1], on + 6615, on + 22050));
    tails[i++] = tail;
    if (c.tail) {
      EXPECT_GT(tail, 5e-4) << "volume " << c.volume;
    } else {
      EXPECT_LT(tail, 2e-5) << "volume " << c.volume;
    }
  }
  RecordProperty("tail_volume_1", std::to_string(tails[0]));
  RecordProperty("tail_volume_0", std::to_string(tails[1]));
}

}  // namespace
}  // namespace vh2
