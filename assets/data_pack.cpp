/*
 * Serves game files by path, either from one mounted pack or from the disk. The pack stands in for
 * a folder, the mount root: pack_relative decides whether a path lies under it, and reading,
 * existence checks and globbing branch on that answer. The mount is state shared by the whole
 * process, so it has to be in place before the first lookup that should see the pack. game_bundle
 * does this through auto_mount and returns the folder that callers build their paths on.
 */
#include "assets/data_pack.h"

#include <algorithm>
#include <fstream>

#include "assets/ascii.h"
#include "assets/embedded_pack.h"
#include "assets/utf8.h"
#include "assets/wildcard.h"
#include "util/host.h"
#include "util/paths.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

// A null pack means nothing is mounted. The root is kept twice: as written, and as the key that
// paths are compared with.
struct MountState {
  std::shared_ptr<const Pack> pack;
  fs::path root;
  std::string root_key;
};

MountState& state() {
  static MountState s;
  return s;
}

// A path made absolute and normal, "/" between parts, no trailing separator; and
// the same text case-normalised by the platform's rules (Windows ignores case).
struct Normal {
  std::string written;
  std::string key;
};

// Purely textual, so the path need not exist: with /g as the current folder, "x/../gamedata/"
// becomes "/g/gamedata". Links are not resolved.
Normal normalise(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p.empty() ? fs::path(".") : p, ec);
  if (ec) a = p;
  a = a.lexically_normal();
  std::string s = a.generic_string();
  // The root's own length is the floor for stripping separators, so "/" or "C:/" keeps its slash.
  const std::size_t keep = a.root_path().generic_string().size();
  while (s.size() > std::max<std::size_t>(keep, 1) && s.back() == '/') s.pop_back();
  std::string key = host::platform() == host::Platform::Windows ? ascii_lower(s) : s;
  return {std::move(s), std::move(key)};
}

Bytes read_disk_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) throw FileNotFoundError(path);
  if (fs::is_directory(path, ec)) throw std::runtime_error("Is a directory: '" + path.string() + "'");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read '" + path.string() + "'");
  Bytes out;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    // Keeps only the bytes that arrived, in case the file became shorter after it was measured.
    out.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw std::runtime_error("cannot read '" + path.string() + "'");
  return out;
}

// As in a shell, "*" passes over ".hidden" while ".*" may match it. Both texts must be non-empty.
bool hidden_rule_allows(std::string_view part, std::string_view name) { return name[0] != '.' || part[0] == '.'; }

// Expands the pattern one part at a time: `current` holds the paths matched so far, and each part
// replaces it with their matching children. A relative pattern starts from an empty path.
std::vector<fs::path> disk_glob(const fs::path& pattern) {
  std::vector<fs::path> current{pattern.root_path()};
  std::vector<std::string> parts;
  for (const auto& part : pattern.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  if (parts.empty()) return {};
  // The leading folders without wildcards are one path: a single check that it
  // is a folder, instead of one per folder on the way (every sound bank globs
  // each playlist it reads). A ".." stays on the slow road, where each folder
  // before it must be there.
  std::size_t first = 0;
  while (first + 1 < parts.size() && !has_wildcards(parts[first]) && parts[first] != "..") ++first;
  if (first > 0) {
    fs::path base = current.front();
    for (std::size_t i = 0; i < first; ++i) base /= parts[i];
    std::error_code ec;
    if (!fs::is_directory(base, ec)) return {};
    current = {base};
  }
  for (std::size_t i = first; i < parts.size(); ++i) {
    const auto& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::vector<fs::path> next;
    for (const auto& base : current) {
      std::error_code ec;
      if (!has_wildcards(part)) {
        auto candidate = base / part;
        // Only the last part may be a file; an earlier one has to be a folder to be searched
        // further.
        if (last ? fs::exists(candidate, ec) : fs::is_directory(candidate, ec)) next.push_back(candidate);
        continue;
      }
      // An empty base is listed as ".", but results are built from the base itself, so they stay
      // relative without a leading "./".
      fs::directory_iterator it(base.empty() ? fs::path(".") : base, ec);
      if (ec) continue;
      for (const auto& entry : it) {
        auto name = entry.path().filename().string();
        if (!hidden_rule_allows(part, name) || !wildcard_match(part, name)) continue;
        if (!last && !entry.is_directory(ec)) continue;
        next.push_back(base / name);
      }
    }
    current = std::move(next);
  }
  // Directory listings come in no fixed order; sorting makes the result repeatable.
  std::sort(current.begin(), current.end());
  return current;
}

}  // namespace

namespace datapack {

// Replaces an earlier mount; a null pack clears the root along with it.
void mount(std::shared_ptr<const Pack> pack, const fs::path& root) {
  auto& s = state();
  if (!pack) {
    s = {};
    return;
  }
  auto n = normalise(root);
  s.pack = std::move(pack);
  s.root = n.written;
  s.root_key = std::move(n.key);
}

void unmount() { mount(nullptr, {}); }
bool mounted() { return state().pack != nullptr; }
std::shared_ptr<const Pack> mounted_pack() { return state().pack; }
fs::path mount_root() { return state().root; }

// Tries the embedded pack, then a pack file beside the root folder, then one beside the
// executable. An existing mount is kept whatever its root, and false means no pack was found.
bool auto_mount(const fs::path& root) {
  if (mounted()) return true;
  auto embedded = embedded_pack();
  if (!embedded.empty()) {
    mount(std::make_shared<const Pack>(Pack::over(embedded)), root);
    return true;
  }
  // Normalising comes first because the parent of "gamedata/" would otherwise be "gamedata"
  // itself, not the folder around it.
  std::vector<fs::path> places{fs::path(normalise(root).written).parent_path()};
  auto exe = host::executable_path();
  if (!exe.empty()) places.push_back(exe.parent_path());
  for (const auto& dir : places) {
    auto file = dir / PACK_FILE_NAME;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    mount(std::make_shared<const Pack>(read_disk_file(file)), root);
    return true;
  }
  return false;
}

// No value means the path is outside the pack or nothing is mounted; an empty string means the
// mount root itself. Matching uses the keys, but the result is cut from the written form, which
// works because folding ASCII case keeps the length.
std::optional<std::string> pack_relative(const fs::path& path) {
  const auto& s = state();
  if (!s.pack) return std::nullopt;
  auto n = normalise(path);
  if (n.key == s.root_key) return std::string();
  // The closing slash keeps a sibling out: with root "/g/gamedata", "/g/gamedata2/a" does not
  // match, while "/g/gamedata/levels/a" gives "levels/a".
  std::string prefix = s.root_key.back() == '/' ? s.root_key : s.root_key + "/";
  if (n.key.size() <= prefix.size() || n.key.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return n.written.substr(prefix.size());
}

// A path under the mount root is looked up in the pack alone: a name it lacks throws, even if a
// loose file lies there on disk.
Bytes read_bytes(const fs::path& path) {
  auto rel = pack_relative(path);
  if (!rel) return read_disk_file(path);
  // Holding the shared pointer keeps the pack alive while the entry pointer is in use.
  auto pack = mounted_pack();
  const Pack::Entry* e = pack->find(*rel);
  if (!e) throw FileNotFoundError(path);
  return pack->read(*e);
}

std::string read_text(const fs::path& path, TextErrors errors) {
  auto bytes = read_bytes(path);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (errors == TextErrors::Replace) return utf8_replace_invalid(text);
  if (!is_valid_utf8(text)) throw std::runtime_error("not valid UTF-8 text: '" + path.string() + "'");
  return std::string(text);
}

bool exists(const fs::path& path) {
  if (auto rel = pack_relative(path)) {
    auto pack = mounted_pack();
    return pack->has(*rel) || pack->is_dir(*rel);
  }
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isfile(const fs::path& path) {
  // The empty name is the mount root, a folder.
  if (auto rel = pack_relative(path)) return !rel->empty() && mounted_pack()->has(*rel);
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// In the pack, wildcards work only in the last part, since the folder is compared as plain text;
// on disk they work in each part.
std::vector<fs::path> glob(const fs::path& pattern) {
  const fs::path folder = pattern.parent_path();
  const std::string last = pattern.filename().string();
  auto rel = pack_relative(folder);
  if (!rel) return disk_glob(pattern);
  if (last.empty()) return {};
  auto pack = mounted_pack();
  const std::string prefix = ascii_lower(rel->empty() ? std::string() : *rel + "/");
  const std::string want = ascii_lower(last);
  std::vector<fs::path> out;
  for (const auto& e : pack->entries()) {
    if (e.name.size() <= prefix.size() || ascii_lower(std::string_view(e.name).substr(0, prefix.size())) != prefix)
      continue;
    std::string_view rest = std::string_view(e.name).substr(prefix.size());
    if (rest.find('/') != std::string_view::npos) continue;
    if (wildcard_match(want, ascii_lower(rest))) out.push_back(folder / std::string(rest));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A disk file is handed on as its path, while a packed one is read whole into memory first.
BinaryInput open_binary(const fs::path& path) {
  if (!pack_relative(path)) return path;
  return MemoryStream(read_bytes(path));
}

}  // namespace datapack

fs::path game_bundle() {
  const auto resources = paths::resource_root();
  const auto gamedata = resources / "gamedata";
  std::error_code ec;
  if (!paths::is_development_run()) {
    // After a mount the folder need not exist on disk, because lookups under it are answered by
    // the pack.
    if (datapack::auto_mount(gamedata)) return gamedata;
  } else if (!fs::is_directory(gamedata, ec) && !embedded_pack().empty()) {
    // A development run plays the episode its build embedded, unless the project
    // folder holds a loose bundle (an author's working copy), which wins.
    if (datapack::auto_mount(gamedata)) return gamedata;
  }
  if (fs::is_directory(gamedata, ec)) return gamedata;
  return resources / "reference" / "Payload" / "Vesper Hollow II.app";
}

fs::path game_audio(std::initializer_list<std::string> parts) {
  fs::path p = game_bundle();
  for (const auto& part : parts) p /= part;
  return p;
}

}  // namespace vh2
