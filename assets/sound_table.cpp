/*
 * Turns the sounds file of a data root into two maps from name to text and keeps the parsed result
 * for the life of the process. The file's text is read first, then compared under a lock with the
 * text kept for the same path, and it is parsed only when they differ. Tables are const once
 * shared, so a holder keeps a consistent one even after a newer text replaces it in the cache.
 */
#include "assets/sound_table.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "assets/data_pack.h"

namespace vh2 {

namespace {

void read_texts(const nlohmann::json& root, const char* key, std::map<std::string, std::string, std::less<>>& out,
                const std::string& source) {
  auto it = root.find(key);
  // A missing section is accepted and leaves its map empty; only a section or entry of the wrong
  // type throws.
  if (it == root.end()) return;
  if (!it->is_object()) throw SoundTableError(source + ": \"" + key + "\" is not an object");
  for (auto entry = it->begin(); entry != it->end(); ++entry) {
    if (!entry->is_string()) throw SoundTableError(source + ": \"" + key + "\" of " + entry.key() + " is not a text");
    out.emplace(entry.key(), entry->get<std::string>());
  }
}

std::string lookup(const std::map<std::string, std::string, std::less<>>& table, std::string_view name) {
  auto it = table.find(name);
  return it == table.end() ? std::string() : it->second;
}

}  // namespace

std::string SoundTable::kind(std::string_view name) const { return lookup(kinds, name); }
std::string SoundTable::caption(std::string_view name) const { return lookup(captions, name); }

SoundTable parse_sound_table(const std::string& text, const std::string& source) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw SoundTableError(source + ": " + e.what());
  }
  if (!root.is_object()) throw SoundTableError(source + ": not a JSON object");
  SoundTable table;
  table.present = true;
  read_texts(root, "kinds", table.kinds, source);
  read_texts(root, "captions", table.captions, source);
  return table;
}

std::shared_ptr<const SoundTable> sound_table(const std::filesystem::path& bundle_dir) {
  struct Parsed {
    std::string text;
    std::shared_ptr<const SoundTable> table;
  };
  static std::mutex mutex;
  static std::map<std::filesystem::path, Parsed> parsed;

  const auto file = bundle_dir / "meta" / "sounds.json";
  if (!datapack::isfile(file)) return std::make_shared<const SoundTable>();
  std::string text = datapack::read_text(file);
  std::lock_guard lock(mutex);
  if (auto it = parsed.find(file); it != parsed.end() && it->second.text == text) return it->second.table;
  // A parse that throws leaves the cache as it was, so the next call with the same broken text
  // parses and throws again.
  auto table = std::make_shared<const SoundTable>(parse_sound_table(text, SoundTable::FILE_PATH));
  parsed[file] = Parsed{std::move(text), table};
  return table;
}

}  // namespace vh2
