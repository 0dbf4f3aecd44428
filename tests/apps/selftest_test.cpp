// The level self-test over the App on a small data root of its own: SDL's dummy
// video driver, OpenAL Soft's null output with the game's HRTF data set, levels
// written in code, sounds written as WAV files. Runs last a fraction of a
// second; the program's own 20 s run is in selftest_run_test.cpp.
#include "apps/selftest.h"

#include <gtest/gtest.h>

#include <regex>

#include "entities/game_agent.h"
#include "input/input_event.h"
#include "tests/audio/wav.h"
#include "tests/input/sdl_session.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/world/level_rig.h"
#include "world/entity_factory.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;

// A monster for the report's enemy line; the real class comes with the
// creatures, and the report must name whatever class the level built.
class Ghoul : public GameAgent {
 public:
  Ghoul(MessageBus& bus, Level& level, Rng& rng) : GameAgent(bus, level, rng) {
    kind = "enemy";
    state = 2;
  }
};

const std::string REQUESTED = "(requested_penguin_death_stab, requested_trip_glass)";

class Selftest : public test::SdlSession {
 protected:
  void SetUp() override {
    SdlSession::SetUp();
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    unsetenv("VH2_SILENT");
    wav("sfx/hum.wav", 2.0);
    dir.write("meta/AURPlayListModel/vh2_hum.AURPlayListModel#0.sexp",
              "(playlist (name \"vh2_hum\") (sound (spatialized yes) (bundle (path \"sfx\") (name \"hum\") "
              "(extension \"wav\"))))\n");
    // A level whose hum plays from the start, beside a monster.
    dir.write("levels/vesperhollow2/vh2_hum.json",
              test::MapBuilder()
                  .agent("Sound", "gramophone", 60, 10, {{"active", true}, {"soundList", "hum"}, {"looping", true}})
                  .agent("Monster", "ghoul", -60, 10)
                  .text());
    // The same sound, never started.
    dir.write("meta/AURPlayListModel/vh2_quiet.AURPlayListModel#0.sexp",
              "(playlist (name \"vh2_quiet\") (sound (spatialized yes) (bundle (path \"sfx\") (name \"hum\") "
              "(extension \"wav\"))))\n");
    dir.write("levels/vesperhollow2/vh2_quiet.json",
              test::MapBuilder().agent("Sound", "gramophone", 60, 10, {{"soundList", "hum"}}).text());
  }
  void TearDown() override {
    app.reset();
    SdlSession::TearDown();
  }

  void wav(const std::string& rel, double seconds) {
    fs::create_directories((dir / rel).parent_path());
    test::write_wav16(dir / rel, 1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 900));
  }
  // The two extra sounds every level bank is given.
  void add_requested() {
    wav("requested_sounds/penguin_death_stab.wav", 0.2);
    wav("requested_sounds/trip_glass.wav", 0.2);
  }

  App& make() {
    AppOptions options;
    options.bundle = dir.path();
    options.config_dir = dir / "config";
    options.engine.config_file = dir / "alsoft.ini";
    options.engine.volume_file = dir / "audio.json";
    options.engine.want_reverb = false;
    app = std::make_unique<App>(reporter, options);
    EntityFactory::shared().agents[std::string(ENEMY_CLASS)] = [](MessageBus& bus, Level& level,
                                                                  const LevelObject& object, Rng& rng) {
      return std::unique_ptr<LevelAgent>(make_agent<Ghoul>(bus, level, object, rng));
    };
    return *app;
  }

  SelftestOptions options(const std::string& level, double seconds = 0.5) {
    SelftestOptions o;
    o.level = level;
    o.seconds = seconds;
    o.report_dir = dir / "out";
    return o;
  }

  test::TempDir dir{"vh2selftest"};
  Reporter reporter{std::make_unique<NullSpeech>()};
  std::unique_ptr<App> app;
};

TEST_F(Selftest, AGoodRunReportsTheDeviceTheLevelAndWhatPlayedAndPasses) {
  add_requested();
  make();
  // An earlier report is replaced, not added to.
  dir.write("out/selftest.txt", std::string(5000, 'x'));
  auto result = run_selftest(*app, options("vh2_hum"));

  EXPECT_TRUE(result.passed);
  ASSERT_EQ(result.lines.size(), 8u) << testing::PrintToString(result.lines);
  EXPECT_EQ(result.lines[0], "device: " + app->engine_->device_name());
  EXPECT_TRUE(std::regex_match(result.lines[1], std::regex("hrtf: (enabled|required) \\[.*'vesper_ircam_1050'.*\\]")))
      << result.lines[1];
  EXPECT_EQ(result.lines[2], "speech: null");
  EXPECT_TRUE(std::regex_match(result.lines[3], std::regex("game time: 0\\.[5-6] s"))) << result.lines[3];
  EXPECT_EQ(result.lines[4], "level: vh2_hum, agents 2");
  EXPECT_EQ(result.lines[5], "enemies: ghoul (Ghoul, state 2)");
  EXPECT_EQ(result.lines[6], "played: hum");
  EXPECT_EQ(result.lines[7], "requested sounds: 2 of 2 " + REQUESTED);

  std::string file;
  for (const auto& line : result.lines) file += line + "\n";
  EXPECT_EQ(result.report, dir / "out" / "selftest.txt");
  EXPECT_EQ(test::read_file(result.report), file);

  // Nobody hears it, it leaves no level behind, and a level tried out here is
  // played but not unlocked.
  EXPECT_EQ(app->engine_->listener_gain(), 0.0);
  EXPECT_EQ(app->game->level(), nullptr);
  EXPECT_FALSE(app->progress->is_level_unlocked("vh2_hum"));
  EXPECT_EQ(app->progress->last_played_level(), "vh2_hum");
  EXPECT_EQ(selftest(*app, options("vh2_hum", 0.1)), 0);
}

TEST_F(Selftest, ARunWithoutTheExtraSoundsOrWithoutASoundFails) {
  struct Case {
    const char* name;
    bool requested;
    const char* level;
    const char* played;
    std::string requested_line;
  };
  const Case cases[] = {
      {"no extra sounds, though the hum played", false, "vh2_hum", "played: hum",
       "requested sounds: 0 of 2 " + REQUESTED},
      {"nothing played", true, "vh2_quiet", "played: ", "requested sounds: 2 of 2 " + REQUESTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "requested_sounds");
    if (c.requested) add_requested();
    make();
    auto result = run_selftest(*app, options(c.level));
    EXPECT_FALSE(result.passed);
    ASSERT_EQ(result.lines.size(), 8u);
    EXPECT_EQ(result.lines[6], c.played);
    EXPECT_EQ(result.lines[7], c.requested_line);
    EXPECT_NE(test::read_file(result.report).find(c.requested_line + "\n"), std::string::npos);
    EXPECT_EQ(selftest(*app, options(c.level, 0.1)), 1);
    app.reset();
  }
}

TEST_F(Selftest, AMixRenderedToAFileKeepsItsSound) {
  add_requested();
  make();
  auto o = options("vh2_hum", 0.1);
  o.audible = true;
  EXPECT_TRUE(run_selftest(*app, o).passed);
  EXPECT_EQ(app->engine_->listener_gain(), 1.0);
}

TEST_F(Selftest, ALevelThatCannotLoadEscapesWithoutAReport) {
  make();
  EXPECT_ANY_THROW(run_selftest(*app, options("vh2_nosuch")));
  EXPECT_FALSE(fs::exists(dir / "out" / "selftest.txt"));
}

TEST_F(Selftest, NoControlHintIsSpokenWhileNobodyIsAtTheKeys) {
  add_requested();
  // A prompt that the spoken hints follow, looping, so that it ends its first pass at once.
  const std::string prompt = "INTRO_SPEECH_prompt_no_walk_SPA_UOS";
  wav("sfx/" + prompt + ".wav", 0.05);
  dir.write("meta/AURPlayListModel/vh2_prompt.AURPlayListModel#0.sexp",
            "(playlist (name \"vh2_prompt\") (sound (spatialized yes) (bundle (path \"sfx\") (name \"" + prompt +
                "\") (extension \"wav\"))))\n");
  dir.write("levels/vesperhollow2/vh2_prompt.json",
            test::MapBuilder()
                .agent("Sound", "teacher", 60, 10, {{"active", true}, {"soundList", prompt}, {"looping", true}})
                .text());
  make();
  ASSERT_TRUE(app->settings().pc_instructions());
  auto result = run_selftest(*app, options("vh2_prompt"));
  EXPECT_NE(result.lines[6].find(prompt), std::string::npos) << "the prompt played: " << result.lines[6];
  const auto& spoken = static_cast<NullSpeech&>(reporter.backend()).spoken;
  for (const auto& line : spoken) EXPECT_EQ(line.find("On this computer"), std::string::npos) << line;
}

TEST_F(Selftest, ClosingTheWindowEndsTheRunEarlyWithItsReport) {
  add_requested();
  make();
  test::push_quit();
  const double start = monotonic_seconds();
  auto result = run_selftest(*app, options("vh2_hum", 30.0));
  EXPECT_LT(monotonic_seconds() - start, 5.0);
  EXPECT_TRUE(fs::exists(result.report));
  EXPECT_EQ(result.lines.size(), 8u);
}

}  // namespace
}  // namespace vh2
