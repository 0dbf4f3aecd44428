// A positioned line as the player hears it: OpenAL Soft renders the level's
// sounds through its wave writer and the recorded mix is measured.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/sound.h"
#include "tests/audio/wav.h"
#include "tests/entities/agent_rig.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  to = std::min(to, x.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The stretches of at least min_frames where either ear hears something, as
// [begin, end) frame ranges, measured in 10 ms windows.
std::vector<std::pair<std::size_t, std::size_t>> sounding(const test::Wav& wav, std::size_t min_frames) {
  const std::size_t window = static_cast<std::size_t>(wav.sample_rate / 100);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  bool in_sound = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i + window <= wav.frames(); i += window) {
    const bool loud = rms(wav.data[0], i, i + window) + rms(wav.data[1], i, i + window) > 0.005;
    if (loud && !in_sound) start = i;
    if (!loud && in_sound && i - start >= min_frames) out.emplace_back(start, i);
    in_sound = loud;
  }
  return out;
}

TEST(AgentListening, ALinePlacedToThePlayersRightIsLouderInTheRightEar) {
  test::TempDir recordings("vh2agentlisten");
  const auto file = recordings.path() / "mix.wav";
  {
    AgentRig rig("wave:" + file.string());
    // A 440 Hz tone of 0.4 s, declared twice so that each agent holds its own.
    std::vector<std::int16_t> tone(static_cast<std::size_t>(0.4 * 44100));
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 44100));
    const auto wav_path = rig.dir.path() / "tone.wav";
    test::write_wav16(wav_path, 1, 44100, tone);
    rig.bank->add_file("tone_right", wav_path, true);
    rig.bank->add_file("tone_left", wav_path, true);
    const Json props{{"soundList", ""}, {"spatialized", true}, {"collideRadius", 0}};
    Json right = props, left = props;
    right["soundList"] = "tone_right";
    left["soundList"] = "tone_left";
    rig.load(MapBuilder().agent("Sound", "right", 60, 10, right).agent("Sound", "left", -60, 10, left));
    // The player stands at (0, 10) facing up the map: +x is to the right.
    rig.engine->set_listener(0, 10, 90);
    rig.engine->set_master_volume(1.0, false);

    for (const char* name : {"right", "left"}) {
      rig.activate(name);
      const std::shared_ptr<Sound> line = rig.sound_agent(name).sound;
      ASSERT_TRUE(line && line->playing()) << name;
      EXPECT_EQ(line->planar().x, name == std::string("right") ? 60.0 : -60.0);
      ASSERT_TRUE(rig.run_until([&] { return !line->playing(); }, 30)) << name;
      rig.run_until([] { return false; }, 1.0);  // a silence between the two
    }
    rig.engine->close();
  }
  const test::Wav wav = test::read_wav(file);
  ASSERT_EQ(wav.channels, 2);
  const auto parts = sounding(wav, static_cast<std::size_t>(wav.sample_rate / 5));
  ASSERT_EQ(parts.size(), 2u);
  const auto [r0, r1] = parts[0];
  const auto [l0, l1] = parts[1];
  const double right_first = rms(wav.data[1], r0, r1) / rms(wav.data[0], r0, r1);
  const double left_second = rms(wav.data[0], l0, l1) / rms(wav.data[1], l0, l1);
  EXPECT_GT(right_first, 1.5) << "right ear over left ear, agent to the right";
  EXPECT_GT(left_second, 1.5) << "left ear over right ear, agent to the left";
}

}  // namespace
}  // namespace vh2
