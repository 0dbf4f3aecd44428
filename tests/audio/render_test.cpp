// The on-demand output ("render:"): OpenAL Soft's loopback device mixes only
// what the engine is asked to advance, so a sound's position and end follow
// the rendered samples whatever the wall clock does, and the samples land in
// the mix file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "tests/audio/engine_support.h"
#include "tests/audio/wav.h"

namespace vh2 {
namespace {

using test::engine_options;
using test::spec_of;
using test::TempDir;

// A half-second 440 Hz tone at a third of full scale, one channel.
std::filesystem::path tone(const TempDir& dir) {
  std::vector<std::int16_t> samples(22050);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
  const auto path = dir.path() / "tone.wav";
  test::write_wav16(path, 1, 44100, samples);
  return path;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(RenderOutput, TheMixMovesOnlyWhenAdvancedAndIsWrittenToTheFile) {
  TempDir dir;
  const auto file = dir.path() / "mix.wav";
  setenv("VH2_AUDIO_OUTPUT", ("render:" + file.string()).c_str(), 1);
  {
    AudioEngine engine(engine_options(dir));
    // The game's own HRTF data set, required, and the reverb, as on a device.
    engine.open(/*require_hrtf=*/true);
    ASSERT_TRUE(engine.renders_on_demand());
    EXPECT_TRUE(engine.hrtf_active()) << engine.hrtf_status();
    EXPECT_TRUE(engine.has_reverb());

    auto sound = engine.load(spec_of("tone", tone(dir), false));
    sound->play();
    // Wall time passes; the mix does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(sound->playing());
    EXPECT_LT(sound->offset(), 0.01);

    // A quarter second of 10 ms frames: the sound is a quarter second in.
    for (int i = 0; i < 25; ++i) engine.advance(0.01);
    EXPECT_NEAR(engine.rendered_seconds(), 0.25, 1e-9);
    EXPECT_TRUE(sound->playing());
    EXPECT_NEAR(sound->offset(), 0.25, 0.03);

    // Past its end in rendered samples, however little wall time that took.
    for (int i = 0; i < 30; ++i) engine.advance(0.01);
    EXPECT_FALSE(sound->playing());
    EXPECT_TRUE(sound->ended());

    // Steps that are no whole number of samples carry their remainder.
    for (int i = 0; i < 1000; ++i) engine.advance(0.001 / 3.0);
    EXPECT_NEAR(engine.rendered_seconds(), 0.55 + 1.0 / 3.0, 1.0 / 44100.0);
    EXPECT_GT(engine.mix_seconds(), 0.0);
    engine.finish_mix_file();
    // Mixing goes on after the file is finished; the file keeps what it had.
    engine.advance(0.5);
    engine.close();
    EXPECT_FALSE(engine.renders_on_demand());
  }

  const test::Wav wav = test::read_wav(file);
  ASSERT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sample_rate, 44100);
  EXPECT_NEAR(static_cast<double>(wav.frames()) / 44100.0, 0.55 + 1.0 / 3.0, 2.0 / 44100.0);
  // The tone is heard in both ears for its half second, then only its reverb's tail.
  for (const auto& ear : wav.data) {
    EXPECT_GT(rms(ear, 2205, 19845), 0.05);
    EXPECT_LT(rms(ear, 33075, wav.frames()), rms(ear, 2205, 19845) / 10.0);
  }
}

TEST(RenderOutput, AMixFileThatCannotBeMadeFailsTheOpenWithItsName) {
  TempDir dir;
  const auto file = dir.path() / "no such folder" / "mix.wav";
  setenv("VH2_AUDIO_OUTPUT", ("render:" + file.string()).c_str(), 1);
  AudioEngine engine(engine_options(dir, false));
  try {
    engine.open(false);
    ADD_FAILURE() << "opened with a mix file that cannot be written";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(engine.is_open());
  EXPECT_FALSE(engine.renders_on_demand());
}

TEST(RenderOutput, RealTimeOutputsIgnoreAdvance) {
  TempDir dir;
  setenv("VH2_AUDIO_OUTPUT", "null", 1);
  AudioEngine engine(engine_options(dir, false));
  engine.open(false);
  EXPECT_FALSE(engine.renders_on_demand());
  engine.advance(1.0);
  EXPECT_EQ(engine.rendered_seconds(), 0.0);
  EXPECT_EQ(engine.mix_seconds(), 0.0);
}

TEST(RenderOutput, TheKindAndFileAreReadFromTheSetting) {
  EXPECT_EQ(parse_audio_output(std::string("render:")).kind, AudioOutput::Kind::Render);
  EXPECT_TRUE(parse_audio_output(std::string("render:")).wave_file.empty());
  const AudioOutput with_file = parse_audio_output(std::string("render:out/mix.wav"));
  EXPECT_EQ(with_file.kind, AudioOutput::Kind::Render);
  EXPECT_EQ(with_file.wave_file, "out/mix.wav");
}

}  // namespace
}  // namespace vh2
