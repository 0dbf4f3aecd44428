/*
 * Decides whether a newer release exists and works out which files must be fetched or removed to
 * reach it. check() wraps check_release(), which turns failed requests and unreadable answers into
 * sentences for the player. build_plan() reads the zip's index, strips a shared top folder,
 * compares each member's CRC-32 with the installed file and lists the differences. If the index
 * cannot be read in pieces, the plan leaves fetch absent, which stands for the whole zip.
 */
#include "update/utf8_path.h"
#include "update/updater.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include <zlib.h>

#include "update/safe_path.h"
#include "update/update_log.h"
#include "update/version.h"

namespace vh2::update {

std::uint64_t Plan::download_size() const {
  // An absent list means the whole zip, an empty one means nothing to fetch. The sum counts
  // compressed bytes only, so members of 1000 and 500 give 1500.
  if (!fetch) return release.asset_size;
  std::uint64_t total = 0;
  for (const auto& f : *fetch) total += f.entry.compressed_size;
  return total;
}

void Updater::log(const std::string& message) const { append_log(setup_.log_path(), message); }

std::string untrusted_archive(const std::string& tag) {
  return "the zip of version " + text(tag) + " can be read in two different ways, so it cannot be installed safely";
}

// "Game/play" and "Game/_internal/a" give "Game/"; one member at the root, or a second top folder,
// gives an empty prefix, and the names stay as they are.
std::string folder_prefix(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string first;
  for (const auto& n : names) {
    auto slash = n.find('/');
    if (slash == std::string::npos) return {};
    auto top = n.substr(0, slash);
    if (&n == &names.front()) {
      first = top;
    } else if (top != first) {
      return {};
    }
  }
  return first.empty() ? std::string() : first + "/";
}

std::optional<std::uint32_t> installed_crc(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> block(CHUNK);
  uLong crc = crc32(0L, Z_NULL, 0);
  while (in) {
    // The last read usually comes up short and sets the stream's fail state, yet gcount() still
    // tells how many bytes arrived, so they are added before the loop ends.
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    auto n = in.gcount();
    if (n > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(n));
  }
  if (in.bad()) return std::nullopt;
  return static_cast<std::uint32_t>(crc);
}

std::vector<std::string> stale_files(const fs::path& install_dir, const std::vector<std::string>& wanted) {
  std::set<std::string> want(wanted.begin(), wanted.end());
  std::vector<std::string> out;
  std::error_code ec;
  auto owned = install_dir / std::string(OWNED_DIRS).substr(0, std::string(OWNED_DIRS).size() - 1);
  // symlink_status does not follow links: if the owned folder is itself a link, nothing in it is
  // listed for removal.
  if (!fs::is_directory(fs::symlink_status(owned, ec)) ) return out;
  for (auto it = fs::recursive_directory_iterator(owned, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (fs::is_directory(it->symlink_status(ec))) continue;
    auto rel = utf8_generic(it->path().lexically_relative(install_dir));
    if (!want.count(rel) && is_removable_path(rel)) out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<Release> Updater::check(const std::string& url) const {
  try {
    return check_release(url.empty() ? setup_.service_url : url);
  } catch (const UpdateError& e) {
    log(std::string("check failed: ") + e.what());
    // Rethrown as it was, so the worker can still tell an UpdateError, whose text goes to the
    // player unchanged, from other failures.
    throw;
  } catch (const std::exception& e) {
    log(std::string("check failed: ") + e.what());
    throw;
  }
}

std::optional<Release> Updater::check_release(const std::string& address) const {
  std::string body;
  try {
    body = http_get_text(address, {"Accept: application/vnd.github+json"}, setup_.service_limits);
  } catch (const HttpStatusError& e) {
    if (e.status() == 404) throw UpdateError("there are no releases to update to yet");
    if (e.status() == 403 || e.status() == 429) {
      throw UpdateError("GitHub is asking us to wait before checking again. Try later");
    }
    throw UpdateError("GitHub answered with error " + std::to_string(e.status()));
  } catch (const AnswerTooLong&) {
    // Valid JSON perhaps, but more than any release description: not read at all.
    throw UpdateError("the release description is larger than 4 MiB");
  } catch (const TransferRefused&) {
    throw UpdateError("GitHub sent something we could not read");
  } catch (const std::exception&) {
    throw UpdateError("could not reach GitHub. Check your internet connection");
  }
  auto json = nlohmann::json::parse(body, nullptr, false);
  // A body that is JSON but not an object is as unreadable as one that is not JSON.
  if (json.is_discarded() || !json.is_object()) throw UpdateError("GitHub sent something we could not read");
  auto release = release_from_json(json, setup_.asset_name, setup_.asset_prefix);
  if (release.tag.empty()) throw UpdateError("the newest release has no version");
  // A version with fewer than three numbers on either side is never newer, so a build stamped
  // "unknown" is offered nothing. Missing later numbers count as 0: "2024-05-03-1" is newer than
  // "2024-05-03".
  if (!is_newer(release.tag, setup_.version)) {
    log("checked: " + release.tag + " is the newest, this is " + setup_.version);
    return std::nullopt;
  }
  if (release.asset_name.empty() || release.asset_url.empty()) {
    throw UpdateError("version " + text(release.tag) + " has no zip to download");
  }
  log("checked: " + release.tag + " is available, this is " + setup_.version);
  return release;
}

Plan Updater::build_plan(const Release& release, const Cancelled& cancelled) const {
  Plan plan;
  plan.release = release;
  try {
    plan.archive = std::make_shared<RemoteZip>(
        release.asset_url, release.asset_size ? std::optional<std::uint64_t>(release.asset_size) : std::nullopt,
        setup_.range_limits);
  } catch (const AmbiguousArchive& e) {
    // Two ways to read one archive: the whole of it would say the same, so it
    // is refused now, and no retry can mend it.
    log(std::string("refused ") + release.tag + ": " + e.what());
    throw UpdateError(untrusted_archive(release.tag));
  } catch (const std::exception& e) {
    log(std::string("reading the index in pieces did not work (") + e.what() + "): the whole zip will come down");
    // With fetch left absent, nothing_to_do() is false and download_size() falls back to the
    // release's asset size.
    plan.archive.reset();
    return plan;
  }
  const auto& archive = *plan.archive;
  auto prefix = folder_prefix(archive.order());
  std::vector<std::string> wanted;
  std::vector<FetchItem> fetch;
  for (const auto& entry : archive.files()) {
    if (cancelled && cancelled()) throw UpdateError("cancelled");
    auto name = entry.name.substr(prefix.size());
    // The top folder's own entry is empty once the prefix is gone, and other folder entries end in
    // a slash; neither is a file to compare.
    if (name.empty() || name.back() == '/') continue;
    auto path = safe_member_path(name);
    if (!path) {
      log("skipping " + name + ": not a file an update may write");
      continue;
    }
    // Recorded before the comparison: an unchanged file left out of wanted could be listed as
    // stale and removed.
    wanted.push_back(*path);
    // A missing or unreadable file has no CRC, which equals no entry's, so it is fetched.
    if (installed_crc(setup_.install_dir / path_from_utf8(*path)) == entry.crc) {
      ++plan.unchanged;
    } else {
      fetch.push_back({*path, entry});
    }
  }
  // Must come before stale_files(): an archive of something else would make the installed files
  // look stale.
  if (std::find(wanted.begin(), wanted.end(), setup_.game_exe) == wanted.end()) {
    throw UpdateError("the download for version " + text(release.tag) + " does not hold the game");
  }
  plan.fetch = std::move(fetch);
  plan.remove = stale_files(setup_.install_dir, wanted);
  log("plan for " + release.tag + ": " + std::to_string(plan.fetch->size()) + " to fetch (" +
      std::to_string(plan.download_size()) + " bytes), " + std::to_string(plan.unchanged) + " unchanged, " +
      std::to_string(plan.remove.size()) + " to remove");
  return plan;
}

}  // namespace vh2::update
