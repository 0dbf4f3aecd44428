#pragma once
// The player's master volume, kept in config/audio.json under the writable root.
#include <filesystem>

namespace vh2 {

inline constexpr double DEFAULT_MASTER_VOLUME = 1.4;  // about +2.9 dB
inline constexpr double MIN_MASTER_VOLUME = 0.25;     // about -12 dB
inline constexpr double MAX_MASTER_VOLUME = 8.0;      // about +18 dB

// config/audio.json under the writable root (the folder is created).
std::filesystem::path default_audio_json();

// The stored volume clamped to its range; the default when the file or the key
// is missing, unreadable, not a JSON object or not a number. Never throws.
double load_master_volume(const std::filesystem::path& file);
double load_master_volume();
// Keeps the file's other keys, stores the value rounded to 4 decimals, writes
// sorted with two-space indentation. A failure to write is ignored.
void save_master_volume(double value, const std::filesystem::path& file);
void save_master_volume(double value);

}  // namespace vh2
