#include "save/game_progress.h"

#include <cctype>
#include <cmath>
#include <set>
#include <utility>

#include "core/conversions.h"
#include "save/achievements.h"
#include "util/durable_file.h"
#include "util/json_file.h"
#include "util/paths.h"
#include "util/player_notice.h"
#include "util/saturating.h"
#include "util/unreadable_file.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

// A percentage as stored; none for anything that is no number.
std::optional<double> percent_of(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

// Takes in the other copy's achievement percentages: one this copy lacks, or
// holds a lower figure for, comes in, except those named in `own`, which keep
// this copy's figure unless the other holds them complete.
void merge_game_center(nlohmann::json& mine, const nlohmann::json& theirs, const std::set<std::string>& own) {
  if (!theirs.is_object()) return;
  if (!mine.is_object()) {
    mine = theirs;
    return;
  }
  for (const auto& [id, value] : theirs.items()) {
    auto here = mine.find(id);
    if (here == mine.end()) {
      mine[id] = value;
      continue;
    }
    const auto other = percent_of(value);
    const auto ours = percent_of(*here);
    if (!other) continue;
    if (own.count(id) && *other < 100.0) continue;
    if (!ours || *other > *ours) *here = value;
  }
}

// The first letter of a system's error text in lower case, for the middle of a sentence.
std::string reason_text(const std::error_code& error) {
  std::string text = error ? error.message() : std::string("unknown error");
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

bool truthy(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::boolean:
      return v.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return v.get<double>() != 0.0;
    case nlohmann::json::value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      return !v.empty();
    default:
      return false;
  }
}

fs::path sibling(const fs::path& path, std::string_view suffix) {
  fs::path p = path;
  p += std::string(suffix);
  return p;
}

}  // namespace

GameProgress::GameProgress() : GameProgress(paths::writable_root() / "config" / std::string(FILE_NAME)) {}

GameProgress::GameProgress(fs::path path) : path_(std::move(path)) { load(); }

fs::path GameProgress::backup_path() const { return sibling(path_, ".bak"); }
fs::path GameProgress::temp_path() const { return sibling(path_, ".tmp"); }

void GameProgress::merge_in(const nlohmann::json& other, const std::set<std::string>& own) {
  const std::string center(GAME_CENTER_KEY);
  for (auto& [key, value] : other.items()) {
    auto here = values_.find(key);
    if (here == values_.end()) {
      values_[key] = value;
      in_sync_ = false;
    } else if (key == center) {
      const nlohmann::json before = *here;
      merge_game_center(*here, value, own);
      if (*here != before) in_sync_ = false;
    }
  }
}

void GameProgress::load() {
  in_sync_ = false;
  auto save = read_player_json(path_);
  auto backup = read_player_json(backup_path());
  // Neither unreadable file is ever written over or copied over a readable
  // backup: each is moved aside once, and the player hears where it went.
  if (save.state == FileState::Unreadable) {
    // Should it stay (a folder that cannot be written), the first write tries again.
    set_aside_and_tell(path_, "saved progress",
                       backup.state == FileState::Read ? "the game goes on from its backup" : "the game starts afresh");
  }
  if (backup.state == FileState::Unreadable)
    set_aside_and_tell(backup_path(), "backup save",
                       save.state == FileState::Read ? "the game goes on from the save itself"
                                                     : "the game starts afresh");
  if (save.state == FileState::Read) {
    values_ = std::move(save.value);
    in_sync_ = true;
    if (backup.state == FileState::Read) merge_in(backup.value, {});
    return;
  }
  if (backup.state == FileState::Read) {
    values_ = std::move(backup.value);
    return;
  }
  values_ = nlohmann::json::object();
}

std::string GameProgress::file_text(const nlohmann::json& values) {
  // nlohmann::json keeps members in a sorted map; ensure_ascii escapes the rest.
  return values.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

bool GameProgress::write_files(std::string& why) {
  std::error_code ec;
  const fs::path folder = path_.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) {
      why = reason_text(ec);
      return false;
    }
  }
  // Keys another copy of the game (or the player) put into the file meanwhile
  // are taken in; what this copy holds wins, but for achievements the higher
  // figure stands (a complete one always).
  auto on_disk = read_player_json(path_);
  if (on_disk.state == FileState::Unreadable) {
    // Broken since the last read (a hand edit, another copy cut short): it
    // goes aside like at start, and the backup, the last readable save, stays.
    if (!set_aside_and_tell(path_, "saved progress", "the game goes on with what it holds")) {
      why = "the unreadable save in its place could not be moved aside";
      return false;
    }
  }
  if (on_disk.state == FileState::Read) merge_in(on_disk.value, reported_);

  std::string text;
  try {
    text = file_text(values_);
  } catch (...) {
    why = "it could not be put into words";
    return false;
  }
  // The backup is a copy made afresh beside it and renamed into place: a
  // read-only save or backup, or one that is a link, never blocks the save, and
  // a backup that cannot be made (a folder in its way) is no reason to lose the
  // progress itself. It is not forced to the disk: the save is, right after,
  // with the folder (which holds the backup's rename too), and a backup a power
  // cut emptied is kept aside at the next start like any unreadable one.
  if (on_disk.state == FileState::Read) {
    std::error_code backup_error;
    fs::path backup_temp = backup_path();
    backup_temp += ".tmp";
    replace_file_atomically(backup_path(), on_disk.text, backup_error, PLAYER_FILE_MODE, backup_temp,
                            /*force_to_disk=*/false);
  }
  if (!replace_file_atomically(path_, text, ec, PLAYER_FILE_MODE, temp_path())) {
    why = reason_text(ec);
    return false;
  }
  return true;
}

bool GameProgress::synchronize() {
  std::string why;
  in_sync_ = write_files(why);
  if (in_sync_) {
    // A later failure is news again.
    failure_reported_ = false;
    return true;
  }
  if (!failure_reported_) {
    failure_reported_ = true;
    tell_player("Your progress could not be saved: " + why + ". The game goes on.");
  }
  return false;
}

void GameProgress::set(const std::string& key, nlohmann::json value) {
  // Setting a key to the value the save already holds changes nothing on disk,
  // and a write costs two forced flushes: every level start records the level
  // as played, and a retry after a loss records what is already there.
  std::error_code ec;
  if (in_sync_ && value_is(key, value) && fs::exists(path_, ec)) return;
  values_[key] = std::move(value);
  synchronize();
}

bool GameProgress::value_is(const std::string& key, const nlohmann::json& value) const {
  auto it = values_.find(key);
  // 5 read back from the file is unsigned where the game set a signed 5; both
  // write the same text. A real 5.0 or a boolean does not.
  return it != values_.end() && it->is_number_integer() == value.is_number_integer() &&
         it->is_number_float() == value.is_number_float() && *it == value;
}

void GameProgress::remember(const std::string& key, nlohmann::json value) {
  if (value_is(key, value)) return;
  values_[key] = std::move(value);
  in_sync_ = false;
}

bool GameProgress::flag(std::string_view key) const {
  auto it = values_.find(std::string(key));
  return it != values_.end() && truthy(*it);
}

std::int64_t GameProgress::counter(std::string_view key) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end() || it->is_null()) return 0;
  // Saturating: a hand-made 1e19 reads as the largest count, never as a negative one.
  return ns_int(*it);
}

// --- levels --------------------------------------------------------------------

void GameProgress::player_did_complete_level(const std::string& name) { set(name + "_completed", true); }

bool GameProgress::is_level_completed(const std::string& name) const { return flag(name + "_completed"); }

void GameProgress::player_did_unlock_level(const std::string& name) {
  const std::string key = name + "_locked";
  if (!flag(key)) remember("lastLevelUnlocked", name);
  set(key, true);
}

bool GameProgress::is_level_unlocked(const std::string& name) const { return flag(name + "_locked"); }

std::string GameProgress::last_unlocked_level() const {
  auto it = values_.find("lastLevelUnlocked");
  if (it != values_.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
    return it->get<std::string>();
  return std::string(FIRST_LEVEL);
}

void GameProgress::player_did_play_level(const std::string& name) {
  remember("lastLevelPlayed", name);
  set(name + "_played", true);
}

std::string GameProgress::last_played_level() const {
  auto it = values_.find("lastLevelPlayed");
  return it != values_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t GameProgress::failed_level(const std::string& name) {
  const std::string key = name + "_failed";
  auto it = values_.find(key);
  std::int64_t count = 1;
  if (it != values_.end() && it->is_number() && it->get<double>() != 0.0) count = saturating_add(ns_int(*it), 1);
  set(key, count);
  return count;
}

std::int64_t GameProgress::failed_count(const std::string& name) const { return counter(name + "_failed"); }

bool GameProgress::has_played_level_end_sound(const std::string& name) const { return flag(name + "_played"); }

void GameProgress::just_played_level_end_sound(const std::string& name) { set(name + "_played", true); }

// --- counters --------------------------------------------------------------------

void GameProgress::set_trip_times(std::int64_t value) { set("tripTimes", value); }
void GameProgress::set_wall_times(std::int64_t value) { set("wallTimes", value); }

void GameProgress::set_memories_lost(std::int64_t value) {
  remember("memoriesLost", value);
  report_memory_lost_achievement(*this, value);
}

void GameProgress::set_total_steps(std::int64_t value) {
  remember("totalSteps", value);
  report_step_achievements(*this, value);
}

void GameProgress::set_total_kills(std::int64_t value) {
  set("totalKills", value);
  report_kill_achievements(*this, value);
}

// --- achievements -------------------------------------------------------------------

void GameProgress::submit_achievement(const std::string& identifier, double percent) {
  nlohmann::json reports = nlohmann::json::object();
  if (auto it = values_.find(std::string(GAME_CENTER_KEY)); it != values_.end() && it->is_object()) reports = *it;
  if (auto it = reports.find(identifier); it != reports.end() && it->is_number() && it->get<double>() >= 100.0)
    return;
  reports[identifier] = std::min(100.0, percent);
  // This copy's own report stands at its next write, even below another copy's.
  reported_.insert(identifier);
  set(std::string(GAME_CENTER_KEY), std::move(reports));
}

double GameProgress::game_center_percent(const std::string& identifier) const {
  auto it = values_.find(std::string(GAME_CENTER_KEY));
  if (it == values_.end() || !it->is_object()) return 0.0;
  auto value = it->find(identifier);
  return value != it->end() && value->is_number() ? value->get<double>() : 0.0;
}

void GameProgress::set_percentage_for_achievement(double percent, const std::string& name) {
  submit_achievement(name, percent);
  if (std::trunc(percent) == 100.0) set(name, true);
}

bool GameProgress::achievement_completed(const std::string& name) const {
  return flag(name) || game_center_percent(name) >= 100.0;
}

// --- other keys ---------------------------------------------------------------------

void GameProgress::save_last_playlist(const std::string& name) { set(std::string(LAST_PLAYLIST_KEY), name); }

std::string GameProgress::get_last_playlist() const {
  auto it = values_.find(std::string(LAST_PLAYLIST_KEY));
  return it != values_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void GameProgress::save_skippable_sound(const std::string& key) {
  if (!key.empty()) set(key, true);
}

bool GameProgress::can_skip_sound(const std::string& key) const { return !key.empty() && flag(key); }

void GameProgress::save_dilemma_status(bool value, const std::string& id) { set(id, value); }

bool GameProgress::get_dilemma_status(const std::string& id) const { return flag(id); }

}  // namespace vh2
