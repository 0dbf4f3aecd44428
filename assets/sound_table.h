#pragma once
// What the content says about each sound, keyed by the sound's name: its kind
// (the loudness kinds the content build makes sounds at: speech, music,
// ambience, beacon, footstep, effect) and, for a recorded line, its words.
// The content build writes it as meta/sounds.json in the data root:
//
//   {"kinds": {"NAME": "speech", ...}, "captions": {"NAME": "the words", ...}}
//
// Data made before the table existed has no such file: every lookup then
// finds nothing, and the sound's name has to tell its kind.
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vh2 {

class SoundTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SoundTable {
  static constexpr const char* FILE_PATH = "meta/sounds.json";

  std::map<std::string, std::string, std::less<>> kinds;
  std::map<std::string, std::string, std::less<>> captions;
  // The data root had the file.
  bool present = false;

  // Empty when the table does not say.
  std::string kind(std::string_view name) const;
  std::string caption(std::string_view name) const;
};

// The table of the data root (on disk or in the mounted pack); an empty one
// when the root has none. A file that is not a JSON object of those two
// objects of texts fails with SoundTableError naming it. The file is read on
// every call and parsed again only when its text changed, since every bank of
// the run asks for it and an edited file must not be served stale.
std::shared_ptr<const SoundTable> sound_table(const std::filesystem::path& bundle_dir);
// Parses a table's text; `source` names the file in errors.
SoundTable parse_sound_table(const std::string& text, const std::string& source);

}  // namespace vh2
