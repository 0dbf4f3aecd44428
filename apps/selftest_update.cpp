/*
 * Runs one update from the check to the hand-over in a straight line, gathering a line of text for
 * each step reached. An UpdateError ends the steps but not the report: the lines gathered so far
 * stay, a problem line follows them, and the report is still written and shown.
 */
#include "apps/selftest_update.h"

#include <system_error>

#include "apps/selftest.h"
#include "update/handoff.h"
#include "update/update_error.h"
#include "update/updater.h"
#include "update/version.h"
#include "util/paths.h"

namespace vh2 {

int selftest_update(App& app, const SelftestUpdateOptions& options) {
  const update::UpdateSetup& setup = app.updates->setup();
  std::vector<std::string> lines{"version: " + setup.version};
  int code = 0;

  const auto [allowed, why] = update::can_update(setup);
  lines.push_back(std::string("can update: ") + (allowed ? "True" : "False") + " " + why);
  if (allowed) {
    try {
      update::Updater updater(setup);
      const auto release = updater.check(app.updates->check_url());
      lines.push_back("offered: " + (release ? release->tag : std::string(NOTHING_OFFERED)));
      if (release) {
        auto plan = updater.build_plan(*release);
        const auto staging = updater.download(plan);
        // plan.fetch can be unset, so it is tested before its size is read and then counts as 0
        // files.
        lines.push_back("fetched: " + std::to_string(plan.fetch ? plan.fetch->size() : 0) + " files, " +
                        std::to_string(plan.downloaded) + " bytes, " + std::to_string(plan.unchanged) +
                        " unchanged, " + std::to_string(plan.remove.size()) + " to remove");
        if (plan.nothing_to_do()) {
          // Handing over an empty update would only fail with a misleading
          // sentence: say what happened, as the game's own download does.
          std::error_code ec;
          // With the error code overload a folder that cannot be removed raises no filesystem
          // error, which would escape the catch below and replace the message.
          std::filesystem::remove_all(staging, ec);
          throw update::UpdateError("this copy already has every file of that version");
        }
        update::apply(setup, staging, plan.remove);
        lines.push_back("handed over");
      }
    } catch (const update::UpdateError& e) {
      lines.push_back(std::string("problem: ") + e.what());
      code = 1;
    }
  }

  const auto report =
      (options.report_dir.empty() ? paths::writable_root() : options.report_dir) / SELFTEST_UPDATE_REPORT;
  // The file comes first: if writing it throws, no line is shown and no exit code is returned.
  write_report(report, lines);
  for (const auto& line : lines) app.show(line);
  app.show("The report is in " + report.string());
  return code;
}

}  // namespace vh2
