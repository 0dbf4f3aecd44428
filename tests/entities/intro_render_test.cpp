// The demo episode's Intro with nobody at the keys, its first minute played
// twice: once through OpenAL Soft's wave writer, which mixes in real time while
// the frames keep pace with the wall clock, and once rendered on demand, where
// each frame mixes its own 10 ms as fast as it can. The two runs must hear the
// same sounds start in the same order at the same game times, and their
// recorded mixes must rise and fall together.
//
// The wave writer goes first: OpenAL Soft reads its configuration once per
// process, and the loopback device of the second run needs nothing of it but
// the HRTF folder, which both share.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "assets/level_loader.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "game/game.h"
#include "tests/audio/wav.h"
#include "tests/game/game_rig.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

constexpr double MINUTE = 60.0;
constexpr double FRAME = 0.01;

struct Start {
  std::string sound;
  double at;
};

struct IntroRun {
  std::vector<Start> starts;
  bool hrtf = false;  // mixed through the game's HRTF data set
  double rendered = 0.0;  // seconds the on-demand output mixed
};

// Plays the Intro's first minute on the named output and records each sound of
// the level's bank and of the menu bank as it starts (a sound not playing in
// one frame and playing in the next), with the game time.
IntroRun play_intro(const std::string& output, bool real_time) {
  const std::filesystem::path bundle = EPISODE_BUNDLE;
  EntityFactory saved = EntityFactory::shared();
  EntityFactory::shared() = EntityFactory();
  register_agent_classes(EntityFactory::shared());
  register_player(EntityFactory::shared());

  IntroRun run;
  {
    test::GameRig rig(output);
    const auto& offered = rig.engine->available_hrtfs();
    run.hrtf = rig.engine->hrtf_active() &&
               std::find(offered.begin(), offered.end(), rig.engine->hrtf_name()) != offered.end();
    SoundBank menu(*rig.engine, bundle);
    menu.load_playlist(Game::MENU_PLAYLIST);
    Game game(
        bundle, *rig.progress, *rig.settings,
        [&](const std::string& name) {
          auto bank = std::make_unique<SoundBank>(*rig.engine, bundle);
          bank->load_playlist(name);
          return bank;
        },
        &menu, Game::Say(), [] {}, rig.engine.get(), TutorialLines(), Rng(7));
    game.load("vh2_Intro");
    EntityFactory::shared() = saved;

    std::map<const Sound*, bool> playing;
    const auto watch = [&] {
      for (SoundBank* bank : {game.bank(), &menu}) {
        for (const auto& sound : bank->live_sounds()) {
          const bool now = sound->playing();
          bool& was = playing[sound.get()];
          if (now && !was) run.starts.push_back({sound->name(), game.now()});
          was = now;
        }
      }
    };
    watch();
    const auto wall_start = std::chrono::steady_clock::now();
    const double from = game.now();
    while (game.now() - from < MINUTE - FRAME / 2 && !game.finished()) {
      game.update(FRAME);
      watch();
      if (real_time) std::this_thread::sleep_until(wall_start + std::chrono::duration<double>(game.now() - from));
    }
    run.rendered = rig.engine->rendered_seconds();
    game.unload();
    menu.stop_all();
    rig.engine->close();  // both writers finish their files here
  }
  EntityFactory::shared() = saved;
  return run;
}

// The mix's loudness in decibels, every 10 ms over the 100 ms that end there
// (both ears together), floored at -80 dB.
std::vector<double> envelope(const test::Wav& wav) {
  const std::size_t hop = static_cast<std::size_t>(wav.sample_rate * FRAME);
  std::vector<double> energy;
  for (std::size_t at = 0; at + hop <= wav.frames(); at += hop) {
    double sum = 0.0;
    for (const auto& channel : wav.data)
      for (std::size_t i = at; i < at + hop; ++i) sum += channel[i] * channel[i];
    energy.push_back(sum / static_cast<double>(hop * wav.data.size()));
  }
  std::vector<double> db;
  double window = 0.0;
  for (std::size_t i = 0; i < energy.size(); ++i) {
    window += energy[i];
    if (i >= 10) window -= energy[i - 10];
    db.push_back(10.0 * std::log10(std::max(window / 10.0, 1e-8)));
  }
  return db;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t lag, std::size_t n) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i + lag];
  ma /= n, mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i + lag] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i + lag] - mb) * (b[i + lag] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

TEST(IntroRenderedOnDemand, HearsWhatTheRealTimeMixHearsAndSoundsTheSame) {
  ASSERT_TRUE(std::filesystem::exists(level_path(EPISODE_BUNDLE, "vh2_Intro"))) << "the episode bundle is not built";
  test::TempDir dir;
  const auto wave_file = dir.path() / "wave.wav";
  const auto render_file = dir.path() / "render.wav";
  const IntroRun wave = play_intro("wave:" + wave_file.string(), /*real_time=*/true);
  const IntroRun render = play_intro("render:" + render_file.string(), /*real_time=*/false);

  // Both through the game's HRTF (the wave writer's configuration requires it,
  // the loopback device is asked for it), and the on-demand run mixed exactly its minute.
  EXPECT_TRUE(wave.hrtf);
  EXPECT_TRUE(render.hrtf);
  EXPECT_NEAR(render.rendered, MINUTE, 0.001);

  // The same starts in the same order, each at nearly the same game time (the
  // real-time mixer moves a sound on in periods of 512 samples, the game clock
  // sleeps to the wall clock, and a line's end is seen a frame or two apart).
  const auto names = [](const IntroRun& r) {
    std::vector<std::string> out;
    for (const Start& s : r.starts) out.push_back(s.sound);
    return out;
  };
  ASSERT_GE(render.starts.size(), 3u) << "the Intro's first minute should hold its music and two lines";
  ASSERT_EQ(names(render), names(wave));
  for (std::size_t i = 0; i < render.starts.size(); ++i) {
    std::cout << "start at " << render.starts[i].at << " s (wave writer: " << wave.starts[i].at
              << " s): " << render.starts[i].sound << "\n";
    EXPECT_NEAR(render.starts[i].at, wave.starts[i].at, 0.25) << render.starts[i].sound;
  }

  // The rendered file holds the minute; the wave writer's began when its device
  // opened, before the level loaded, so it is lined up by its envelope first.
  const test::Wav rendered = test::read_wav(render_file);
  const test::Wav recorded = test::read_wav(wave_file);
  EXPECT_EQ(rendered.channels, 2);
  EXPECT_EQ(rendered.sample_rate, recorded.sample_rate);
  EXPECT_NEAR(static_cast<double>(rendered.frames()) / rendered.sample_rate, MINUTE, 0.001);
  const auto a = envelope(rendered);
  const auto b = envelope(recorded);
  ASSERT_GT(b.size(), a.size() / 2);
  std::size_t best_lag = 0;
  double best = -1.0;
  const std::size_t max_lag = b.size() > a.size() ? b.size() - a.size() : 0;
  const std::size_t compared = std::min(a.size(), b.size());
  for (std::size_t lag = 0; lag <= max_lag; ++lag) {
    const double c = correlation(a, b, lag, compared);
    if (c > best) best = c, best_lag = lag;
  }
  double differences = 0.0;
  std::size_t loud = 0;
  for (std::size_t i = 0; i < compared; ++i) {
    if (a[i] < -60.0 && b[i + best_lag] < -60.0) continue;
    differences += std::fabs(a[i] - b[i + best_lag]);
    ++loud;
  }
  const double mean_difference = loud ? differences / static_cast<double>(loud) : 0.0;
  std::cout << "envelopes: correlation " << best << " with the wave writer " << best_lag * FRAME
            << " s ahead; mean difference " << mean_difference << " dB over " << loud << " loud windows\n";
  EXPECT_GT(loud, compared / 2) << "the Intro's minute should be mostly sound";
  EXPECT_GT(best, 0.95);
  EXPECT_LT(mean_difference, 2.0);
}

}  // namespace
}  // namespace vh2
