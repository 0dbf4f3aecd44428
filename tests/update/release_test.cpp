// scripts/make-release end to end: an installed copy made from an older release,
// a newer release served by nginx, the update fetched in pieces and put in by
// the hand-off script. The installed game ends up byte for byte the new build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/update/test_servers.h"
#include "update/handoff.h"
#include "update/staging.h"
#include "update/updater.h"

namespace vh2::update {
namespace {

using test::TempDir;

const fs::path SOURCE = VH2_SOURCE_DIR;
const fs::path BUILD = VH2_BINARY_DIR;


bool is_executable(const fs::path& p) {
  return (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

TEST(Release, AnOlderInstalledCopyIsBroughtUpToTheNewerRelease) {
  test::TestServers servers;
  ASSERT_TRUE(servers.ok()) << servers.problem();
  setenv(TEST_CA_VARIABLE, servers.ca_file().c_str(), 1);
  TempDir t("vh2release");
  auto make = SOURCE / "scripts" / "make-release";

  // The installed copy: the older release, extracted; the older build's executable
  // differs from the new one, and the owned folder holds a file since dropped.
  auto old_out = t / "old";
  auto r = test::run_process({make.string(), "--build", BUILD.string(), "--tag", "2026-09-29", "--out", old_out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  UpdateSetup setup;
  setup.install_dir = t / "install";
  setup.user_dir = t / "user";
  setup.running_exe = setup.install_dir / "play";
  setup.game_exe = "play";
  setup.asset_name = "VesperHollowII-Linux.zip";
  setup.asset_prefix = "VesperHollowII-Linux-";
  setup.version = "2026-09-29";
  setup.range_limits = setup.service_limits = {5, 5, 1024};
  ASSERT_EQ(test::extract_release(old_out / "VesperHollowII-Linux.zip", setup.install_dir), "");
  ASSERT_TRUE(is_executable(setup.install_dir / "play"));
  std::ofstream(setup.install_dir / "play", std::ios::app | std::ios::binary) << "an older build";
  std::ofstream(setup.install_dir / "_internal" / "dropped.txt") << "gone in the new release";
  fs::create_directories(setup.install_dir / "config");
  std::ofstream(setup.install_dir / "config" / "settings.json") << "{\"mine\": true}";

  // The newer release, served by nginx.
  auto new_out = servers.www() / "new";
  r = test::run_process({make.string(), "--build", BUILD.string(), "--tag", "2026-10-01", "--out", new_out.string(),
                         "--url", servers.base() + "files/new/VesperHollowII-Linux.zip", "--notes",
                         "Faster doors.\n\nThanks."});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto zip_size = fs::file_size(new_out / "VesperHollowII-Linux.zip");

  Updater u(setup);
  auto release = u.check(servers.base() + "files/new/latest.json");
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->tag, "2026-10-01");
  EXPECT_EQ(release->changes(), "Faster doors.");
  (void)servers.take_requests();
  auto plan = u.build_plan(*release);
  ASSERT_TRUE(plan.fetch.has_value());
  std::vector<std::string> fetched;
  for (const auto& f : *plan.fetch) fetched.push_back(f.path);
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"_internal/release.txt", "play"}));
  EXPECT_EQ(plan.unchanged, 1);  // the HRTF data set
  EXPECT_EQ(plan.remove, std::vector<std::string>{"_internal/dropped.txt"});
  auto staging = u.download(plan);
  long long bytes = 0;
  for (const auto& req : servers.take_requests()) bytes += req.bytes;
  EXPECT_LT(static_cast<std::uint64_t>(bytes), zip_size);  // the HRTF set never came down

  // Put it in with the hand-off script; the game it would start is replaced by
  // a program that only says it ran.
  auto script = write_handoff(setup, staging, plan.remove);
  back_up(setup, staging, plan.remove);
  auto text = test::read_file(script);
  auto exe_line = text.find("\nexe=");
  ASSERT_NE(exe_line, std::string::npos);
  text.replace(exe_line + 1, text.find('\n', exe_line + 1) - exe_line - 1, "exe=/bin/true");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  r = test::run_process({"/bin/sh", script.string()});
  ASSERT_EQ(r.exit_code, 0) << test::read_file(setup.log_path());

  EXPECT_EQ(test::read_file(setup.install_dir / "play"), test::read_file(BUILD / "play"));
  EXPECT_TRUE(is_executable(setup.install_dir / "play"));
  EXPECT_EQ(test::read_file(setup.install_dir / "_internal/release.txt"), "Vesper Hollow II 2026-10-01\n");
  EXPECT_FALSE(fs::exists(setup.install_dir / "_internal/dropped.txt"));
  EXPECT_EQ(test::read_file(setup.install_dir / "hrtf/vesper_ircam_1050.mhr"),
            test::read_file(BUILD / "hrtf/vesper_ircam_1050.mhr"));
  EXPECT_EQ(test::read_file(setup.install_dir / "config/settings.json"), "{\"mine\": true}");
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace vh2::update
