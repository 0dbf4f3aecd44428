// vh2tool preview LEVEL ROUTE OUT.wav: plays the level with a route (the
// scripted player of game/route_runner.h) on the on-demand output, writes the
// binaural mix to OUT.wav and prints a timeline of what was heard and done.
// Settings and progress are a throwaway set of their own, so a preview never
// touches the player's save.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "apps/tool/tool_command.h"
#include "assets/data_pack.h"
#include "assets/level_loader.h"
#include "audio/audio_engine.h"
#include "audio/sound_bank.h"
#include "entities/register_entities.h"
#include "entities/register_player.h"
#include "game/game.h"
#include "game/level_preview.h"
#include "save/game_progress.h"
#include "util/settings.h"

namespace vh2::tool {

namespace {

namespace fs = std::filesystem;

// How long the level may go on after the route's last goal before the
// preview gives up on it ending.
constexpr double FINISH_LIMIT = 120.0;

// A folder of its own for the preview's settings, save and OpenAL configuration.
class Scratch {
 public:
  Scratch() : path_(fs::temp_directory_path() / ("vh2tool-preview-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int run(const std::vector<std::string>& all) {
  std::vector<std::string> args;
  fs::path bundle = game_bundle();
  fs::path texts;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--bundle" || all[i] == "--texts") {
      if (i + 1 >= all.size()) throw UsageError(all[i] + " needs a folder");
      fs::path& folder = all[i] == "--bundle" ? bundle : texts;
      folder = all[i + 1];
      ++i;
    } else {
      args.push_back(all[i]);
    }
  }
  expect_arg_count(args, 3, 3);
  const std::string level = args[0];
  const fs::path route_file = args[1];
  const fs::path out = args[2];
  if (!datapack::isfile(level_path(bundle, level)))
    throw std::runtime_error("no level " + level + " in " + bundle.string());
  const auto goals = read_route(route_file);  // names the route's line when one is wrong

  Scratch scratch;
  setenv("VH2_AUDIO_OUTPUT", ("render:" + out.string()).c_str(), 1);
  EngineOptions options;
  options.config_file = scratch.path() / "alsoft.ini";
  options.volume_file = scratch.path() / "audio.json";
  AudioEngine engine(options);
  engine.open(/*require_hrtf=*/true);
  Settings settings(scratch.path() / "settings.json");
  GameProgress progress(scratch.path() / "progress.json");
  register_agent_classes(EntityFactory::shared());
  register_player(EntityFactory::shared());

  SoundBank menu(engine, bundle);
  menu.load_playlist(Game::MENU_PLAYLIST);
  bool ended = false;
  double took = 0.0;
  {
    Game game(
        bundle, progress, settings,
        [&](const std::string& name) {
          auto bank = std::make_unique<SoundBank>(engine, bundle);
          bank->load_playlist(name);
          return bank;
        },
        // The episode's route tests play on this seed: a route that wins
        // there wins here, and a preview sounds the same every time.
        &menu, Game::Say(), [] {}, &engine, TutorialLines(), Rng(15));
    game.load(level);
    const LevelData data = load_level(level_path(bundle, level), level);
    LevelPreview preview(game, data.mid, settings.turn_rate(), read_line_texts(texts));
    std::printf("%s with %s:\n", level.c_str(), route_file.filename().string().c_str());
    const auto print_timeline = [&] {
      for (const PreviewEvent& e : preview.timeline()) std::printf("%s\n", format_event(e).c_str());
      std::fflush(stdout);
    };
    try {
      ended = preview.run(goals, FINISH_LIMIT);
    } catch (const RouteFailed& e) {
      print_timeline();
      throw std::runtime_error(route_file.filename().string() + " " + e.what());
    }
    print_timeline();
    took = preview.elapsed();
    if (!ended) {
      const std::string where = preview.runner().whereabouts();
      game.unload();
      menu.stop_all();
      engine.close();
      throw std::runtime_error("the route ends but the level does not, " + std::to_string(int(FINISH_LIMIT)) +
                               " s after its last goal (" + where + ")");
    }
    game.unload();
  }
  menu.stop_all();
  engine.finish_mix_file();
  engine.close();
  std::printf("wrote %s: %.2f s of game time\n", out.string().c_str(), took);
  return 0;
}

}  // namespace

Command preview_command() {
  return {"preview", "play a level with a route and write what it sounds like",
          "usage: vh2tool preview LEVEL ROUTE OUT.wav [--bundle FOLDER] [--texts FOLDER]\n"
          "  Plays LEVEL (a level name of the data bundle, by default the installed\n"
          "  game's) with the scripted player following ROUTE (see docs/ROUTES.md),\n"
          "  mixing the sound as fast as the computer allows, writes the binaural mix to\n"
          "  OUT.wav and prints a timeline with game times: each line heard, each floor\n"
          "  entered, each trigger statement sent, and the win, death or end. --texts\n"
          "  names a folder of narration files (NAME: text) whose texts the timeline\n"
          "  shows beside the lines. A goal the level does not let the player reach\n"
          "  fails with the route's line and where the player was.\n",
          run};
}

}  // namespace vh2::tool
