// Characters' lines heard where they play. Each level of the episode is played
// by its route (the one by ear where it has one) on the on-demand output, with
// the game's HRTF and reverb, and rendered twice: once with only the voices
// (every other volume group at its lowest, -60 dB) and once with everything
// but the voices. The game is seeded and the route steers by what the game
// reports, so the two renders (their random draws seeded) are the same run; the test checks that they
// heard the same lines at the same samples. For every recorded line that
// plays, its loudness over the time it plays (EBU R128, as the content is
// measured) is set against the loudness of the rest of the mix over the same
// time: every line, placed (a character speaking from where they stand) or
// not, must stand at least MARGIN above what plays around it, the rest of the
// mix stepping back under it as the engine ducks it; a placed line must still
// be heard from its side: the ear towards the speaker is the louder one. In
// the render of the rest the voices are turned down, not stopped, so the rest
// is ducked under them there as it is in the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>

#include "assets/level_loader.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "game/game.h"
#include "game/route_runner.h"
#include "tests/audio/wav.h"
#include "tests/content/loudness.h"
#include "tests/game/game_rig.h"
#include "tests/support/temp_dir.h"
#include "tests/support/entity_factory_scope.h"

namespace vh2 {
namespace {

// How far above the rest of the mix a line must stand to be understood.
constexpr double MARGIN = 6.0;
// A placed line heard from at least this far to one side (the sine of its
// bearing, averaged over the line) must be louder in that ear by SIDE_DB.
constexpr double SIDEWAYS = 0.5;
constexpr double SIDE_DB = 2.0;
// A line cut off sooner than one loudness block is not measured (it is
// listed).
constexpr double SHORTEST = 0.4;

enum class Stem { Voices, Rest };

struct LineHeard {
  std::string name;
  bool placed = false;
  double start = 0.0;     // seconds into the render
  double end = 0.0;
  double distance = 0.0;  // from the listener when it starts, pixels
  double sine_sum = 0.0;  // the sine of its bearing (+ left), summed over its frames
  int frames = 0;
  std::string around;     // the other sounds playing when it starts
  double side() const { return frames > 0 ? sine_sum / frames : 0.0; }
};

struct Render {
  std::vector<LineHeard> lines;
  std::filesystem::path wav;
  std::string outcome;
};

struct LevelRoute {
  std::string level;
  std::string route;
};

void PrintTo(const LevelRoute& l, std::ostream* os) { *os << l.route; }

class SpeechMargin : public ::testing::TestWithParam<LevelRoute> {
 protected:
  // First, so that it is given back last.
  test::EntityFactoryScope entity_factory_;

  // The level played by its route on an engine that renders to `wav` with only
  // that stem audible.
  Render render(const LevelRoute& lr, Stem stem, const std::filesystem::path& wav) {
    const std::filesystem::path bundle = EPISODE_BUNDLE;
    Render out;
    out.wav = wav;
    test::GameRig rig("render:" + wav.string(), /*reverb=*/true);
    AudioEngine& engine = *rig.engine;
    EXPECT_TRUE(engine.renders_on_demand());
    EXPECT_TRUE(engine.has_reverb());
    EXPECT_NE(std::find(engine.available_hrtfs().begin(), engine.available_hrtfs().end(), engine.hrtf_name()),
              engine.available_hrtfs().end())
        << "the game's HRTF is not offered";
    for (VolumeGroup group : ALL_VOLUME_GROUPS) {
      const bool voices = group == VolumeGroup::Voices;
      engine.set_group_volume_db(group, voices == (stem == Stem::Voices) ? 0.0 : -60.0);
    }
    // The banks' random picks (which footstep, which wall warning) seeded too.
    SoundBank menu(engine, bundle, std::nullopt, SoundBank::Rng(3));
    menu.load_playlist(Game::MENU_PLAYLIST);
    Game game(
        bundle, *rig.progress, *rig.settings,
        [&engine, bundle](const std::string& name) {
          auto bank = std::make_unique<SoundBank>(engine, bundle, std::nullopt, SoundBank::Rng(5));
          bank->load_playlist(name);
          return bank;
        },
        &menu, Game::Say(), [] {}, &engine, TutorialLines(), Rng(15));
    game.load(lr.level);
    const LevelData data = load_level(level_path(bundle, lr.level), lr.level);
    RouteRunner runner(game, data.mid, rig.settings->turn_rate(), /*real_time=*/false);

    struct Open {
      std::size_t line;
      std::uint64_t starts;
    };
    std::map<const Sound*, Open> open;
    const auto begin = [&](const Sound& sound) {
      LineHeard line;
      line.name = sound.name();
      line.placed = sound.spatialized();
      line.start = engine.rendered_seconds();
      const Vec3& head = engine.head_position();
      if (line.placed) line.distance = std::hypot(sound.planar().x - head.x, sound.planar().y - head.y);
      for (const auto& other : game.bank()->live_sounds()) {
        if (other.get() == &sound || !other->playing()) continue;
        std::ostringstream o;
        o << " " << other->name() << " (gain " << other->gain();
        if (other->spatialized())
          o << ", " << std::lround(std::hypot(other->planar().x - head.x, other->planar().y - head.y)) << " px";
        line.around += o.str() + ")";
      }
      open[&sound] = Open{out.lines.size(), sound.starts()};
      out.lines.push_back(line);
    };
    runner.on_start = [&](const Sound& sound) {
      if (sound.group() == VolumeGroup::Voices && !open.count(&sound)) begin(sound);
    };
    runner.on_frame = [&] {
      for (auto it = open.begin(); it != open.end();) {
        const Sound& sound = *it->first;
        LineHeard& line = out.lines[it->second.line];
        if (!sound.playing() || sound.starts() != it->second.starts) {
          line.end = engine.rendered_seconds();
          const bool again = sound.playing();
          it = open.erase(it);
          if (again) begin(sound);  // started anew while it played
          continue;
        }
        if (line.placed) {
          if (const auto heard = runner.heard(sound.name())) {
            line.sine_sum += std::sin(heard->bearing * std::numbers::pi / 180.0);
            ++line.frames;
          }
        }
        ++it;
      }
    };
    runner.run(read_route(std::filesystem::path(ROUTES_DIR) / (lr.route + ".route")));
    EXPECT_TRUE(runner.run_until_finished(120.0)) << lr.route << ": the level does not end";
    for (const auto& [sound, o] : open) out.lines[o.line].end = engine.rendered_seconds();
    if (game.outcome()) out.outcome = game.outcome()->kind + " " + game.outcome()->level;
    game.unload();
    menu.stop_all();
    engine.finish_mix_file();
    return out;
  }

};

// Samples [start, end) seconds of a render, as a 16-bit WAV file.
void cut(const test::Wav& wav, double start, double end, const std::filesystem::path& to) {
  const auto from = static_cast<std::size_t>(start * wav.sample_rate);
  const auto until = std::min(wav.frames(), static_cast<std::size_t>(end * wav.sample_rate));
  std::vector<std::int16_t> samples;
  for (std::size_t i = from; i < until; ++i) {
    for (int c = 0; c < wav.channels; ++c) {
      const double v = std::clamp(wav.data[static_cast<std::size_t>(c)][i], -1.0, 1.0);
      samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
    }
  }
  test::write_wav16(to, wav.channels, wav.sample_rate, samples);
}

// Left ear over right ear, in dB, over [start, end).
double left_over_right(const test::Wav& wav, double start, double end) {
  const auto from = static_cast<std::size_t>(start * wav.sample_rate);
  const auto until = std::min(wav.frames(), static_cast<std::size_t>(end * wav.sample_rate));
  double l = 1e-12, r = 1e-12;
  for (std::size_t i = from; i < until; ++i) {
    l += wav.data[0][i] * wav.data[0][i];
    r += wav.data[1][i] * wav.data[1][i];
  }
  return 10.0 * std::log10(l / r);
}

TEST_P(SpeechMargin, EveryLineStandsAboveTheRestOfTheMix) {
  const LevelRoute& lr = GetParam();
  ASSERT_TRUE(std::filesystem::exists(level_path(EPISODE_BUNDLE, lr.level))) << "the episode bundle is not built";
  test::TempDir dir;
  const Render voices = render(lr, Stem::Voices, dir.path() / "voices.wav");
  ASSERT_FALSE(HasFailure());
  const Render rest = render(lr, Stem::Rest, dir.path() / "rest.wav");
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(voices.lines.empty()) << lr.route << ": no line was heard";
  // The same run twice: the same outcome, the same lines at the same samples.
  EXPECT_EQ(voices.outcome, rest.outcome);
  ASSERT_EQ(voices.lines.size(), rest.lines.size()) << "the two renders did not play the same run";
  for (std::size_t i = 0; i < voices.lines.size(); ++i) {
    ASSERT_EQ(voices.lines[i].name, rest.lines[i].name) << "line " << i;
    ASSERT_NEAR(voices.lines[i].start, rest.lines[i].start, 1e-9) << voices.lines[i].name;
    ASSERT_NEAR(voices.lines[i].end, rest.lines[i].end, 1e-9) << voices.lines[i].name;
  }

  const test::Wav voice_wav = test::read_wav(voices.wav);
  const test::Wav rest_wav = test::read_wav(rest.wav);
  ASSERT_EQ(voice_wav.channels, 2);
  std::vector<std::filesystem::path> files;
  std::vector<const LineHeard*> measured;
  for (const LineHeard& line : voices.lines) {
    if (line.end - line.start < SHORTEST) {
      std::cout << "[ margin ] " << lr.level << " " << line.name << ": cut off after " << line.end - line.start
                << " s, not measured\n";
      continue;
    }
    const auto n = std::to_string(measured.size());
    cut(voice_wav, line.start, line.end, dir.path() / ("v" + n + ".wav"));
    cut(rest_wav, line.start, line.end, dir.path() / ("r" + n + ".wav"));
    files.push_back(dir.path() / ("v" + n + ".wav"));
    files.push_back(dir.path() / ("r" + n + ".wav"));
    measured.push_back(&line);
  }
  const auto loudness = test::measure_loudness(files);
  ASSERT_EQ(loudness.size(), 2 * measured.size());

  std::cout << "[ margin ] level        line                                            at(s)  dist(px) side  L-R(dB)"
               "  speech(LUFS) rest(LUFS) margin(LU)\n";
  for (std::size_t i = 0; i < measured.size(); ++i) {
    const LineHeard& line = *measured[i];
    const double speech = loudness[2 * i].lufs, others = loudness[2 * i + 1].lufs;
    const double lr_db = left_over_right(voice_wav, line.start, line.end);
    char row[400];
    std::snprintf(row, sizeof row, "[ margin ] %-12s %-47s %6.1f %8s %5s %7.1f  %12.1f %10.1f %10.1f\n",
                  lr.level.c_str(), line.name.c_str(), line.start,
                  line.placed ? std::to_string(static_cast<int>(std::lround(line.distance))).c_str() : "plain",
                  line.placed ? (std::ostringstream() << std::lround(line.side() * 100) / 100.0).str().c_str() : "-",
                  lr_db, speech, others, speech - others);
    std::cout << row;
    EXPECT_GE(speech - others, MARGIN) << lr.level << " " << line.name << " at " << line.start << " s, "
                                       << (line.placed ? std::to_string(line.distance) + " px away" : "plain")
                                       << "; playing when it starts:" << line.around;
    if (line.placed && std::fabs(line.side()) >= SIDEWAYS) {
      EXPECT_GE(line.side() > 0 ? lr_db : -lr_db, SIDE_DB)
          << lr.level << " " << line.name << ": heard from the " << (line.side() > 0 ? "left" : "right")
          << " but not louder in that ear";
    }
  }
}

// Every level by the route that uses only what a player hears, where it has one.
INSTANTIATE_TEST_SUITE_P(DemoEpisode, SpeechMargin,
                         ::testing::Values(LevelRoute{"vh2_Intro", "vh2_Intro_by_ear"},
                                           LevelRoute{"vh2_1", "vh2_1_by_ear"}, LevelRoute{"vh2_2", "vh2_2_by_ear"},
                                           LevelRoute{"vh2_3", "vh2_3_by_ear"}, LevelRoute{"vh2_4", "vh2_4_by_ear"},
                                           LevelRoute{"vh2_5", "vh2_5_by_ear"},
                                           LevelRoute{"vh2_Epilogue", "vh2_Epilogue"}),
                         [](const auto& info) { return info.param.level; });

}  // namespace
}  // namespace vh2
