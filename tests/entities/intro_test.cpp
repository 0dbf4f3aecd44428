// The demo episode's first level played with nobody at the keys: its narration
// must come in the order its triggers say, up to the point where it waits for
// the player to turn.
//
// The level is driven the way the game drives it: game time in 10 ms steps,
// the sound monitors every step, a level tick every fifth, then the bus's
// delivery; game time keeps pace with the wall clock, since the lines play in
// real time through OpenAL Soft's null output.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "assets/level_loader.h"
#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_bus.h"
#include "entities/register_entities.h"
#include "tests/support/temp_dir.h"
#include "world/level.h"
#include "world/level_additions.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;

// Every line an agent starts, in order, as (agent, sound).
struct Heard {
  std::string agent;
  std::string sound;
  double at;
};

class IntroPlay {
 public:
  IntroPlay() {
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    EngineOptions options;
    options.config_file = dir.path() / "alsoft.ini";
    options.volume_file = dir.path() / "audio.json";
    options.want_reverb = false;
    engine = std::make_unique<AudioEngine>(options);
    engine->open(false);
    bank = std::make_unique<SoundBank>(*engine, fs::path(EPISODE_BUNDLE));
    bank->load_playlist("vh2_Intro");
    level_additions::ensure_sounds(*bank, "vh2_Intro");
    register_agent_classes(entities);

    std::ifstream in(fs::path(EPISODE_BUNDLE) / "levels" / "vesperhollow2" / "vh2_Intro.json");
    std::stringstream text;
    text << in.rdbuf();
    level = std::make_unique<Level>(bus, parse_level(text.str(), "vh2_Intro"), *bank, false, nullptr, rng,
                                    Level::ReverbFn(), &entities);
    level->on_line_ended = [this](const std::string& name) { ended.push_back(name); };
    {
      auto scope = bus.scope(level->scope_key());
      level->load();
    }
    bus.update(bus.now());
    watch();
  }

  ~IntroPlay() {
    level->dispose();
    bus.clear();
    level.reset();
    bank->stop_all();
  }

  // Plays until `done` or `limit` seconds of game time, game time keeping
  // pace with the wall clock.
  bool play_until(const std::function<bool()>& done, double limit) {
    const auto start = std::chrono::steady_clock::now();
    const double from = bus.now();
    while (!done()) {
      if (bus.now() - from > limit) return false;
      const double now = bus.now() + 0.01;
      bus.set_now(now);
      level->monitors().advance(0.01);
      if (++phase_ == 5) {
        phase_ = 0;
        level->tick();
      }
      bus.update(now);
      watch();
      std::this_thread::sleep_until(start + std::chrono::duration<double>(now - from));
    }
    return true;
  }

  // Records each agent whose line has just started.
  void watch() {
    for (LevelAgent* agent : level->agents()) {
      const std::shared_ptr<Sound>& sound = agent->current_sound();
      Sound* playing = sound && sound->playing() ? sound.get() : nullptr;
      Sound*& last = last_playing_[agent];
      if (playing && playing != last) heard.push_back({agent->name(), playing->name(), bus.now()});
      last = playing;
    }
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Heard& h : heard) out.push_back(h.sound);
    return out;
  }

  test::TempDir dir{"vh2intro"};
  MessageBus bus;
  Rng rng{7};
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<SoundBank> bank;
  EntityFactory entities;
  std::unique_ptr<Level> level;
  std::vector<Heard> heard;
  std::vector<std::string> ended;

 private:
  int phase_ = 0;
  std::map<const LevelAgent*, Sound*> last_playing_;
};

TEST(IntroWithNobodyAtTheKeys, TheNarrationPlaysInTheOrderOfItsTriggersUntilItWaitsForThePlayer) {
  IntroPlay play;
  const auto prompts = [&] {
    std::size_t n = 0;
    for (const Heard& h : play.heard) n += h.sound == "INTRO_SPEECH_training_0a_prompt_SPA_UOS";
    return n;
  };
  // The prompt comes back every 10 s after it ends, until the player turns.
  ASSERT_TRUE(play.play_until([&] { return prompts() == 2; }, 120)) << ::testing::PrintToString(play.lines());

  for (const Heard& h : play.heard) std::cout << "heard at " << h.at << " s: " << h.agent << " " << h.sound << "\n";
  EXPECT_EQ(play.lines(), (std::vector<std::string>{
                              "intro_gramophone_loop",
                              "vh2_skip_tuto",
                              "INTRO_SPEECH_training_0a_SPA_UOS",
                              "INTRO_SPEECH_training_0a_prompt_SPA_UOS",
                              "INTRO_SPEECH_training_0a_prompt_SPA_UOS",
                          }));
  // Each line ended on its own before the next began (the gramophone's loop
  // reports its first pass whenever that comes).
  std::vector<std::string> narration_ended;
  for (const std::string& name : play.ended)
    if (name != "intro_gramophone_loop") narration_ended.push_back(name);
  EXPECT_EQ(narration_ended, (std::vector<std::string>{"vh2_skip_tuto", "INTRO_SPEECH_training_0a_SPA_UOS",
                                                       "INTRO_SPEECH_training_0a_prompt_SPA_UOS"}));
  ASSERT_GE(play.heard.size(), 5u);
  // The timer waits 10 s from the end of the first lesson to the prompt.
  const Sound& lesson = *play.bank->sound("INTRO_SPEECH_training_0a_SPA_UOS");
  EXPECT_NEAR(play.heard[3].at - play.heard[2].at, lesson.duration() + 10.0, 0.3);
  // The player never faced the speaker: the lesson after it never started.
  EXPECT_FALSE(play.level->agent("intro1a")->is_active());
}

}  // namespace
}  // namespace vh2
