#pragma once
// What the game remembers between runs: unlocked, completed, played and failed
// levels, heard narrations, counters, the lost-memory count and the
// achievements' percentages. A flat key-value store kept in one JSON object
// that the player can open and edit (config/progress.json).
//
// Every change is written at once. A write first merges the file's keys that
// this copy lacks (so another copy of the game, or a hand edit, never loses a
// key; achievement percentages are merged one by one, the higher figure
// standing), copies the old save to the backup through a file of its own that
// is renamed into place, and replaces the save the same way: at any moment the
// disk holds one complete save, the new one or the old one with its backup. A
// write that fails keeps the game running and everything in memory, is told to
// the player once (again only after a later success), and the next change
// tries again.
//
// A save or backup that cannot be read is never written over or copied over
// the backup: it is moved aside once ("progress.json.unreadable-<date>") and
// the player hears where it went.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vh2 {

class GameProgress {
 public:
  static constexpr std::string_view FILE_NAME = "progress.json";
  static constexpr std::string_view FIRST_LEVEL = "vh2_Intro";
  // The key is spelt like this in every save.
  static constexpr std::string_view LAST_PLAYLIST_KEY = "lastPLaylist";
  static constexpr std::string_view GAME_CENTER_KEY = "gameCenter";

  // config/progress.json under the writable root.
  GameProgress();
  // Reads the save at once.
  explicit GameProgress(std::filesystem::path path);

  // Reads the save, taking in the backup's keys it lacks (and the backup's
  // higher achievement figures); an unreadable save falls back to the backup,
  // an unreadable backup to an empty store. Writes nothing, but moves an
  // unreadable file aside.
  void load();
  // Writes the file now; false when the write failed (the values stay).
  bool synchronize();

  // --- levels ---------------------------------------------------------------
  void player_did_complete_level(const std::string& name);
  bool is_level_completed(const std::string& name) const;
  // "{name}_locked" = true means unlocked; the first unlock moves lastLevelUnlocked.
  void player_did_unlock_level(const std::string& name);
  bool is_level_unlocked(const std::string& name) const;
  std::string last_unlocked_level() const;
  void player_did_play_level(const std::string& name);
  std::string last_played_level() const;
  // Returns the new count.
  std::int64_t failed_level(const std::string& name);
  std::int64_t failed_count(const std::string& name) const;
  // Heard fail narrations share the "{name}_played" pattern with levels.
  bool has_played_level_end_sound(const std::string& name) const;
  void just_played_level_end_sound(const std::string& name);

  // --- counters ---------------------------------------------------------------
  std::int64_t trip_times() const { return counter("tripTimes"); }
  void set_trip_times(std::int64_t value);
  std::int64_t wall_times() const { return counter("wallTimes"); }
  void set_wall_times(std::int64_t value);
  std::int64_t memories_lost() const { return counter("memoriesLost"); }
  // Stored in memory, then the lost-memory achievement is reported (which writes).
  void set_memories_lost(std::int64_t value);
  std::int64_t total_steps() const { return counter("totalSteps"); }
  // Stored in memory, then both step achievements are reported.
  void set_total_steps(std::int64_t value);
  std::int64_t total_kills() const { return counter("totalKills"); }
  // Written, then the three kill achievements are reported.
  void set_total_kills(std::int64_t value);

  // --- achievements -----------------------------------------------------------
  // Stores min(100, percent) unless the stored value is already 100 or more.
  void submit_achievement(const std::string& identifier, double percent);
  double game_center_percent(const std::string& identifier) const;
  // At an integer part of 100 also sets the key `name` itself.
  void set_percentage_for_achievement(double percent, const std::string& name);
  bool achievement_completed(const std::string& name) const;

  // --- other keys of the store ------------------------------------------------
  void save_last_playlist(const std::string& name);
  std::string get_last_playlist() const;
  void save_skippable_sound(const std::string& key);
  bool can_skip_sound(const std::string& key) const;
  void save_dilemma_status(bool value, const std::string& id);
  bool get_dilemma_status(const std::string& id) const;

  // A truthy value (true, a non-zero number, a non-empty text, array or object).
  bool flag(std::string_view key) const;
  // The integer part of a stored number (or of text holding one); 0 when absent.
  std::int64_t counter(std::string_view key) const;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path backup_path() const;
  std::filesystem::path temp_path() const;
  const nlohmann::json& values() const { return values_; }
  // The text a save file holds for these values: two-space indentation,
  // sorted keys, everything outside ASCII escaped.
  static std::string file_text(const nlohmann::json& values);

 private:
  // Stores the value and writes the file, unless the save already holds it.
  void set(const std::string& key, nlohmann::json value);
  // Stores the value in memory only; the next write carries it.
  void remember(const std::string& key, nlohmann::json value);
  // Holds this exact value (a number 1 is not the boolean true).
  bool value_is(const std::string& key, const nlohmann::json& value) const;
  // Takes in the other's keys this copy lacks and its achievement figures (merge_game_center).
  void merge_in(const nlohmann::json& other, const std::set<std::string>& own);
  // On failure `why` holds the reason, for the player.
  bool write_files(std::string& why);

  std::filesystem::path path_;
  nlohmann::json values_ = nlohmann::json::object();
  // The save file held exactly values_ when last read or written: nothing is
  // waiting in memory for the next write.
  bool in_sync_ = false;
  bool failure_reported_ = false;
  // Achievements this copy reported in this run: its figure stands at a merge.
  std::set<std::string> reported_;
};

}  // namespace vh2
