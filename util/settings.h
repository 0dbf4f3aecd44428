#pragma once
// The player's options, kept in config/settings.json under the writable root.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vh2 {

class Settings {
 public:
  static constexpr double DEFAULT_TURN_RATE = 120.0;
  static constexpr double MIN_TURN_RATE = 30.0;
  static constexpr double MAX_TURN_RATE = 400.0;
  static constexpr std::string_view TURN_RATE = "turnRateDegreesPerSecond";
  static constexpr std::array<std::string_view, 7> TOGGLES = {
      "blindIntro", "skipPing", "skipExplanation", "pcInstructions", "shakeWhoosh", "checkUpdates", "captions"};
  // The switches that start off; every other one starts on. Captions are off
  // by default: a screen reader that reads the console would speak each one
  // over the voice it is the text of.
  static constexpr std::array<std::string_view, 1> OFF_BY_DEFAULT = {"captions"};
  static constexpr std::array<std::string_view, 1> STRINGS = {"lastVersion"};
  // The volumes of the groups of sounds, in decibels from MIN_GROUP_DB to 0:
  // voices, music, ambience and beacons, effects.
  static constexpr std::array<std::string_view, 4> GROUP_VOLUMES = {"voicesVolumeDb", "musicVolumeDb",
                                                                    "ambienceVolumeDb", "effectsVolumeDb"};
  static constexpr double MIN_GROUP_DB = -40.0;
  // The system voice's rate, pitch and volume, whole numbers from -100 to 100,
  // or null for the speech server's own setting; and its voice by name, empty
  // for the server's default.
  static constexpr std::array<std::string_view, 3> SPEECH_NUMBERS = {"speechRate", "speechPitch", "speechVolume"};
  static constexpr std::string_view SPEECH_VOICE = "speechVoice";

  // Uses config/settings.json under the writable root (folder created when missing).
  Settings();
  explicit Settings(std::filesystem::path path);

  // Takes the file's known keys. A missing file is written with the defaults;
  // an unreadable one (not JSON, not an object, nested too deep) is kept aside
  // with a sentence to the player, and the defaults are written in its place.
  void load();
  // Replaces the file in one step; a failure is ignored.
  void save() const;

  // Stores the value under the key's rule and returns what was stored.
  // An unknown key throws std::invalid_argument.
  nlohmann::json set(std::string_view key, const nlohmann::json& value, bool save = true);
  nlohmann::json get(std::string_view key) const;
  bool toggle(std::string_view key);
  // Every setting back to its default (the version that last ran is kept), saved.
  void restore_defaults();
  double adjust(std::string_view key, double delta);

  double turn_rate() const;
  void set_turn_rate(double value);
  bool blind_intro() const;
  bool skip_ping() const;
  bool skip_explanation() const;
  bool pc_instructions() const;
  bool shake_whoosh() const;
  bool check_updates() const;
  bool captions() const;
  std::string last_version() const;

  const std::filesystem::path& path() const { return path_; }
  const nlohmann::json& values() const { return values_; }

  static nlohmann::json defaults();

 private:
  // Moves an unreadable file aside when one was found; false while it is still there.
  bool set_aside_unreadable() const;

  std::filesystem::path path_;
  nlohmann::json values_;
  // The file could not be read and is still where it was.
  mutable bool unreadable_ = false;
};

}  // namespace vh2
