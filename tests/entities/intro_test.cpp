// The demo episode's first level played through the game object with nobody
// at the keys: its narration must come in the order its triggers say, up to
// the point where it waits for the player to turn.
//
// The game advances in 10 ms frames, as the frame loop would drive it, and
// each frame mixes its own 10 ms on the on-demand output, so the lines end in
// game time without waiting on the wall clock. The level is built as the game builds
// it: the real agent classes and the real player, who stands where the level
// puts it and never turns, since nobody presses anything.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "assets/level_loader.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "entities/player.h"
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "game/game.h"
#include "tests/game/game_rig.h"

namespace vh2 {
namespace {

// A line as an agent started it.
struct Heard {
  std::string agent;
  std::string sound;
  double at;
};

class IntroPlay {
 public:
  IntroPlay() : bundle_(EPISODE_BUNDLE), saved_(EntityFactory::shared()) {
    EntityFactory& shared = EntityFactory::shared();
    shared = EntityFactory();
    register_agent_classes(shared);
    register_player(shared);
    menu_ = std::make_unique<SoundBank>(*rig.engine, bundle_);
    menu_->load_playlist(Game::MENU_PLAYLIST);
    game = std::make_unique<Game>(
        bundle_, *rig.progress, *rig.settings,
        [this](const std::string& name) {
          auto bank = std::make_unique<SoundBank>(*rig.engine, bundle_);
          bank->load_playlist(name);
          return bank;
        },
        menu_.get(), Game::Say(), [] {}, rig.engine.get(), TutorialLines(), Rng(7));
    game->load("vh2_Intro");
    shared = saved_;
    watch();
  }

  ~IntroPlay() {
    game->unload();
    game.reset();
    menu_->stop_all();
  }

  // Plays 10 ms frames until `done` or `limit` seconds of game time.
  bool play_until(const std::function<bool()>& done, double limit) {
    const double from = game->now();
    while (!done()) {
      if (game->now() - from > limit) return false;
      game->update(0.01);
      watch();
    }
    return true;
  }

  // Records each agent, and the player's spoken line, that has just started.
  void watch() {
    for (LevelAgent* agent : game->level()->agents()) note(agent, agent->name(), agent->current_sound());
    if (const auto* player = dynamic_cast<const Player*>(game->level()->player()))
      note(player, "player", player->voice_over_sound());
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Heard& h : heard) out.push_back(h.sound);
    return out;
  }

  test::GameRig rig{"render:"};
  std::unique_ptr<Game> game;
  std::vector<Heard> heard;

 private:
  std::filesystem::path bundle_;
  EntityFactory saved_;
  std::unique_ptr<SoundBank> menu_;
  void note(const void* who, const std::string& name, const std::shared_ptr<Sound>& sound) {
    Sound* playing = sound && sound->playing() ? sound.get() : nullptr;
    Sound*& last = last_playing_[who];
    if (playing && playing != last) heard.push_back({name, playing->name(), game->now()});
    last = playing;
  }

  std::map<const void*, Sound*> last_playing_;
};

TEST(IntroWithNobodyAtTheKeys, TheNarrationPlaysInTheOrderOfItsTriggersUntilItWaitsForThePlayer) {
  ASSERT_TRUE(std::filesystem::exists(level_path(EPISODE_BUNDLE, "vh2_Intro"))) << "the episode bundle is not built";
  IntroPlay play;
  ASSERT_TRUE(play.rig.engine->renders_on_demand());
  ASSERT_NE(dynamic_cast<const Player*>(play.game->level()->player()), nullptr) << "the level has no real player";
  const std::string prompt = "INTRO_SPEECH_training_0a_prompt_SPA_UOS";
  const auto prompts = [&] {
    std::size_t n = 0;
    for (const Heard& h : play.heard) n += h.sound == prompt;
    return n;
  };
  // The prompt comes back 10 s after it ends, for as long as the player does not turn.
  ASSERT_TRUE(play.play_until([&] { return prompts() == 2; }, 150)) << ::testing::PrintToString(play.lines());
  for (const Heard& h : play.heard) std::cout << "heard at " << h.at << " s: " << h.agent << " " << h.sound << "\n";

  // The explanation of the skip press plays only when the settings ask for
  // it, and then always in its screen-reader wording.
  std::vector<std::string> expected{"intro_gramophone_loop"};
  if (play.rig.settings->skip_explanation()) expected.push_back("blind_vh2_skip_tuto");
  const std::size_t lesson = expected.size();
  expected.insert(expected.end(), {"INTRO_SPEECH_training_0a_SPA_UOS", prompt, prompt});
  EXPECT_EQ(play.lines(), expected);
  ASSERT_EQ(play.heard.size(), expected.size());

  // The timer waits 10 s from the end of the first lesson to its prompt.
  const Sound& first = *play.game->bank()->sound("INTRO_SPEECH_training_0a_SPA_UOS");
  EXPECT_NEAR(play.heard[lesson + 1].at - play.heard[lesson].at, first.duration() + 10.0, 0.3);
  // Nobody faced the speaker: the next lesson never started.
  EXPECT_FALSE(play.game->level()->agent("intro1a")->is_active());
  EXPECT_FALSE(play.game->finished());
}

}  // namespace
}  // namespace vh2
