/*
 * Sorts sounds into kinds and kinds into volume groups. A kind given by the data wins; only an
 * empty one falls back to a case-blind search of the name.
 */
#include "audio/sound_kind.h"

#include <algorithm>
#include <cctype>

namespace vh2 {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool starts(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }
bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string kind_by_name(std::string_view name) {
  const std::string n = lowered(name);
  // The first matching test decides, so the order matters: "Music_Speech" is speech, and
  // "music_loop" is music although it ends like a beacon.
  if (has(n, "speech") || starts(n, "lost_memory") || starts(n, "global_warning") || has(n, "_fail_") ||
      has(n, "narration") || has(n, "skip_tuto")) {
    return "speech";
  }
  if (has(n, "music") || has(n, "song") || has(n, "splash")) return "music";
  // Loops the player steers by or stands in: both are set with the ambience.
  if (has(n, "beacon") || has(n, "hum") || (n.size() > 5 && n.compare(n.size() - 5, 5, "_loop") == 0)) return "beacon";
  if (has(n, "amb") || has(n, "atmos") || has(n, "wind") || has(n, "rain")) return "ambience";
  if (starts(n, "foot") || has(n, "step")) return "footstep";
  return "effect";
}

std::string kind_of(std::string_view kind, std::string_view name) {
  return kind.empty() ? kind_by_name(name) : std::string(kind);
}

VolumeGroup volume_group(std::string_view kind) {
  if (kind == "speech") return VolumeGroup::Voices;
  if (kind == "music") return VolumeGroup::Music;
  if (kind == "ambience" || kind == "beacon") return VolumeGroup::Ambience;
  // Footsteps and effects land here, and so does a kind this function does not know.
  return VolumeGroup::Effects;
}

}  // namespace vh2
