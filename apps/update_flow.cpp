#include "apps/update_flow.h"

namespace vh2 {

std::string build_version() { return VH2_VERSION; }

bool start_update_check(App& app) {
  app.update_started = true;
  return false;
}

std::optional<MenuResult> poll_quiet_check(App&) { return std::nullopt; }

bool offer_update(App& app, const std::string&) {
  app.update_offered = true;
  return false;
}

bool check_now(App& app) {
  app.say("This copy cannot update itself: this build has no updater. It is version " + build_version() + ".");
  return false;
}

void announce_update_done(App&) {}

}  // namespace vh2
