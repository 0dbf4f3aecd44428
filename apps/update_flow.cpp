#include "apps/update_flow.h"

#include <cctype>
#include <system_error>

#include "input/input_source.h"
#include "shell/menu_runner.h"
#include "shell/menus.h"
#include "update/handoff.h"
#include "update/staging.h"
#include "update/update_error.h"
#include "update/update_service.h"
#include "update/version.h"

namespace vh2 {

namespace {

using update::Release;
using update::ServiceResult;

constexpr const char* NOT_NOW = "Not now. It will be offered again the next time you start the game.";

const update::UpdateSetup& setup_of(App& app) { return app.updates->setup(); }
const std::string& this_version(App& app) { return setup_of(app).version; }

bool is_blank(unsigned char c) { return std::isspace(c) != 0; }

// Byte offset where the text's character number n (from 0) begins, or the
// text's length when it has no more characters; UTF-8 continuation bytes do
// not start a character.
std::size_t offset_of_character(const std::string& text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == n) return i;
    ++count;
  }
  return text.size();
}

bool down_of(const InputEvent& e, std::initializer_list<std::string_view> actions) {
  if (e.phase != PHASE_DOWN) return false;
  for (auto a : actions) {
    if (e.action == a) return true;
  }
  return false;
}

}  // namespace

std::string build_version() { return update::current(); }

std::string spoken_changes(const std::string& changes) {
  std::string text;
  for (char c : changes) {
    if (is_blank(static_cast<unsigned char>(c))) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::size_t cut = offset_of_character(text, CHANGES_LIMIT);
  if (cut == text.size()) return text;
  // The cut falls inside a word unless a blank follows it: the word is left out.
  std::string head = text.substr(0, cut);
  if (text[cut] != ' ') {
    const auto blank = head.rfind(' ');
    if (blank != std::string::npos) head.resize(blank);
  }
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + "...";
}

std::string offer_message(const Release& release, const std::string& version) {
  std::string message =
      "Version " + update::text(release.tag) + " is available. You have " + update::text(version) + ".";
  const auto changes = spoken_changes(release.changes());
  if (!changes.empty()) message += " What is new: " + changes;
  return message;
}

bool start_update_check(App& app) {
  if (app.update_started) return false;
  app.update_started = true;
  const auto& setup = setup_of(app);
  if (!update::can_update(setup).first) return false;
  update::PendingUpdate pending;
  try {
    update::clean_up_staging(setup);
    pending = update::pending_update(setup);
  } catch (const std::exception&) {
    pending = {};  // an updates folder that cannot be read holds nothing to offer
  }
  if (pending.folder) {
    return ask_restart(app, *pending.folder, pending.remove,
                       "Version " + update::text(pending.tag) +
                           " is downloaded and ready. Updating closes the game, puts it in place and starts it "
                           "again. Your progress is kept.");
  }
  if (app.settings().check_updates()) app.updates->check();
  return false;
}

std::optional<MenuResult> poll_quiet_check(App& app) {
  if (app.update_offered || !app.updates->busy()) return std::nullopt;
  auto result = app.updates->poll();
  // A quiet check never speaks: nothing newer, or a failure, is dropped.
  if (!result || result->kind != ServiceResult::Kind::Checked || !result->release) return std::nullopt;
  app.found_release = result->release;
  return MenuResult{"update_found", result->release->tag};
}

bool offer_update(App& app, const Release& release) {
  app.update_offered = true;
  const auto message = offer_message(release, this_version(app));
  const auto [allowed, why] = update::can_update(setup_of(app));
  if (!allowed) {
    app.notify(message + " It cannot update itself here: " + why + ".");
    return false;
  }
  auto menu = update_offer_menu(message);
  const auto answer = run_menu(app, menu);
  if (answer.action == "yes") return download_update(app, release);
  if (answer.action != "quit") app.notify(NOT_NOW);
  return false;
}

bool download_update(App& app, const Release& release) {
  auto& service = *app.updates;
  if (!service.install(release)) {
    app.notify("An update is already being worked on. One moment.");
    return false;
  }
  app.show("  [Downloading update]");
  app.say("Downloading version " + update::text(release.tag) + ". Press Escape to stop.");
  bool stopping = false;
  // Time since the last progress line (or the start), summed from the frames,
  // so it is the program's own clock.
  double since_line = 0.0;
  std::optional<int> last_spoken;
  std::optional<ServiceResult> result;
  while (!result) {
    if (app.input().quit_requested()) {
      service.cancel();
      return false;
    }
    for (const auto& event : app.pump()) {
      if (!stopping && down_of(event, {"cancel", "confirm", "pause"})) {
        stopping = true;
        service.cancel();
        app.say("Stopping the download.");
      }
    }
    since_line += app.last_dt;
    result = service.poll();
    if (result || stopping || since_line < PROGRESS_EVERY) continue;
    const int percent = service.percent();
    if (last_spoken == percent) continue;
    app.say(std::to_string(percent) + " percent");
    last_spoken = percent;
    since_line = 0.0;
  }
  if (result->problem) {
    app.notify("The update did not work: " + *result->problem + ".");
    return false;
  }
  if (!result->plan) {
    app.notify(stopping ? "Download stopped." : "Nothing needed downloading.");
    return false;
  }
  if (stopping) {
    // The last piece came in as the player asked to stop: the player's word
    // wins, and nothing is left waiting to be offered at the next start.
    std::error_code ec;
    std::filesystem::remove_all(result->plan->staging, ec);
    app.notify("Download stopped.");
    return false;
  }
  return install_update(app, result->plan->staging, result->plan->remove);
}

bool ask_restart(App& app, const std::filesystem::path& staging, const std::vector<std::string>& removals,
                 const std::string& message) {
  auto menu = update_ready_menu(message);
  const auto answer = run_menu(app, menu);
  if (answer.action == "restart") return install_update(app, staging, removals);
  if (answer.action != "quit") app.notify(NOT_NOW);
  return false;
}

bool install_update(App& app, const std::filesystem::path& staging, const std::vector<std::string>& removals) {
  try {
    update::apply(setup_of(app), staging, removals);
  } catch (const std::exception& e) {
    app.notify(std::string("The update could not start: ") + e.what() + ".");
    return false;
  }
  app.restarting = true;
  return true;
}

bool check_now(App& app) {
  const auto [allowed, why] = update::can_update(setup_of(app));
  if (!allowed) {
    app.notify("This copy cannot update itself: " + why + ". It is version " + update::text(this_version(app)) + ".");
    return false;
  }
  auto& service = *app.updates;
  // A quiet check still running is waited for instead of starting another.
  if (!service.busy()) service.check();
  app.say("Checking for updates.");
  while (true) {
    if (app.input().quit_requested()) return false;
    for (const auto& event : app.pump()) {
      if (down_of(event, {"cancel"})) {
        // The check goes on: the main menu's poll can still offer what it finds.
        app.notify("Stopped checking.");
        return false;
      }
    }
    auto result = service.poll();
    if (result && result->kind != ServiceResult::Kind::Checked) {
      // Another job's late result is dropped; the check still has to be made.
      service.check();
      continue;
    }
    if (!result) continue;
    if (result->problem) {
      app.notify("Could not check for updates: " + *result->problem + ".");
      return false;
    }
    if (!result->release) {
      app.notify("You have the newest version, " + update::text(this_version(app)) + ".");
      return false;
    }
    return offer_update(app, *result->release);
  }
}

void announce_update_done(App& app) {
  const auto& version = this_version(app);
  const auto last = app.settings().last_version();
  if (!last.empty() && update::is_newer(version, last)) app.notify("Updated to version " + update::text(version) + ".");
  if (last != version) app.settings().set("lastVersion", version);
}

}  // namespace vh2
