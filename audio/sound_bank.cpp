/*
 * Turns playlists into declarations and hands out one shared Sound per declared name. Declarations
 * arrive through load_playlist, ensure and add_file, and declare keeps the spec map and the
 * first-declaration order in step. Asking for a sound decodes it on first use and records it in a
 * second map that has its own order. The random picks filter the declared names and end in the
 * same lookup, so a pick may decode too. The engine is held by plain pointer and has to be alive
 * whenever something is decoded.
 */
#include "audio/sound_bank.h"

#include <algorithm>

#include "assets/data_pack.h"
#include "assets/playlist_cache.h"
#include "assets/sound_table.h"
#include "audio/audio_engine.h"
#include "audio/sound.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

// A bundle-relative path ("/" between parts) under the bundle folder.
fs::path under(const fs::path& root, const std::string& rel) {
  // Goes from slash to slash and appends each non-empty part, so leading, doubled and trailing
  // slashes vanish: "/a//b" gives root/a/b. Appending "/a" whole would replace root, as path's /=
  // does with an absolute path.
  fs::path p = root;
  std::size_t start = 0;
  while (start <= rel.size()) {
    auto slash = rel.find('/', start);
    auto part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) p /= part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return p;
}

SoundBank::Rng fresh_rng() {
  std::random_device rd;
  std::seed_seq seq{rd(), rd(), rd(), rd()};
  return SoundBank::Rng(seq);
}

}  // namespace

// The default meta folder is built from the member bundle_dir_, not the parameter, which has been
// moved from by then. This relies on bundle_dir_ being declared before meta_dir_ in the class.
SoundBank::SoundBank(AudioEngine& engine, fs::path bundle_dir, std::optional<fs::path> meta_dir, std::optional<Rng> rng)
    : engine_(&engine),
      bundle_dir_(std::move(bundle_dir)),
      meta_dir_(meta_dir ? std::move(*meta_dir) : bundle_dir_ / "meta" / "AURPlayListModel"),
      rng_(rng ? std::move(*rng) : fresh_rng()) {}

int SoundBank::load_playlist(const std::string& stem) {
  std::set<std::string> visited;
  const int count = load_playlist(stem, visited);
  // The data's own word on each sound's kind; a sound it does not name (or
  // data made before it said) is told by its name when it plays.
  const auto table = sound_table(bundle_dir_);
  for (auto& [name, spec] : specs_) {
    // The loop covers every declaration so far, but a kind already set stays. A name declared
    // again by a playlist comes with an empty kind and is looked up anew.
    if (spec.kind.empty()) spec.kind = table->kind(name);
  }
  return count;
}

int SoundBank::load_playlist(const std::string& stem, std::set<std::string>& visited) {
  // Marked before its includes are followed: if A includes B and B includes A, the second visit to
  // A returns 0.
  if (!visited.insert(stem).second) return 0;
  const std::shared_ptr<const PlayList> playlist = find_playlist(stem);
  if (!playlist) return 0;
  // Set before the includes are loaded, so the outer playlist gives the bank its name.
  if (name_.empty()) name_ = playlist->name.empty() ? stem : playlist->name;
  int count = 0;
  for (const auto& decl : playlist->sounds) {
    if (decl.name.empty()) continue;
    auto file = under(bundle_dir_, decl.bundle_path());
    if (!datapack::isfile(file)) continue;
    SoundSpec spec;
    spec.name = decl.name;
    spec.path = std::move(file);
    spec.spatialized = decl.spatialized;
    spec.preload = decl.preload;
    spec.unload_on_stop = decl.unload_on_stop;
    spec.gain = decl.gain;
    declare(std::move(spec));
    ++count;
  }
  // Includes come after the playlist's own sounds, so an included declaration replaces an outer
  // one of the same name. Both are counted: the result can exceed the number of names.
  for (const auto& include : playlist->includes) count += load_playlist(include_stem(include), visited);
  return count;
}

std::shared_ptr<const PlayList> SoundBank::find_playlist(const std::string& stem) {
  auto it = playlists_.find(stem);
  if (it == playlists_.end()) {
    std::shared_ptr<const PlayList> found;
    auto matches = datapack::glob(meta_dir_ / (stem + ".AURPlayListModel*.sexp"));
    // A stem with no match is stored as null, so the folder is not searched for it again. If
    // reading throws, nothing is stored here and the next call searches anew.
    if (!matches.empty()) found = cached_playlist(matches.front());
    it = playlists_.emplace(stem, std::move(found)).first;
  }
  return it->second;
}

void SoundBank::declare(SoundSpec spec) {
  auto it = specs_.find(spec.name);
  if (it == specs_.end()) {
    order_.push_back(spec.name);
    specs_.emplace(spec.name, std::move(spec));
  } else {
    it->second = std::move(spec);  // keeps its place in the order
  }
}

const SoundSpec* SoundBank::spec(const std::string& name) const {
  auto it = specs_.find(name);
  return it == specs_.end() ? nullptr : &it->second;
}

bool SoundBank::has(const std::string& name) const { return !name.empty() && contains(name); }

std::shared_ptr<Sound> SoundBank::sound(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto it = sounds_.find(name); it != sounds_.end()) return it->second;
  auto spec_it = specs_.find(name);
  if (spec_it == specs_.end()) return nullptr;
  // Loaded before either container changes, so a failure that escapes leaves no entry and a later
  // request tries again.
  auto s = engine_->load(spec_it->second);
  sounds_.emplace(name, s);
  decoded_order_.push_back(name);
  return s;
}

bool SoundBank::ensure(const std::string& name, const std::string& rel_path, bool spatialized) {
  if (name.empty()) return false;
  // A declared name wins without a look at rel_path, even if that file is missing.
  if (contains(name)) return true;
  auto file = under(bundle_dir_, rel_path);
  if (!datapack::isfile(file)) return false;
  SoundSpec spec;
  spec.name = name;
  spec.path = std::move(file);
  spec.spatialized = spatialized;
  spec.kind = sound_table(bundle_dir_)->kind(name);
  declare(std::move(spec));
  return true;
}

bool SoundBank::add_file(const std::string& name, const fs::path& path, bool spatialized) {
  if (name.empty() || !datapack::isfile(path)) return false;
  SoundSpec spec;
  spec.name = name;
  spec.path = path;
  spec.spatialized = spatialized;
  spec.kind = sound_table(bundle_dir_)->kind(name);
  declare(std::move(spec));
  // Both containers lose the name together, because live_sounds and stop_all look up each ordered
  // name with at(), which throws on a missing one. Whoever still holds the old Sound keeps it
  // alive.
  if (sounds_.erase(name)) decoded_order_.erase(std::find(decoded_order_.begin(), decoded_order_.end(), name));
  return true;
}

std::vector<std::string> SoundBank::names_in_order(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& n : order_) {
    if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
  }
  return out;
}

std::vector<std::string> SoundBank::names_with_prefix(const std::string& prefix) const {
  auto out = names_in_order(prefix);
  std::sort(out.begin(), out.end());
  return out;
}

std::shared_ptr<Sound> SoundBank::pick(std::vector<std::string> names) {
  if (names.empty()) return nullptr;
  // Sorting makes the choice depend on the set of names and the generator's state, not on
  // declaration order.
  std::sort(names.begin(), names.end());
  // Both bounds are inclusive, so three names draw 0 to 2; the empty check above keeps size() - 1
  // from wrapping.
  std::uniform_int_distribution<std::size_t> index(0, names.size() - 1);
  return sound(names[index(rng_)]);
}

std::shared_ptr<Sound> SoundBank::any_sound_with_prefix(const std::string& prefix) {
  return pick(names_in_order(prefix));
}

std::shared_ptr<Sound> SoundBank::any_sound_containing(const std::string& text) {
  std::vector<std::string> names;
  for (const auto& n : order_) {
    if (n.find(text) != std::string::npos) names.push_back(n);
  }
  return pick(std::move(names));
}

std::vector<std::shared_ptr<Sound>> SoundBank::live_sounds() const {
  std::vector<std::shared_ptr<Sound>> out;
  out.reserve(decoded_order_.size());
  for (const auto& n : decoded_order_) out.push_back(sounds_.at(n));
  return out;
}

void SoundBank::stop_all() {
  for (const auto& n : decoded_order_) sounds_.at(n)->stop();
}

}  // namespace vh2
