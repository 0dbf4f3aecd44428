// Playlists: any text either parses or fails with a PlaylistError.
#include <cstdint>
#include <string_view>

#include "assets/playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto list = vh2::parse_playlist(text, "fuzz.sexp");
    for (const auto& s : list.sounds) (void)s.bundle_path();
    for (const auto& i : list.includes) (void)vh2::include_stem(i);
  } catch (const vh2::PlaylistError&) {
  }
  return 0;
}
