#pragma once
// Everything the updater needs to know about this copy: where it is installed,
// where its per-user folder is, which release asset and executable are its own,
// the release service's address and this build's version. The tests build one
// around temporary folders; the game uses for_this_copy().
#include <cstdint>
#include <filesystem>
#include <string>

#include "update/http.h"

namespace vh2::update {

namespace fs = std::filesystem;

enum class HandoffKind { PowerShell, PosixShell };

inline constexpr const char* READY_MARKER = "ready.json";
// Block size for reading files, CRC-32 and the whole-archive download.
inline constexpr std::size_t CHUNK = 1048576;
// update.log is moved to update.log.old when it grows past this.
inline constexpr std::uintmax_t LOG_LIMIT = 262144;

struct UpdateSetup {
  fs::path install_dir;  // the folder of the running executable
  fs::path user_dir;     // the per-user folder; updates/ lies inside
  fs::path running_exe;  // the running executable's own path
  std::string game_exe;  // the executable a release must hold
  std::string asset_name;
  std::string asset_prefix;
  std::string service_url;  // the latest-release request's full address
  std::string version;      // this build's
  std::int64_t pid = 0;     // the game's process id, which the hand-off waits for
  HandoffKind handoff = HandoffKind::PosixShell;
  int handoff_attempts = 20;          // copy attempts of the hand-off, 1 s apart
  bool development_run = false;       // running from the build tree: git updates it
  bool platform_unsupported = false;  // neither Windows nor Linux
  // A stall is fewer than 1 KiB a second for the whole time-out.
  NetLimits range_limits{30, 30, 1024};    // range requests
  NetLimits service_limits{20, 20, 1024};  // the service request and the whole-archive download

  fs::path updates_dir() const { return user_dir / "updates"; }
  // updates/{tag} ("update" when the tag is empty).
  fs::path staging_dir(const std::string& release_tag) const;
  fs::path log_path() const { return updates_dir() / "update.log"; }

  // This copy: the running executable, the platform's asset and executable names,
  // the built-in service address and this build's version.
  static UpdateSetup for_this_copy();
};

inline fs::path payload_dir(const fs::path& staging) { return staging / "payload"; }
inline fs::path backup_dir(const fs::path& staging) { return staging / "backup"; }

// The process id of this program.
std::int64_t current_process_id();

}  // namespace vh2::update
