/*
 * Takes a staged update from the payload folder to a running hand-off script. apply() checks the
 * paths, saves the installed files they touch, writes the script with the values from
 * handoff_values() and starts it detached; the script does the replacing after the game has
 * closed. can_update() is the separate test of whether this copy may do so at all. The staging
 * folder ties the steps together, as the payload, the backup and the script are all found from it.
 */
#include "update/utf8_path.h"
#include "update/handoff.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "update/safe_path.h"
#include "update/staging.h"
#include "update/update_error.h"
#include "update/update_log.h"
#include "util/paths.h"

namespace vh2::update {

namespace {

// A relative "/" path as a native relative path text.
std::string native(const std::string& rel) {
  // The staged lists use "/", while the PowerShell script gets backslashes: "data/a.bin" becomes
  // "data\a.bin".
  if (fs::path::preferred_separator == '/') return rel;
  std::string out = rel;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Copying byte by byte works whether u8string() answers a std::string or, from C++20 on, a
// std::u8string.
std::string text_of(const fs::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

std::pair<bool, std::string> can_update(const UpdateSetup& setup) {
  if (setup.development_run) return {false, "this is the source version, which updates with git"};
  if (setup.platform_unsupported) return {false, "updating by itself only works on Windows and Linux"};
  if (paths::folder_is_throwaway(setup.install_dir)) {
    return {false,
            "the game is running from inside the zip or from a temporary folder. Extract it to a folder of its own "
            "first"};
  }
  // Really creates and deletes a file, since permission bits alone do not tell whether Windows
  // lets the game write here.
  auto probe = setup.install_dir / ".update-probe";
  std::error_code ec;
  bool made = false;
  {
    std::ofstream f(probe, std::ios::binary | std::ios::trunc);
    made = static_cast<bool>(f);
  }
  // The order matters: remove runs only if the file was made, and ec is read only after remove has
  // set it. A probe that cannot be deleted also counts as a refusal, because an update has to
  // replace files.
  if (!made || !fs::remove(probe, ec) || ec) {
    return {false, "the game is in a folder it cannot write to. Move it out of Program Files"};
  }
  return {true, ""};
}

fs::path back_up(const UpdateSetup& setup, const fs::path& staging, const std::vector<std::string>& removals) {
  auto backup = backup_dir(staging);
  // An older backup could hold files of an earlier version, which a failed hand-off would then put
  // back.
  fs::remove_all(backup);
  auto files = payload_files(payload_dir(staging));
  files.insert(files.end(), removals.begin(), removals.end());
  for (const auto& rel : files) {
    auto installed = setup.install_dir / path_from_utf8(rel);
    std::error_code ec;
    // A file that is new in this update has nothing to save. The scripts restore only what they
    // find in the backup, so they skip it too.
    if (!fs::is_regular_file(installed, ec)) continue;
    auto saved = backup / path_from_utf8(rel);
    fs::create_directories(saved.parent_path());
    fs::copy_file(installed, saved, fs::copy_options::overwrite_existing);
    // Keep the file's times and permissions with it, so a restore is faithful.
    fs::last_write_time(saved, fs::last_write_time(installed));
    fs::permissions(saved, fs::status(installed).permissions(), fs::perm_options::replace);
  }
  return backup;
}

// The new executable may have another name than the running one; the running one is the fallback
// when the expected file is not there yet.
fs::path restart_target(const UpdateSetup& setup) {
  auto exe = setup.install_dir / setup.game_exe;
  std::error_code ec;
  if (fs::is_regular_file(exe, ec)) return exe;
  return setup.running_exe;
}

HandoffValues handoff_values(const UpdateSetup& setup, const fs::path& staging,
                             const std::vector<std::string>& removals) {
  HandoffValues v;
  v.pid = setup.pid;
  v.install = text_of(setup.install_dir);
  v.payload = text_of(payload_dir(staging));
  v.backup = text_of(backup_dir(staging));
  v.staging = text_of(staging);
  v.executable = text_of(restart_target(setup));
  v.log_file = text_of(setup.log_path());
  v.attempts = setup.handoff_attempts;
  // The list is read from the payload folder itself, so the script copies exactly what was staged.
  for (const auto& f : payload_files(payload_dir(staging))) v.files.push_back(native(f));
  for (const auto& r : removals) v.removals.push_back(native(r));
  return v;
}

// The script goes next to the payload, so it is deleted with the staging folder after a successful
// update.
fs::path write_handoff(const UpdateSetup& setup, const fs::path& staging, const std::vector<std::string>& removals) {
  auto values = handoff_values(setup, staging, removals);
  fs::path script;
  std::string text;
  if (setup.handoff == HandoffKind::PowerShell) {
    script = staging / "apply.ps1";
    // A byte-order mark, so Windows PowerShell reads non-ASCII folder names as UTF-8.
    text = "\xEF\xBB\xBF" + powershell_script(values);
  } else {
    script = staging / "apply.sh";
    text = posix_script(values);
  }
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) throw fs::filesystem_error("could not write the hand-off script", script, std::make_error_code(std::errc::io_error));
  return script;
}

// Checks come first, then the backup, then the script, and the start last. A failure in the
// earlier steps therefore throws before any script runs.
void apply(const UpdateSetup& setup, const fs::path& staging, const std::vector<std::string>& removals) {
  if (payload_files(payload_dir(staging)).empty() && removals.empty()) {
    throw UpdateError("the downloaded update is empty. Check for updates again");
  }
  // The removals come from a marker on disk: they are checked again here, so an
  // altered marker cannot delete anything outside the build's own folder.
  for (const auto& r : removals) {
    if (!is_removable_path(r)) throw UpdateError("the downloaded update is damaged. Check for updates again");
  }
  for (const auto& f : payload_files(payload_dir(staging))) {
    if (!is_safe_path(f)) throw UpdateError("the downloaded update is damaged. Check for updates again");
  }
  fs::path script;
  try {
    // Must be finished before the script starts, as the script can only put back what is already
    // in the backup.
    back_up(setup, staging, removals);
    script = write_handoff(setup, staging, removals);
  } catch (const std::exception& e) {
    throw UpdateError(std::string("the update could not be prepared: ") + e.what());
  }
  try {
    std::error_code ec;
    // start_detached gets this folder as its working folder, so it is created first.
    fs::create_directories(setup.user_dir, ec);
    if (setup.handoff == HandoffKind::PowerShell) {
      // Bypass lets the unsigned script run under a policy that would block it, for this one
      // process only.
      start_detached({"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                      "Hidden", "-File", script},
                     setup.user_dir);
    } else {
      // Passing the script to sh as an argument means the file needs no executable bit.
      start_detached({"/bin/sh", script}, setup.user_dir);
    }
  } catch (const std::exception& e) {
    throw UpdateError(std::string("the update could not be started: ") + e.what());
  }
  append_log(setup.log_path(), "hand-off started for " + text_of(staging));
}

}  // namespace vh2::update
