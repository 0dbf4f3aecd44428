#pragma once
// Parsed playlists shared by every sound bank of the run. Each level's new bank
// reads its playlist and the footstep playlists it includes, and the same
// includes serve every level and the menu, so parsing them again for each bank
// would only make the player wait longer at a level's start.
#include <filesystem>
#include <memory>

#include "assets/playlist.h"

namespace vh2 {

// The playlist in the file (on disk or in the mounted data pack). The file is
// read on every call, so an edited playlist is never served stale; it is parsed
// again only when its text differs from the text last parsed for that path.
// A playlist that does not parse fails with PlaylistError every time; a file
// that cannot be read fails as datapack::read_text does.
std::shared_ptr<const PlayList> cached_playlist(const std::filesystem::path& file);

}  // namespace vh2
