/*
 * Keeps the last parsed playlist for each path, together with its text, and parses again when the
 * text differs.
 */
#include "assets/playlist_cache.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "assets/data_pack.h"

namespace vh2 {

namespace {

struct Parsed {
  std::string text;
  std::shared_ptr<const PlayList> playlist;
};

}  // namespace

std::shared_ptr<const PlayList> cached_playlist(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, Parsed> parsed;

  std::string text = datapack::read_text(file, TextErrors::Replace);
  // Reading stays outside the lock; parsing happens inside it, so threads wanting the same new
  // text parse it once.
  std::lock_guard lock(mutex);
  if (auto it = parsed.find(file); it != parsed.end() && it->second.text == text) return it->second.playlist;
  auto playlist = std::make_shared<const PlayList>(parse_playlist(text, file.filename().string()));
  parsed[file] = Parsed{std::move(text), playlist};
  return playlist;
}

}  // namespace vh2
