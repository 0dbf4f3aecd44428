// The on-demand output ("render:"): OpenAL Soft's loopback device mixes only
// what the engine is asked to advance, so a sound's position and end follow
// the rendered samples whatever the wall clock does, and the samples land in
// the mix file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/voice_duck.h"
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

// A one-channel file of `seconds` at 44.1 kHz: a 440 Hz tone at a third of
// full scale, or silence.
std::filesystem::path clip(const TempDir& dir, const std::string& name, double seconds, bool silent) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
  for (std::size_t i = 0; i < samples.size() && !silent; ++i)
    samples[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
  const auto path = dir.path() / (name + ".wav");
  test::write_wav16(path, 1, 44100, samples);
  return path;
}

double db_of(double ratio) { return 20.0 * std::log10(ratio); }

// A loop plays under a recorded line and comes back after it. The line is a
// silent file of kind speech, so what the mix holds is the loop alone; the
// engine's update runs every 10 ms frame as the game's does.
TEST(RenderOutput, TheRestOfTheMixStepsBackWhileALinePlays) {
  TempDir dir;
  const auto file = dir.path() / "mix.wav";
  setenv("VH2_AUDIO_OUTPUT", ("render:" + file.string()).c_str(), 1);
  constexpr double LINE_AT = 1.0, LINE_FOR = 1.0;
  {
    AudioEngine engine(engine_options(dir, false));
    engine.open(/*require_hrtf=*/true);
    ASSERT_TRUE(engine.renders_on_demand());
    // The player's own setting of the loop's group stays under the duck.
    engine.set_group_volume_db(VolumeGroup::Ambience, -6.0);
    // Placed ahead and to the left, so each ear has its own level.
    engine.set_listener(0.0, 0.0, 0.0);
    SoundSpec loop_spec = spec_of("wind_loop", clip(dir, "loop", 1.0, false), true);
    loop_spec.kind = "ambience";
    auto loop = engine.load(loop_spec);
    loop->set_planar(20.0, 30.0);
    loop->set_looping(true);
    SoundSpec line_spec = spec_of("odile_line", clip(dir, "line", LINE_FOR, true), true);
    line_spec.kind = "speech";
    auto line = engine.load(line_spec);
    loop->play();
    const auto frame = [&engine] {
      engine.update(0.01);
      engine.advance(0.01);
    };
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(engine.duck_db(), 0.0);
    line->play();
    double deepest = 0.0;
    for (int i = 0; i < 100; ++i) {
      frame();
      deepest = std::min(deepest, engine.duck_db());
    }
    EXPECT_NEAR(deepest, -VoiceDuck::DUCK_DB, 1e-9);
    // A voice is not lowered by its own duck.
    EXPECT_DOUBLE_EQ(engine.group_gain(VolumeGroup::Voices), 1.0);
    for (int i = 0; i < 150; ++i) frame();
    EXPECT_FALSE(line->playing());
    EXPECT_EQ(engine.duck_db(), 0.0);
    engine.finish_mix_file();
  }

  const test::Wav wav = test::read_wav(file);
  ASSERT_EQ(wav.channels, 2);
  const auto at = [](double s) { return static_cast<std::size_t>(s * 44100); };
  const double settled = VoiceDuck::ATTACK + 0.05;
  for (const auto& ear : wav.data) {
    const double before = rms(ear, at(0.2), at(LINE_AT));
    const double under = rms(ear, at(LINE_AT + settled), at(LINE_AT + LINE_FOR));
    const double after = rms(ear, at(LINE_AT + LINE_FOR + VoiceDuck::HOLD + VoiceDuck::RELEASE + 0.05), ear.size());
    ASSERT_GT(before, 0.01);
    EXPECT_NEAR(db_of(under / before), -VoiceDuck::DUCK_DB, 0.3);
    EXPECT_NEAR(db_of(after / before), 0.0, 0.3);
    // Eased, not switched: the first 50 ms of the line hold less than half the duck.
    EXPECT_GT(db_of(rms(ear, at(LINE_AT + 0.01), at(LINE_AT + 0.05)) / before), -VoiceDuck::DUCK_DB / 2);
    // Held a moment past the line's end, then eased back.
    EXPECT_NEAR(db_of(rms(ear, at(LINE_AT + LINE_FOR + 0.02), at(LINE_AT + LINE_FOR + 0.2)) / before),
                -VoiceDuck::DUCK_DB, 0.3);
  }
  // Both ears by the same factor: the loop's balance is what it was.
  const double balance_before = db_of(rms(wav.data[0], at(0.2), at(LINE_AT)) / rms(wav.data[1], at(0.2), at(LINE_AT)));
  const double balance_under = db_of(rms(wav.data[0], at(LINE_AT + settled), at(LINE_AT + LINE_FOR)) /
                                     rms(wav.data[1], at(LINE_AT + settled), at(LINE_AT + LINE_FOR)));
  EXPECT_NEAR(balance_under, balance_before, 0.1);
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
