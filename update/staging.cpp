/*
 * Keeps track of updates that are unpacked and waiting to be installed. Each lies in its own
 * folder under the updates directory and counts only once a JSON marker names its tag, its files
 * and the paths to remove. The marker must therefore be written last, after the payload is
 * complete. Looking for a pending update re-checks every marker against the disk and the path
 * rules, and cleaning up keeps just the folder that this search picks.
 */
#include "update/utf8_path.h"
#include "update/staging.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "update/safe_path.h"
#include "update/version.h"

namespace vh2::update {

std::vector<std::string> payload_files(const fs::path& payload) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(payload, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(payload, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
      out.push_back(utf8_generic(it->path().lexically_relative(payload)));
    }
  }
  // Sorted because pending_update compares this list with the marker's as a whole.
  std::sort(out.begin(), out.end());
  return out;
}

void write_ready_marker(const fs::path& staging, const std::string& release_tag,
                        const std::vector<std::string>& remove, const std::vector<std::string>& files) {
  nlohmann::ordered_json marker;
  marker["tag"] = release_tag;
  marker["remove"] = remove;
  marker["files"] = files;
  auto path = staging / READY_MARKER;
  // Written under another name and then renamed, so an interrupted write leaves no half marker
  // under the real name.
  auto part = path;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << marker.dump(2) << '\n';
    // Flushed before the test, because a full disk may show only when the buffer is written out.
    out.flush();
    if (!out) throw fs::filesystem_error("could not write the ready marker", part, std::make_error_code(std::errc::io_error));
  }
  // The stream was closed by the end of its block; Windows would refuse to rename a file still
  // open for writing.
  fs::rename(part, path);
}

namespace {

// The marker's list of texts, or nothing when it is not a list of texts.
std::optional<std::vector<std::string>> text_list(const nlohmann::json& marker, const char* key) {
  std::vector<std::string> out;
  auto it = marker.find(key);
  // A missing or null list counts as empty, while a wrong type makes the caller skip the folder.
  if (it == marker.end() || it->is_null()) return out;
  if (!it->is_array()) return std::nullopt;
  for (const auto& v : *it) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

PendingUpdate pending_update(const UpdateSetup& setup) {
  PendingUpdate best;
  std::error_code ec;
  auto updates = setup.updates_dir();
  if (!fs::is_directory(updates, ec)) return best;
  std::vector<fs::path> folders;
  for (auto it = fs::directory_iterator(updates, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the choice repeatable when two folders carry the
  // same tag.
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) {
    if (!fs::is_regular_file(folder / READY_MARKER, ec) || !fs::is_directory(payload_dir(folder), ec)) continue;
    std::ifstream in(folder / READY_MARKER, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The last argument turns exceptions off, so broken JSON gives a discarded value and costs
    // only this folder.
    auto marker = nlohmann::json::parse(ss.str(), nullptr, false);
    if (marker.is_discarded() || !marker.is_object()) continue;
    auto tag_it = marker.find("tag");
    std::string marker_tag = tag_it != marker.end() && tag_it->is_string() ? tag_it->get<std::string>() : "";
    auto files = text_list(marker, "files");
    auto remove = text_list(marker, "remove");
    if (!files || !remove) continue;
    if (!files->empty()) {
      auto sorted = *files;
      std::sort(sorted.begin(), sorted.end());
      if (sorted != payload_files(payload_dir(folder))) continue;  // incomplete or altered
    }
    // A marker is data on disk: its removals are checked again before they are
    // trusted, so an altered marker cannot delete anything outside _internal/.
    if (!std::all_of(remove->begin(), remove->end(), is_removable_path)) continue;
    if (!std::all_of(files->begin(), files->end(), is_safe_path)) continue;
    if (!is_newer(marker_tag, setup.version)) continue;
    // A later folder must be strictly newer to replace the best so far, so of two equal tags the
    // first by path stays.
    if (best.folder && !is_newer(marker_tag, best.tag)) continue;
    best.folder = folder;
    best.tag = marker_tag;
    best.remove = *remove;
  }
  return best;
}

void clean_up_staging(const UpdateSetup& setup) {
  std::error_code ec;
  auto updates = setup.updates_dir();
  if (!fs::is_directory(updates, ec)) return;
  // A folder without a valid marker is not kept, so this must not run while an update is still
  // being unpacked. With nothing pending, every real folder here goes.
  auto keep = pending_update(setup).folder;
  // Paths are collected first because deleting entries during the iteration could upset the
  // iterator.
  std::vector<fs::path> doomed;
  for (auto it = fs::directory_iterator(updates, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (keep && it->path() == *keep) continue;
    doomed.push_back(it->path());
  }
  // An error is left in ec, so one folder that cannot be removed does not stop the others.
  for (const auto& d : doomed) fs::remove_all(d, ec);
}

}  // namespace vh2::update
