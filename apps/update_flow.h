#pragma once
// The shell's side of updating. This build has no updater: it never looks for
// a release, never offers one, and says so plainly when asked to check.
#include <optional>
#include <string>

#include "apps/app.h"
#include "shell/menu.h"

namespace vh2 {

// The version this build carries.
std::string build_version();

// Each answers true when the program must end so that an update can be
// installed; none of them ever does in this build.
bool start_update_check(App& app);
std::optional<MenuResult> poll_quiet_check(App& app);
bool offer_update(App& app, const std::string& release);
bool check_now(App& app);
void announce_update_done(App& app);

}  // namespace vh2
