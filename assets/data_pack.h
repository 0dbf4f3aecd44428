#pragma once
// The data root and the readers of game data. At start the data pack is mounted
// at the path where the bundle folder would be; from then on a path under that
// folder is served from the pack (and never falls back to the disk), and every
// other path, and every path when no pack is mounted, is the disk's.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "assets/bytes.h"
#include "assets/memory_stream.h"
#include "assets/pack.h"

namespace vh2 {

// A game data file that does not exist (on disk, or in the pack under its root).
class FileNotFoundError : public std::runtime_error {
 public:
  explicit FileNotFoundError(const std::filesystem::path& path)
      : std::runtime_error("No such file: '" + path.string() + "'") {}
};

inline constexpr const char* PACK_FILE_NAME = "gamedata.pak";

// What read_text does with bytes that are not UTF-8.
enum class TextErrors { Strict, Replace };

// A file to decode: a disk path, or the decrypted bytes of a file of the pack.
using BinaryInput = std::variant<std::filesystem::path, MemoryStream>;

namespace datapack {

// Serves paths under `root` from `pack`; a null pack unmounts.
void mount(std::shared_ptr<const Pack> pack, const std::filesystem::path& root);
void unmount();
bool mounted();
std::shared_ptr<const Pack> mounted_pack();
// The mount root, absolute and normalised; empty when nothing is mounted.
std::filesystem::path mount_root();

// Mounts the pack of the installed layout at `root`: the pack embedded in the
// executable, else gamedata.pak in the folder that holds `root`, else in the
// executable's folder. True when a pack is mounted afterwards. A pack that does
// not open (wrong magic, another key) fails with PackError.
bool auto_mount(const std::filesystem::path& root);

// The pack's relative path ("/" between parts, in the caller's letter case) of a
// path under the mount root; nothing for a path that is the disk's.
std::optional<std::string> pack_relative(const std::filesystem::path& path);

Bytes read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path, TextErrors errors = TextErrors::Strict);
bool exists(const std::filesystem::path& path);
bool isfile(const std::filesystem::path& path);
// The paths matching `pattern`, sorted. Wildcards (*, ?, [...]) in the last part;
// on the disk also in folder parts.
std::vector<std::filesystem::path> glob(const std::filesystem::path& pattern);
BinaryInput open_binary(const std::filesystem::path& path);

}  // namespace datapack

// The data root: `gamedata` under the resource root, served from the pack when the
// installed layout has one; else the first existing folder of `gamedata` and
// `reference/Payload/Vesper Hollow II.app` under the resource root (the latter
// when neither exists).
std::filesystem::path game_bundle();
// A path under the data root.
std::filesystem::path game_audio(std::initializer_list<std::string> parts);

}  // namespace vh2
