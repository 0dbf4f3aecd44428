#pragma once
// The spoken conversation around updating, in the menu shell: the step at the
// first main menu (an update downloaded earlier, else a quiet check), the
// main menu's poll of that check, the offer of a newer version, the download
// with its spoken progress, the manual check, and the announcement after an
// update. The network work runs on the App's UpdateService; everything here
// runs on the main thread, one frame of the program at a time.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/app.h"
#include "shell/menu.h"
#include "update/release.h"

namespace vh2 {

// Seconds between two spoken progress lines of a download.
inline constexpr double PROGRESS_EVERY = 3.0;
// The longest changes text an offer reads out, in characters.
inline constexpr std::size_t CHANGES_LIMIT = 600;

// The version this build carries, as written.
std::string build_version();

// A release's changes as the offer reads them: every run of white space one
// blank; past CHANGES_LIMIT characters, cut back to the last whole word within
// them and followed by "...".
std::string spoken_changes(const std::string& changes);
// "Version {tag} is available. You have {version}." and what is new.
std::string offer_message(const update::Release& release, const std::string& this_version);

// The flow's steps. Those answering a boolean answer true when the program must
// end so that an update can be put in (App::restarting is then set).
bool start_update_check(App& app);
// The main menu's poll: ("update_found", tag) once a quiet check found a
// release, which waits in App::found_release for the offer.
std::optional<MenuResult> poll_quiet_check(App& app);
bool offer_update(App& app, const update::Release& release);
bool download_update(App& app, const update::Release& release);
bool ask_restart(App& app, const std::filesystem::path& staging, const std::vector<std::string>& removals,
                 const std::string& message);
bool install_update(App& app, const std::filesystem::path& staging, const std::vector<std::string>& removals);
bool check_now(App& app);
void announce_update_done(App& app);

}  // namespace vh2
