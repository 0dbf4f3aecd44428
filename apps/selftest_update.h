#pragma once
// `play --selftest-update`: the updater's whole path (check, download, hand-over)
// run as if the player had said yes and asked to restart at once, with a report
// written to selftest-update.txt in the writable root.
#include <filesystem>
#include <string>

#include "apps/app.h"

namespace vh2 {

inline constexpr const char* SELFTEST_UPDATE_REPORT = "selftest-update.txt";
// Written after "offered: " when the service has nothing newer than this build.
inline constexpr const char* NOTHING_OFFERED = "none";

struct SelftestUpdateOptions {
  // Where the report goes; empty: the writable root.
  std::filesystem::path report_dir;
};

// The copy and the address are the App's update service's (VH2_UPDATE_API when
// set); the updater's steps run here, on the main thread, one after the other.
// 0, or 1 when the updater failed; a copy that cannot update itself gives 0.
// Failures other than the updater's escape.
int selftest_update(App& app, const SelftestUpdateOptions& options = {});

}  // namespace vh2
