/*
 * Builds the setup for the running copy and names the folder an update is staged in.
 */
#include "update/update_setup.h"

#include "update/version.h"
#include "util/host.h"
#include "util/paths.h"

#ifndef VH2_UPDATE_SERVICE
#define VH2_UPDATE_SERVICE "https://api.github.com/repos/vesper-hollow/vesper-hollow-ii/releases/latest"
#endif

namespace vh2::update {

fs::path UpdateSetup::staging_dir(const std::string& release_tag) const {
  // tag() rebuilds the name from the numbers alone, so no slash or other text of the release tag
  // reaches the path: "v2024.5.3" gives "2024-05-03", and fewer than three numbers give "update".
  auto t = tag(release_tag);
  return updates_dir() / (t.empty() ? std::string("update") : t);
}

UpdateSetup UpdateSetup::for_this_copy() {
  UpdateSetup s;
  s.running_exe = host::executable_path();
  s.install_dir = s.running_exe.empty() ? fs::current_path() : s.running_exe.parent_path();
  s.user_dir = paths::user_data_root();
  if (host::platform() == host::Platform::Windows) {
    s.game_exe = "Play Vesper Hollow II.exe";
    s.asset_name = "VesperHollowII-Windows.zip";
    s.asset_prefix = "VesperHollowII-Windows-";
    s.handoff = HandoffKind::PowerShell;
  } else {
    s.game_exe = "play";
    s.asset_name = "VesperHollowII-Linux.zip";
    s.asset_prefix = "VesperHollowII-Linux-";
    s.handoff = HandoffKind::PosixShell;
  }
  s.development_run = paths::is_development_run();
  // Every platform but Windows got the Linux names above, so this flag is what tells the others
  // apart.
  s.platform_unsupported = host::platform() != host::Platform::Windows && host::platform() != host::Platform::Linux;
  s.service_url = VH2_UPDATE_SERVICE;
  s.version = current();
  s.pid = current_process_id();
  return s;
}

}  // namespace vh2::update
