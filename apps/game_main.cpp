#include "apps/game_main.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

#include <SDL.h>

#include "accessibility/late_speech.h"
#include "accessibility/speech_factory.h"
#include "apps/app.h"
#include "apps/flow.h"
#include "apps/headless.h"
#include "apps/selftest.h"
#include "apps/selftest_update.h"
#include "apps/update_flow.h"
#include "assets/data_pack.h"
#include "input/display_loss.h"
#include "input/key_map.h"
#include "input/pad_map.h"
#include "util/crash_report.h"
#include "util/fatal_report.h"
#include "util/host.h"
#include "util/library_logs.h"
#include "util/output_checks.h"
#include "util/paths.h"
#include "util/player_notice.h"

namespace vh2 {

namespace {

bool has_flag(const std::vector<std::string>& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

constexpr const char* USAGE =
    "Usage: play [LEVEL | --selftest [LEVEL] | --selftest-update | --reset-keys | --reset-buttons | --help | "
    "--version]";

constexpr const char* OPTIONS =
    "  --reset-keys      put every key back to its default (config/keys.json) and end\n"
    "  --reset-buttons   put every controller button back to its default (config/controller.json) and end";

// A misspelt option is not a level name: usage and this code, no game, no crash report.
constexpr int USAGE_EXIT = 2;

const std::vector<std::string>& known_options() {
  static const std::vector<std::string> options = {"--help",           "-h",           "--version",
                                                   "--selftest",       "--selftest-update",
                                                   "--reset-keys",     "--reset-buttons"};
  return options;
}

std::optional<std::string> unknown_option(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg.size() > 1 && arg[0] == '-' && !has_flag(known_options(), arg)) return arg;
  }
  return std::nullopt;
}

// The way out of bindings that cannot be mended from the menus any more: it
// needs no menu, only the command line. Writes the defaults over the player's
// file and says so; the exit code is 1 when a file could not be written.
int reset_bindings(Reporter& reporter, bool keys, bool buttons) {
  const auto reset = [&reporter](const BindingTable& defaults, const std::string& done, const std::string& what) {
    try {
      const auto path = defaults.save();
      reporter.say(done);
      reporter.show("  " + path.string());
      return true;
    } catch (const std::exception& e) {
      reporter.say("The " + what + " could not be put back: " + e.what());
      return false;
    }
  };
  bool ok = true;
  if (keys) ok = reset(KeyMap(), "Every key is back to its default.", "keys") && ok;
  if (buttons) ok = reset(PadMap(), "Every controller button is back to its default.", "controller buttons") && ok;
  return ok ? 0 : 1;
}

bool asks_for_help(const std::vector<std::string>& args) {
  return !args.empty() && (args.front() == "--help" || args.front() == "-h" || args.front() == "--version");
}

// The names a start level may take: the episode's level files, sorted.
std::vector<std::string> level_names(const std::filesystem::path& bundle) {
  std::vector<std::string> names;
  for (const auto& file : datapack::glob(bundle / "levels" / "vesperhollow2" / "*.json")) {
    names.push_back(file.stem().string());
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? "(none found)" : out;
}

// What `play --help` prints: who it is, how it is called, which levels it knows.
// The version is the one the updater and the About screen go by, so a stamped
// release names itself the same way everywhere.
void show_help(Reporter& reporter, const std::filesystem::path& bundle) {
  reporter.show("Vesper Hollow II " + build_version());
  reporter.show(USAGE);
  reporter.show(OPTIONS);
  reporter.show("Levels: " + joined(level_names(bundle)));
}

std::string hrtf_line(const AudioEngine& engine) { return "HRTF          : " + hrtf_text(engine); }

// The level named after --selftest, when one follows it.
std::string selftest_level(const std::vector<std::string>& args) {
  auto it = std::find(args.begin(), args.end(), "--selftest");
  if (it != args.end() && std::next(it) != args.end() && std::next(it)->rfind("--", 0) != 0) return *std::next(it);
  return SELFTEST_LEVEL;
}

// Builds the App, runs one self-test, tears down and answers the test's code.
int run_selftest_mode(Reporter& reporter, const std::vector<std::string>& args, bool update_test) {
  AppOptions options;
  // A self-test reports a missing HRTF data set instead of stopping at it.
  options.require_hrtf = false;
  std::unique_ptr<App> built;
  try {
    built = std::make_unique<App>(reporter, options);
  } catch (const MissingDevice& missing) {
    reporter.notify(missing.what());
    if (reporter.silent()) reporter.show(missing.what());
    SDL_Quit();
    return 1;
  }
  int code = 0;
  if (update_test) {
    code = selftest_update(*built);
  } else {
    SelftestOptions test;
    test.level = selftest_level(args);
    // A misspelt name is named as typed, with the levels there are, not as a path inside the data pack.
    if (!built->game->has_level(test.level)) {
      throw std::runtime_error("There is no level named " + test.level + ". The levels are: " +
                               joined(level_names(built->base)) + ".");
    }
    test.seconds = selftest_seconds();
    // Rendered to a file, the mix is the thing to listen to afterwards.
    const char* output = std::getenv("VH2_AUDIO_OUTPUT");
    test.audible = output && std::string(output).rfind("wave:", 0) == 0;
    code = selftest(*built, test);
  }
  built.reset();  // closes the input window and the audio engine
  SDL_Quit();
  return code;
}

}  // namespace

int game_main(Reporter& reporter, const std::vector<std::string>& args) {
  if (env_set("VH2_SILENT")) reporter.silence();
  // What the player files' keepers must tell the player (a save that failed, a
  // file kept aside) is a notice: heard whole, the next line waits for it (the
  // splash's credit would otherwise cut it off); after this run, printed only.
  set_player_notice_sink([&reporter](const std::string& sentence) { reporter.notify(sentence); });
  struct ForgetSink {
    ~ForgetSink() { set_player_notice_sink(nullptr); }
  } forget_sink;

  // Asking how to call the program is no failure and no game: the answer is
  // printed (not spoken, like every other console detail) and the run ends.
  if (asks_for_help(args)) {
    show_help(reporter, game_bundle());
    return 0;
  }

  if (auto unknown = unknown_option(args)) {
    reporter.show("play: unknown option " + *unknown);
    reporter.show(USAGE);
    return USAGE_EXIT;
  }
  const bool reset_keys = has_flag(args, "--reset-keys");
  const bool reset_buttons = has_flag(args, "--reset-buttons");
  if (reset_keys || reset_buttons) return reset_bindings(reporter, reset_keys, reset_buttons);

  // The self-tests: --selftest-update wins when both are given.
  const bool update_test = has_flag(args, "--selftest-update");
  if (update_test || has_flag(args, "--selftest")) return run_selftest_mode(reporter, args, update_test);

  reporter.show("Vesper Hollow II - " + host::platform_name() + " port");
  reporter.show(std::string(46, '='));

  // The display lost under a running game (the X server ended, the window
  // killed from outside) ends the run at once, saying why; the save holds
  // every change already.
  on_display_lost([&reporter] {
    reporter.notify("The display went away, so the game has ended. Your progress is saved.");
    reporter.backend().close();
  });

  // The data root is resolved first inside the App: in the installed layout
  // that mounts the data pack.
  std::unique_ptr<App> built;
  try {
    built = std::make_unique<App>(reporter);
  } catch (const MissingDevice& missing) {
    // Not a fault of the game: say what the machine lacks, once, and show the
    // game working the one way this machine allows.
    reporter.notify(missing.what());
    if (reporter.silent()) reporter.show(missing.what());
    SDL_Quit();
    return headless_selftest(reporter);
  }
  App& app = *built;
  reporter.show("output device : " + ascii_safe(app.engine_->device_name()));
  reporter.show(hrtf_line(*app.engine_));
  for (const auto& warning : warnings_for(app.engine_->device_name())) reporter.notify("Warning. " + warning);

  if (paths::running_from_throwaway()) {
    reporter.notify(
        "You are running the game from inside the zip file, or from a folder it cannot write to. Your progress is "
        "being saved in your app data folder instead. To keep everything together, close the game and extract it "
        "to a folder of its own.");
  }

  std::optional<std::string> level;
  if (!args.empty()) {
    level = args.front();
    // A misspelt name ends in the crash path naming the levels there are, not a file path.
    if (!app.game->has_level(*level)) {
      throw std::runtime_error("There is no level named " + *level + ". The levels are: " +
                               joined(level_names(app.base)) + ".");
    }
  } else {
    splash(app);
    announce_update_done(app);
    level = shell(app);
  }
  if (level) play(app, *level);

  if (app.restarting) {
    app.say("Installing the update. The game will start again in a moment.");
    wait_for(app, 1.5);
  } else {
    app.say("Goodbye.");
  }

  built.reset();  // unloads the game, closes the input window and the audio engine
  SDL_Quit();
  return 0;
}

int play_entry(int argc, char** argv) {
  host::warn_if_unported();
  // Failures the crash guard cannot catch (a fatal signal, std::terminate)
  // still leave their entry in the crash log and end with code 1.
  // Without a folder to write to (no home at all) the handlers log nowhere;
  // the App meets the same question and says what is missing.
  std::filesystem::path crash_log;
  try {
    crash_log = paths::crash_log_path();
  } catch (const std::exception&) {
    crash_log.clear();
  }
  install_fatal_handlers(crash_log);
  // Before any library loads: their diagnostics go to files, not the terminal.
  try {
    send_library_logs_to(paths::writable_root());
  } catch (const std::exception&) {
    // No writable root yet: the libraries keep their own ways.
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // The voice is connected while the game starts: a speech server that must
  // first be started can take seconds, and the studio's sound does not wait.
  return run([&](Reporter& r) { return game_main(r, args); },
             [] { return std::make_unique<LateSpeech>([] { return best_speech_backend(); }); });
}

}  // namespace vh2
