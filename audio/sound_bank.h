#pragma once
// The sounds one level (or the menu shell) may play: every sound its playlist
// and the playlists it includes declare, handed out as one shared Sound per
// name, decoded the first time it is asked for. Lettered variants (step_a,
// step_b, ...) are picked at random by prefix so that repeated cues differ.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/playlist.h"
#include "audio/sound_spec.h"

namespace vh2 {

class AudioEngine;
class Sound;

class SoundBank {
 public:
  using Rng = std::mt19937_64;

  // meta_dir defaults to meta/AURPlayListModel under the bundle; without a
  // generator the bank seeds its own unpredictably.
  SoundBank(AudioEngine& engine, std::filesystem::path bundle_dir,
            std::optional<std::filesystem::path> meta_dir = std::nullopt, std::optional<Rng> rng = std::nullopt);

  // Declares the playlist's sounds, then its includes' (each playlist read at
  // most once per call, so cycles end); returns the number of declarations.
  // A playlist that does not parse fails with PlaylistError.
  int load_playlist(const std::string& stem);

  // The shared instance of a declared name, decoded on first use; nullptr for an
  // empty or undeclared name. A decoding failure escapes.
  std::shared_ptr<Sound> sound(const std::string& name);
  // Declared and non-empty; nothing is decoded.
  bool has(const std::string& name) const;
  // Declared (the empty name included, should it ever be).
  bool contains(const std::string& name) const { return specs_.count(name) != 0; }
  std::size_t size() const { return specs_.size(); }

  // Declares a sound at a path relative to the bundle ("/" between parts) unless
  // the name is declared already. True when the name is declared afterwards;
  // false when the file does not exist.
  bool ensure(const std::string& name, const std::string& rel_path, bool spatialized = true);
  // Declares a sound from any file, replacing a declaration of that name and
  // forgetting its shared instance. False, changing nothing, when the file does
  // not exist.
  bool add_file(const std::string& name, const std::filesystem::path& path, bool spatialized = true);

  // Declared names beginning with prefix: sorted, and in declaration order.
  std::vector<std::string> names_with_prefix(const std::string& prefix) const;
  std::vector<std::string> names_in_order(const std::string& prefix) const;
  // A random one of the matching names (sorted, uniform), as its shared Sound;
  // nullptr when none matches.
  std::shared_ptr<Sound> any_sound_with_prefix(const std::string& prefix);
  std::shared_ptr<Sound> any_sound_containing(const std::string& text);

  // Every shared Sound decoded so far, in the order of first decoding.
  std::vector<std::shared_ptr<Sound>> live_sounds() const;
  void stop_all();

  // The first playlist's name (its stem when it has none); empty until one loads.
  const std::string& name() const { return name_; }
  const std::filesystem::path& bundle_dir() const { return bundle_dir_; }
  const std::filesystem::path& meta_dir() const { return meta_dir_; }
  // The declaration of a name, or nullptr.
  const SoundSpec* spec(const std::string& name) const;

 private:
  int load_playlist(const std::string& stem, std::set<std::string>& visited);
  std::shared_ptr<const PlayList> find_playlist(const std::string& stem);
  void declare(SoundSpec spec);
  std::shared_ptr<Sound> pick(std::vector<std::string> names);

  AudioEngine* engine_;
  std::filesystem::path bundle_dir_;
  std::filesystem::path meta_dir_;
  Rng rng_;
  std::vector<std::string> order_;                    // names in first-declaration order
  std::unordered_map<std::string, SoundSpec> specs_;  // name -> declaration
  std::vector<std::string> decoded_order_;            // names in first-decoding order
  std::unordered_map<std::string, std::shared_ptr<Sound>> sounds_;
  std::map<std::string, std::shared_ptr<const PlayList>> playlists_;  // stem -> parsed file, or none
  std::string name_;
};

}  // namespace vh2
