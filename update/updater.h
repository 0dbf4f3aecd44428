#pragma once
// The updater's network half: ask the release service for its newest release,
// compare the release zip's index with the installed files, and download only
// the members that differ into a staging folder. Runs on the update worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/release.h"
#include "update/remote_zip.h"
#include "update/update_error.h"
#include "update/update_setup.h"

namespace vh2::update {

struct FetchItem {
  std::string path;  // relative to the install folder, "/" separators
  Entry entry;
};

struct Plan {
  Release release;
  // Members to download; absent means the whole archive is to be downloaded.
  std::optional<std::vector<FetchItem>> fetch;
  std::vector<std::string> remove;  // installed files under _internal/ the release no longer has
  int unchanged = 0;
  fs::path staging;
  std::shared_ptr<RemoteZip> archive;
  std::uint64_t downloaded = 0;

  std::uint64_t download_size() const;
  bool nothing_to_do() const { return fetch && fetch->empty() && remove.empty(); }
};

using Cancelled = std::function<bool()>;
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class Updater {
 public:
  explicit Updater(UpdateSetup setup) : setup_(std::move(setup)) {}
  const UpdateSetup& setup() const { return setup_; }

  // The newest release when it is newer than this build; nothing otherwise.
  // The address defaults to the setup's service address. Every check ends in
  // the log, a failed one with its reason, whoever asked for it.
  std::optional<Release> check(const std::string& url = {}) const;
  Plan build_plan(const Release& release, const Cancelled& cancelled = nullptr) const;
  // Fetches, stages and marks the update; answers the staging folder.
  fs::path download(Plan& plan, const Progress& progress = nullptr, const Cancelled& cancelled = nullptr) const;

  void log(const std::string& message) const;

 private:
  std::optional<Release> check_release(const std::string& address) const;
  void download_members(Plan& plan, const Progress& progress, const Cancelled& cancelled) const;
  void download_whole(Plan& plan, const Progress& progress, const Cancelled& cancelled) const;

  UpdateSetup setup_;
};

// The sentence for a release archive that is refused as ambiguous (two end
// records): said at once, and asking for no retry, which would not help.
std::string untrusted_archive(const std::string& tag);

// The single top folder every member shares ("Game/"), or empty.
std::string folder_prefix(const std::vector<std::string>& names);
// CRC-32 of an installed file, read in blocks; none when missing or unreadable.
std::optional<std::uint32_t> installed_crc(const fs::path& file);
// Files under the install folder's owned folder that are not wanted, sorted.
std::vector<std::string> stale_files(const fs::path& install_dir, const std::vector<std::string>& wanted);

}  // namespace vh2::update
