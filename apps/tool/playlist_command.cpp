// vh2tool playlist FILE: the sounds a playlist declares and the playlists it includes.
#include <cstdio>
#include <filesystem>

#include "apps/tool/tool_command.h"
#include "assets/data_pack.h"
#include "assets/playlist.h"

namespace vh2::tool {

namespace {

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 1, 1);
  const std::filesystem::path file = args[0];
  // The parser gets the file's name without its folders, so for a/b.sexp it is handed b.sexp.
  auto list = parse_playlist(datapack::read_text(file, TextErrors::Replace), file.filename().string());
  std::printf("playlist: %s\n", list.name.c_str());
  std::printf("sounds: %zu\n", list.sounds.size());
  for (const auto& s : list.sounds) {
    // Each flag brings its own leading space, so a sound without flags ends its line right after
    // the path.
    std::string flags;
    if (s.spatialized) flags += " spatialized";
    if (s.preload) flags += " preload";
    if (s.unload_on_stop) flags += " unloadonstop";
    // This tests whether a gain was declared, not its value: a declared gain of 0 still prints as
    // gain=0.
    if (s.gain) {
      // The longest %g result, such as -1.79769e+308, has 13 characters; with the 6 of " gain="
      // and the ending null that makes 20, which fits in 32.
      char gain[32];
      std::snprintf(gain, sizeof gain, " gain=%g", *s.gain);
      flags += gain;
    }
    std::printf("  %s  %s%s\n", s.name.empty() ? "(no name)" : s.name.c_str(), s.bundle_path().c_str(), flags.c_str());
  }
  std::printf("includes: %zu\n", list.includes.size());
  // Includes are listed by stem only and not followed, so sounds declared in an included playlist
  // do not appear above.
  for (const auto& i : list.includes) std::printf("  %s\n", include_stem(i).c_str());
  return 0;
}

}  // namespace

Command playlist_command() {
  return {"playlist", "show the sounds and includes that a playlist declares",
          "usage: vh2tool playlist FILE\n"
          "Parses the playlist FILE (an .AURPlayListModel#0.sexp file) and prints its name,\n"
          "each declared sound (name, file under the game bundle, flags, gain) and the stems\n"
          "of the playlists it includes. A playlist that does not parse is an error.\n",
          run};
}

}  // namespace vh2::tool
