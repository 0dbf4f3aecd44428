#include "save/game_progress.h"

#include <cmath>
#include <utility>

#include "core/conversions.h"
#include "save/achievements.h"
#include "util/durable_file.h"
#include "util/json_file.h"
#include "util/paths.h"
#include "util/reporter.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

// The file's object, or none when it is missing, unreadable, not JSON or not an object.
std::optional<nlohmann::json> read_object(const fs::path& path) {
  std::optional<nlohmann::json> value;
  try {
    value = read_json_file(path);
  } catch (...) {
    return std::nullopt;
  }
  if (!value || !value->is_object()) return std::nullopt;
  return value;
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

void GameProgress::load() {
  in_sync_ = false;
  if (auto save = read_object(path_)) {
    values_ = std::move(*save);
    in_sync_ = true;
    if (auto backup = read_object(backup_path()))
      for (auto& [key, value] : backup->items())
        if (!values_.contains(key)) {
          values_[key] = value;
          in_sync_ = false;
        }
    return;
  }
  if (auto backup = read_object(backup_path())) {
    values_ = std::move(*backup);
    return;
  }
  values_ = nlohmann::json::object();
}

std::string GameProgress::file_text(const nlohmann::json& values) {
  // nlohmann::json keeps members in a sorted map; ensure_ascii escapes the rest.
  return values.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

bool GameProgress::write_files() {
  std::error_code ec;
  const fs::path folder = path_.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return false;
  }
  // Keys another copy of the game (or the player) put into the file meanwhile
  // are taken in; what this copy holds wins.
  if (auto on_disk = read_object(path_))
    for (auto& [key, value] : on_disk->items())
      if (!values_.contains(key)) values_[key] = value;

  std::string text;
  try {
    text = file_text(values_);
  } catch (...) {
    return false;
  }
  if (!write_file_durably(temp_path(), text, ec)) return false;
  if (fs::exists(path_, ec)) {
    fs::copy_file(path_, backup_path(), fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  fs::rename(temp_path(), path_, ec);
  if (ec) return false;
  // The rename itself must reach the disk, or a power cut could bring back the old save.
  return sync_folder(folder, ec);
}

bool GameProgress::synchronize() {
  in_sync_ = write_files();
  if (in_sync_) return true;
  if (!failure_reported_) {
    failure_reported_ = true;
    console_print("Progress could not be saved to " + path_.string() +
                  "; the game goes on and will try again at the next change.");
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
  if (it->is_number_float()) {
    const double v = it->get<double>();
    return std::isfinite(v) ? static_cast<std::int64_t>(v) : 0;
  }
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
  if (it != values_.end() && it->is_number()) {
    const double v = it->get<double>();
    if (std::isfinite(v) && v != 0.0) count = static_cast<std::int64_t>(v) + 1;
  }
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
