/*
 * Drives one run of the game from the splash through the menus to the level loop. shell returns
 * the level to start, or none to quit; play loads it, and run_level then feeds input to the game
 * frame by frame until the player quits. A pause or a finished level runs its menus inside that
 * loop and hands back the next level to start or a reason to leave. All of it works on the one
 * App, whose pause flag and chord state start_level resets for each level.
 */
#include "apps/flow.h"

#include <numbers>

#include "apps/update_flow.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "shell/about.h"
#include "shell/achievements_menu.h"
#include "shell/menu_runner.h"
#include "shell/menus.h"
#include "shell/settings_menu.h"

namespace vh2 {

namespace {

bool down_of(const InputEvent& e, std::initializer_list<std::string_view> actions) {
  if (e.phase != PHASE_DOWN) return false;
  for (auto a : actions) {
    if (e.action == a) return true;
  }
  return false;
}

// The save's record of how far the player got, when there is one.
std::optional<std::string> last_unlocked(const GameProgress& progress) {
  const auto& values = progress.values();
  auto it = values.find("lastLevelUnlocked");
  // A missing, non-text or empty value counts as no record.
  if (it == values.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

UnlockedQuery unlocked_in(const GameProgress& progress) {
  // The query holds a reference, so the progress must outlive it.
  return [&progress](const std::string& level) { return progress.is_level_unlocked(level); };
}

// What Continue offers: the save's last unlocked level when this data root has
// it, else the latest unlocked level of the list that it has; none to start
// from the first. A save from another version, or an update that renamed a
// level, must not end every start in a missing file; the save keeps the name.
std::optional<std::string> continue_level(const App& app) {
  auto last = last_unlocked(*app.progress);
  // Without a record this returns none, even when the list holds unlocked levels.
  if (!last || app.game->has_level(*last)) return last;
  const auto unlocked = unlocked_in(*app.progress);
  // Searched from the end: with levels A, B and C where C is still locked, B is offered.
  for (auto it = app.entries.rbegin(); it != app.entries.rend(); ++it) {
    if (it->is_unlocked(unlocked) && app.game->has_level(it->file_name)) return it->file_name;
  }
  return std::nullopt;
}

// The first level of the list that this data root has.
std::string first_level(const App& app) {
  for (const auto& entry : app.entries) {
    if (app.game->has_level(entry.file_name)) return entry.file_name;
  }
  // Reached when no listed level is present; this name is returned without a has_level check.
  return FIRST_LEVEL;
}

// The level menu: the chosen level, or none for anything else.
std::optional<std::string> choose_level(App& app, bool& quit) {
  auto menu = level_menu(app.entries, unlocked_in(*app.progress));
  auto answer = run_menu(app, menu);
  // Quitting comes back through the reference, because an empty result also stands for going back
  // to the caller's menu.
  quit = answer.action == "quit";
  if (answer.action == "play" && answer.value) return answer.value;
  return std::nullopt;
}

// The pointer leads into app.entries and holds only while that list is unchanged; null when the
// level is not listed.
const LevelEntry* entry_of(const App& app, const std::string& level) {
  for (const auto& e : app.entries) {
    if (e.file_name == level) return &e;
  }
  return nullptr;
}

}  // namespace

void splash(App& app, double limit) {
  app.say("Developed by Lantern Row");
  app.ui(SPLASH_SOUND);
  auto sound = app.menu_bank->has(SPLASH_SOUND) ? app.menu_bank->sound(SPLASH_SOUND) : nullptr;
  const double start = monotonic_seconds();
  // Skipped when the sound is missing. Otherwise it runs until the sound ends, the limit in
  // seconds passes, the player quits or a key below is pressed.
  while (sound && sound->playing() && monotonic_seconds() - start < limit) {
    if (app.src->quit_requested()) break;
    bool leave = false;
    // Keeps an earlier true, so a later event of the same frame cannot undo the key press.
    for (const auto& e : app.pump()) leave = leave || down_of(e, {"confirm", "skip", "cancel", "pause"});
    if (leave) break;
  }
  if (sound) sound->stop();
}

std::optional<std::string> shell(App& app) {
  app.game->play_menu_atmos();
  // A true answer from the update steps in this function means the program should leave, which is
  // passed on as no level.
  if (start_update_check(app)) return std::nullopt;
  while (true) {
    auto menu = main_menu(continue_level(app), app.titles, first_level(app));
    auto answer = run_menu(app, menu, [&app] { return poll_quiet_check(app); });
    const auto& action = answer.action;
    if (action == "quit") return std::nullopt;
    if (action == "update_found") {
      if (app.found_release && offer_update(app, *app.found_release)) return std::nullopt;
    } else if (action == "updates") {
      if (check_now(app)) return std::nullopt;
    } else if (action == "continue") {
      // The answer carries no value when there was nothing to continue, and the first level is
      // started instead.
      return answer.value.value_or(first_level(app));
    } else if (action == "levels") {
      bool quit = false;
      auto level = choose_level(app, quit);
      if (quit) return std::nullopt;
      if (level) return level;
    } else if (action == "settings") {
      if (settings_loop(app) == "quit") return std::nullopt;
    } else if (action == "achievements") {
      auto achievements = achievements_menu(app.entries, *app.progress);
      if (run_menu(app, achievements).action == "quit") return std::nullopt;
    } else if (action == "about") {
      about(app, app.base, build_version());
    }
  }
}

void start_level(App& app, const std::string& name) {
  app.progress->player_did_unlock_level(name);
  // Every start passes through here, also a restart from the pause menu, so a half-made chord or a
  // pause flag left from before must not reach the new level.
  app.chords.clear();
  app.level_paused = false;
  app.game->load(name);
  app.show("--- " + name + ": " + app.game->title(name) + " ---");
  // Starting and restarting are said, not only heard as a change of sounds.
  app.say(app.title_of(name));
}

void handle_action(App& app, const Press& press) {
  Game& game = *app.game;
  MoveInterpretor& interpreter = game.interpreter();
  // Set before any branch below can post a message, so that the bus already knows the current game
  // time.
  game.bus().set_now(game.now());
  const auto& a = press.action;
  if (a == "foot_left" || a == "foot_right") {
    const auto foot = a == "foot_left" ? MoveInterpretor::LEFT : MoveInterpretor::RIGHT;
    // A key press is a whole step: down and up at once.
    if (interpreter.foot_pressed(foot)) interpreter.foot_released(foot);
  } else if (a == ChordResolver::JUMP) {
    interpreter.jump();
  } else if (a == "hand_left" || a == "hand_right") {
    interpreter.hand_pressed(a == "hand_left" ? MoveInterpretor::LEFT : MoveInterpretor::RIGHT);
  } else if (a == ChordResolver::CLAP) {
    interpreter.hands_clapped();
  } else if (a == "skip") {
    game.skip();
  } else if (a == "shake") {
    game.bus().post(VGE_ACTION_Shake);
  } else if (a == "phone_upright") {
    game.phone().rotate("portrait");
  } else if (a == "phone_sideways") {
    game.phone().rotate("landscape");
  } else if (a == "unplug_headphones") {
    game.bus().post(VGE_MESSAGE_AudioRouteChanged, Params{{"unplugged", true}});
  } else if (a == "volume_up" || a == "volume_down") {
    app.say(change_volume(*app.engine_, a == "volume_up"));
  } else if (a == "stop_speech") {
    app.stop_speech();
  } else if (a == "repeat_line") {
    // Queued behind whatever is being said: repeating never cuts a line off.
    const auto* last = app.history->last();
    app.say_again(last ? last->text : "Nothing has been said yet.", false);
  } else if (a == "replay_narration") {
    if (!game.replay_last_line()) {
      // An empty last line tells the two refusals apart: nothing to replay yet, or a voice still
      // speaking.
      app.say_again(game.last_line().empty() ? "No voice has spoken yet." : "Wait for the voice to finish.", false);
    }
  } else if (a == "review_back" || a == "review_forward") {
    const bool back = a == "review_back";
    if (auto step = back ? app.history->back() : app.history->forward()) {
      // Reaching the end of the history puts "Top. " before the line when stepping back and
      // "Bottom. " when stepping forward. Review steps interrupt speech, so quick steps do not
      // pile up.
      app.say_again(step->at_end ? (back ? "Top. " : "Bottom. ") + step->line->text : step->line->text, true);
    } else {
      app.say_again("Nothing has been said yet.", true);
    }
  }
  // Any other key of the game ends the review: the next step back starts
  // again from the newest line.
  if (a != "review_back" && a != "review_forward") app.history->end_review();
  game.bus().update(game.now());
}

// The first value says what to do: "resume", "play" with a level, or "quit". "play" without a
// level means the player left the main menu without starting one, and run_level treats that as
// quitting.
std::pair<std::string, std::optional<std::string>> pause(App& app) {
  app.game->pause();
  app.level_paused = true;
  // Drops a chord that was half made when the pause began, so it cannot complete after resuming.
  app.chords.clear();
  while (true) {
    auto menu = pause_menu(app.game->pause_text());
    const auto action = run_menu(app, menu).action;
    if (action == "resume" || action == "back") {
      app.game->resume();
      app.level_paused = false;
      app.say("Game continues.");
      return {"resume", std::nullopt};
    }
    // The level stays loaded and marked as paused here; start_level clears the mark and loads it
    // again.
    if (action == "restart") return {"play", app.game->level_name()};
    if (action == "settings") {
      if (settings_loop(app) == "quit") return {"quit", std::nullopt};
    } else if (action == "main") {
      // The level is unloaded before the shell starts the menu atmosphere and its menus.
      app.game->unload();
      app.level_paused = false;
      return {"play", shell(app)};
    } else if (action == "quit") {
      return {"quit", std::nullopt};
    }
  }
}

std::optional<std::string> after_level(App& app) {
  // Callers must check finished() first, since the outcome is read as present.
  const Outcome outcome = *app.game->outcome();
  if (outcome.kind == "end") {
    auto menu = adios_menu();
    const auto action = run_menu(app, menu).action;
    app.game->unload();
    if (action == "quit") return std::nullopt;
    return shell(app);
  }
  while (true) {
    Menu menu;
    if (outcome.kind == "win") {
      std::optional<std::string> next;
      // The next level is offered only when this data root has it; otherwise the menu is built
      // without one.
      if (outcome.other && app.game->has_level(*outcome.other)) next = outcome.other;
      const LevelEntry* entry = entry_of(app, outcome.level);
      const auto achieved = [&app](const std::string& id) { return app.progress->achievement_completed(id); };
      menu = level_complete_menu(next, entry ? entry->success_text : "",
                                 entry ? achievement_text(*entry, achieved) : "");
    } else {
      menu = level_failed_menu(outcome.other);
    }
    auto answer = run_menu(app, menu);
    const auto& action = answer.action;
    if (action == "next" && answer.value) return answer.value;
    if (action == "replay") return outcome.level;
    if (action == "levels") {
      bool quit = false;
      auto level = choose_level(app, quit);
      if (level) return level;
    } else if (action == "main" || action == "back") {
      return shell(app);
    } else if (action == "quit") {
      return std::nullopt;
    }
  }
}

void play(App& app, const std::string& name) {
  start_level(app, name);
  run_level(app);
}

void run_level(App& app) {
  while (true) {
    if (app.src->quit_requested()) return;
    // One time for the whole poll, so keys that arrive together reach the chord resolver as
    // pressed at the same moment.
    const double t = monotonic_seconds();
    for (const auto& event : app.src->poll()) {
      if (event.action == "pause" && event.phase == PHASE_DOWN) {
        auto [what, level] = pause(app);
        if (what == "quit" || (what == "play" && !level)) return;
        if (what == "play") start_level(app, *level);
        // What came after the pause press in this poll belongs to before it.
        break;
      }
      for (const auto& press : app.chords.feed(event.action, event.phase, t)) handle_action(app, press);
    }
    // Runs every frame, also without input, so that presses the resolver held back can come out as
    // time passes.
    for (const auto& press : app.chords.update(monotonic_seconds())) handle_action(app, press);

    const double dt = app.clock.tick() / 1000.0;
    app.last_dt = dt;
    const double turn = turn_degrees(app.src->is_held("turn_left"), app.src->is_held("turn_right"),
                                     app.src->turn_rate(), app.settings().turn_rate(), dt);
    if (turn != 0.0 && app.game->level() && !app.level_paused) {
      // The turn is measured in degrees but passed on in radians: 90 becomes about 1.571.
      app.game->interpreter().rotate_by(turn * std::numbers::pi / 180.0);
    }
    app.game->update(clamped_advance(dt));

    // Checked after the update, so a level that ends in this frame goes to its closing menu at
    // once.
    if (app.game->finished()) {
      auto next = after_level(app);
      if (!next) return;
      start_level(app, *next);
    }
  }
}

void wait_for(App& app, double seconds) {
  // Input that arrives during the wait is dropped, apart from a quit request, which ends it early.
  const double end = monotonic_seconds() + seconds;
  while (monotonic_seconds() < end && !app.src->quit_requested()) app.pump();
}

}  // namespace vh2
