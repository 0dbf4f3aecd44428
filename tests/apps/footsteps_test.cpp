// Foot keys through the program's own frame loop into footsteps in the mix:
// the App over the episode, its Intro with walking allowed at once and the
// level's other sounds stopped, real SDL key events (dummy video driver) and
// OpenAL Soft's wave writer. Each press must be followed by a footstep well
// above the quiet before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "apps/app.h"
#include "apps/flow.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "tests/audio/wav.h"
#include "tests/input/sdl_session.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

double loudest(const test::Wav& wav, std::size_t from, std::size_t to) {
  double top = 0;
  to = std::min(to, wav.frames());
  for (const auto& channel : wav.data) {
    for (std::size_t i = from; i < to; ++i) top = std::max(top, std::abs(channel[i]));
  }
  return top;
}

class FootstepsInTheMix : public test::SdlSession {
 protected:
  void SetUp() override {
    SdlSession::SetUp();
    setenv("VH2_AUDIO_OUTPUT", ("wave:" + wav_path.string()).c_str(), 1);
    unsetenv("VH2_SILENT");
  }
  void TearDown() override {
    unsetenv("VH2_AUDIO_OUTPUT");
    SdlSession::TearDown();
  }
  test::TempDir dir{"vh2steps"};
  std::filesystem::path wav_path = dir / "mix.wav";
};

TEST_F(FootstepsInTheMix, EachFootKeyIsFollowedByAFootstep) {
  constexpr int PRESSES = 6;
  Reporter reporter(std::make_unique<NullSpeech>());
  AppOptions options;
  options.bundle = EPISODE_BUNDLE;
  options.config_dir = dir / "config";
  options.engine.config_file = dir / "alsoft.ini";
  options.engine.volume_file = dir / "audio.json";
  // The frames already written when each key went down: where the press
  // stands in the file, give or take the writer's buffer.
  std::vector<std::uintmax_t> written_at_press;
  {
    App app(reporter, options);
    start_level(app, "vh2_Intro");
    for (int i = 0; i < 10; ++i) app.game->update(0.01);  // the level's own start forbids walking
    app.game->bus().post(VGE_MESSAGE_EnableWalk);
    app.game->bank()->stop_all();
    std::thread keys([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      for (int i = 0; i < PRESSES; ++i) {
        std::error_code ec;
        written_at_press.push_back(std::filesystem::file_size(wav_path, ec));
        const SDL_Keycode key = i % 2 == 0 ? SDLK_a : SDLK_d;
        test::push_key(key, true);
        test::push_key(key, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
      }
      test::push_quit();
    });
    run_level(app);
    keys.join();
  }

  const auto wav = test::read_wav(wav_path);
  ASSERT_GT(wav.sample_rate, 0);
  const auto frame_bytes = static_cast<std::uintmax_t>(wav.channels) * 4;  // the writer's float samples
  const auto rate = static_cast<std::size_t>(wav.sample_rate);
  for (int i = 0; i < PRESSES; ++i) {
    const std::size_t at = written_at_press[static_cast<std::size_t>(i)] / frame_bytes;
    const double before = loudest(wav, at > rate / 3 ? at - rate / 3 : 0, at);
    const double after = loudest(wav, at, at + rate / 2);
    EXPECT_GT(after, 0.02) << "press " << i;
    EXPECT_GT(after, 4 * before) << "press " << i << ": the quiet before it " << before;
  }
}

}  // namespace
}  // namespace vh2
