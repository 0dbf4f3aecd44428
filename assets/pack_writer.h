#pragma once
// Writing a game data pack (the build's job; the game never writes one). Files
// are laid out in the order of their stored paths, each encrypted with its own
// nonce (derived from its path), the table written compactly after the header.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "assets/bytes.h"

namespace vh2 {

// Packs every file under `bundle_dir` (stored paths relative to it, "/" between
// parts) into `out`, written to a temporary name beside it and then renamed so a
// failed write never leaves half a pack. A file at `out` inside the folder is
// left out. Two files whose paths differ only in letter case fail the write: the
// reader could never tell them apart. A link is stored under its own path with
// the bytes of the file it leads to when that file lies in the bundle; a link
// that leads outside the bundle, to a folder or nowhere fails the write. Returns
// the number of files packed.
std::size_t write_pack(const std::filesystem::path& bundle_dir, const std::filesystem::path& out);

// The same layout built in memory from (stored path, contents) pairs, in any order.
Bytes build_pack(std::vector<std::pair<std::string, Bytes>> files);

}  // namespace vh2
