// The update service against real HTTPS servers on 127.0.0.1: one job at a
// time on its worker, the result taken once, progress, cancellation, failures
// as sentences, and a service dropped while its worker still downloads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tests/update/server_environment.h"
#include "tests/update/zip_maker.h"
#include "update/staging.h"
#include "update/update_service.h"

namespace vh2::update {
namespace {

using test::eventually;

using test::TempDir;
using test::ZipMember;
using Clock = std::chrono::steady_clock;

using test::pseudo_random;
using test::servers;
// The variable exists so that the call runs during static initialisation, before RUN_ALL_TESTS,
// which is when GoogleTest needs to know its environments. GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::ServerEnvironment);


class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use `servers`
    // without checking it. The pointer is tested first, also in the message.
    ASSERT_TRUE(servers && servers->ok()) << (servers ? servers->problem() : "no servers");
    // Static, because GoogleTest builds a new fixture for each test while the www folder lives on;
    // the names become service1, service2 and so on without a clash.
    static int counter = 0;
    name_ = "service" + std::to_string(++counter);
    fs::create_directories(servers->www() / name_);
    setup_.install_dir = dir_ / "install";
    setup_.user_dir = dir_ / "user";
    setup_.running_exe = setup_.install_dir / "play";
    setup_.game_exe = "play";
    setup_.asset_name = "VesperHollowII-Linux.zip";
    setup_.asset_prefix = "VesperHollowII-Linux-";
    setup_.version = "2026-09-29";
    setup_.range_limits = {5, 5, 1024};
    setup_.service_limits = {5, 5, 1024};
    write_installed("play", "old game");
    // The same bytes that publish() puts into the zip, so the library counts as unchanged and an
    // install has no need to fetch it.
    write_installed("_internal/lib.so", lib_);
  }

  void write_installed(const std::string& rel, const std::string& text) {
    auto p = setup_.install_dir / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // Publishes a release of the tag whose zip holds the game, the library and
  // `parts` new files of 300 KB (progress is counted per member, so several
  // members let a download be seen half-way); answers the address of its JSON,
  // in a folder of its own. `via` is the server's path prefix for the zip.
  std::string publish(const std::string& tag, const std::string& game, int parts = 0, const std::string& via = "",
                      const std::string& game_name = "play") {
    // The members share one top folder, which the updater cuts off to get paths such as "play".
    std::vector<ZipMember> members = {{.name = "VesperHollowII-Linux/" + game_name, .data = game, .unix_mode = 0755},
                                      {.name = "VesperHollowII-Linux/_internal/lib.so", .data = lib_}};
    // Another second argument for each part gives each its own content.
    for (int i = 0; i < parts; ++i) {
      members.push_back({.name = "VesperHollowII-Linux/_internal/part" + std::to_string(i) + ".bin",
                         .data = pseudo_random(300000, 100 + i)});
    }
    auto zip = test::make_zip(members);
    // A number for each release, such as service1/1 and service1/2, so that publishing twice in
    // one test does not overwrite the first zip or its JSON.
    auto folder = name_ + "/" + std::to_string(++published_);
    fs::create_directories(servers->www() / folder);
    std::ofstream(servers->www() / folder / "VesperHollowII-Linux.zip", std::ios::binary) << zip;
    // `via` is a whole address ending in a slash and replaces nginx's files/ for the zip alone;
    // the JSON below still comes from nginx, so a check stays quick even when the download is
    // slow.
    auto zip_url = (via.empty() ? servers->base() + "files/" : via) + folder + "/VesperHollowII-Linux.zip";
    // nlohmann turns a braced list of name and value pairs into an object. The extra pair of
    // braces round the asset makes "assets" an array holding that one object, as the release
    // format has it.
    nlohmann::json release = {{"tag_name", tag},
                              {"body", "Faster doors."},
                              {"assets", {{{"name", "VesperHollowII-Linux.zip"},
                                           {"browser_download_url", zip_url},
                                           {"size", zip.size()}}}}};
    std::ofstream(servers->www() / folder / "latest.json") << release.dump();
    return servers->base() + "files/" + folder + "/latest.json";
  }

  // poll() hands a result over once, so it is kept from inside the condition; asking again
  // afterwards would find nothing. If the time runs out the optional is empty, which is why
  // callers assert on it before using it.
  std::optional<ServiceResult> wait_result(UpdateService& s) {
    std::optional<ServiceResult> r;
    eventually([&] { return (r = s.poll()).has_value(); });
    return r;
  }

  std::string log_text() const { return test::read_file(setup_.log_path()); }

  TempDir dir_{"vh2service"};
  UpdateSetup setup_;
  std::string name_;
  int published_ = 0;
  std::string lib_ = pseudo_random(100000, 2);
};

TEST_F(Service, ACheckRunsOnceAtATimeAndItsResultIsTakenOnce) {
  UpdateService s(setup_, publish("2026-10-01", "new game"));
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.poll().has_value()) << "idle: nothing to take";
  ASSERT_TRUE(s.check());
  EXPECT_TRUE(s.busy());
  // The service stays busy until the result has been taken, not just until the worker is done, so
  // this refusal does not depend on how fast the check runs.
  EXPECT_FALSE(s.check()) << "a second job while the first one's result waits";
  // The empty Release does not matter: the call is turned down because a job is pending.
  EXPECT_FALSE(s.install(Release{}));

  auto r = wait_result(s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, ServiceResult::Kind::Checked);
  ASSERT_TRUE(r->release.has_value());
  EXPECT_EQ(r->release->tag, "2026-10-01");
  EXPECT_FALSE(r->problem.has_value());
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.poll().has_value()) << "a result is handed over once";
  // The line holds the tag, the asset and the problem, separated by spaces. The space before the
  // line feed is the empty problem, so this match also proves that no sentence was logged.
  EXPECT_NE(log_text().find("check result: 2026-10-01 VesperHollowII-Linux.zip \n"), std::string::npos)
      << log_text();
  EXPECT_TRUE(s.check()) << "free again once the result was taken";
  EXPECT_TRUE(wait_result(s).has_value());
}

TEST_F(Service, CheckAnswersBecomeReleasesOrSentences) {
  // A port that was just found free has no server behind it, so the connection fails without
  // leaving this machine.
  const auto down = "https://127.0.0.1:" + std::to_string(test::free_port()) + "/latest.json";
  // `found` and `problem` are separate because "nothing newer" is neither: the release with the
  // installed version's own date gives no release and no sentence. The cases share one log file,
  // so each `log` text differs from the others; otherwise a line from an earlier case could
  // satisfy a later one.
  struct Case {
    std::string what, url;
    bool found;
    std::optional<std::string> problem;
    std::string log;
  } cases[] = {
      {"newer", publish("2026-10-01", "new game"), true, std::nullopt, "check result: 2026-10-01 "},
      {"not newer", publish("2026-09-29", "new game"), false, std::nullopt, "check result: none \n"},
      {"server down", down, false, "could not reach GitHub. Check your internet connection",
       "check result: none could not reach GitHub"},
      {"no releases", servers->base() + "files/" + name_ + "/missing.json", false,
       "there are no releases to update to yet", "check result: none there are no releases"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateService s(setup_, c.url);
    EXPECT_EQ(s.check_url(), c.url);
    ASSERT_TRUE(s.check());
    auto r = wait_result(s);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->release.has_value(), c.found);
    // Compares two optionals, so an empty sentence would not pass for "no problem".
    EXPECT_EQ(r->problem, c.problem);
    EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
  }
}

TEST_F(Service, WithoutAnAddressTheSetupsOwnIsAsked) {
  setup_.service_url = publish("2026-10-01", "new game");
  // A missing address and an empty one must both fall back to service_url; treating "" as an
  // address would send the check nowhere.
  for (const auto& given : {std::optional<std::string>(), std::optional<std::string>("")}) {
    UpdateService s(setup_, given);
    EXPECT_EQ(s.check_url(), setup_.service_url);
    ASSERT_TRUE(s.check());
    auto r = wait_result(s);
    ASSERT_TRUE(r && r->release);
  }
}

TEST_F(Service, AnInstallStagesTheChangesAndCountsItsProgress) {
  UpdateService s(setup_);
  // The release is fetched by a separate Updater, so the install is the first job this service
  // sees.
  Updater u(setup_);
  // Four parts and the game make several members to count, and the slow path stretches the
  // download so that the polling below catches values in between.
  auto release = u.check(publish("2026-10-01", "new game", 4, servers->faulty_base() + "slow/"));
  ASSERT_TRUE(release.has_value());
  ASSERT_TRUE(s.install(*release));
  EXPECT_FALSE(s.check());
  std::vector<int> seen;
  std::optional<ServiceResult> r;
  eventually([&] {
    // The percentage is read before each poll, so samples are taken while the job runs and once
    // more when its result is ready.
    seen.push_back(s.percent());
    return (r = s.poll()).has_value();
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->kind, ServiceResult::Kind::Installed);
  // The message dereferences the problem, which works because GoogleTest evaluates it only when
  // the check fails, and then there is one.
  EXPECT_FALSE(r->problem.has_value()) << *r->problem;
  ASSERT_TRUE(r->plan.has_value());
  // "_internal/lib.so" is in the zip but not here, as the installed copy already matches. The
  // order is by byte value: "_" (0x5F) comes before "p" (0x70).
  EXPECT_EQ(payload_files(payload_dir(r->plan->staging)),
            (std::vector<std::string>{"_internal/part0.bin", "_internal/part1.bin", "_internal/part2.bin",
                                      "_internal/part3.bin", "play"}));
  EXPECT_TRUE(fs::exists(r->plan->staging / READY_MARKER));
  EXPECT_EQ(s.percent(), 100);
  // Repeated values are fine for is_sorted, a step back is not: the progress may stand still but
  // must not drop.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << testing::PrintToString(seen);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }))
      << "the slow server lets the download be seen half-way: " << testing::PrintToString(seen);
  EXPECT_NE(log_text().find("install result: ready \n"), std::string::npos) << log_text();
}

TEST_F(Service, AStoppedInstallLeavesNeitherPlanNorProblemNorStaging) {
  UpdateService s(setup_);
  Updater u(setup_);
  auto release = u.check(publish("2026-10-01", "new game", 6, servers->faulty_base() + "slow/"));
  ASSERT_TRUE(release.has_value());
  ASSERT_TRUE(s.install(*release));
  // Waits for the first counted member, so the cancel arrives in the middle of a download that
  // already has staged files to clear away.
  ASSERT_TRUE(eventually([&] { return s.percent() > 0; }));
  s.cancel();
  // cancel() does not take the result: the job still ends with one, and it has to be polled before
  // the service is free again.
  auto r = wait_result(s);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->plan.has_value());
  // A stop the player asked for is no failure, so there is no sentence to show; a missing plan
  // together with a missing problem is how a caller recognises it.
  EXPECT_FALSE(r->problem.has_value()) << *r->problem;
  EXPECT_LT(s.percent(), 100);
  // By the time the result can be taken, the partly filled folder is already gone.
  EXPECT_FALSE(fs::exists(setup_.staging_dir("2026-10-01")));
  EXPECT_EQ(test::read_file(setup_.install_dir / "play"), "old game");
  EXPECT_NE(log_text().find("install result: none \n"), std::string::npos) << log_text();

  // A new job starts with the flag cleared.
  ASSERT_TRUE(s.install(*release));
  // The same release installs from the start after the stop. A cancel flag left standing would end
  // this job without a plan.
  r = wait_result(s);
  ASSERT_TRUE(r && r->plan) << (r && r->problem ? *r->problem : "");
}

TEST_F(Service, InstallFailuresAreSentences) {
  // The first case publishes the same game text and library that SetUp installed, so nothing
  // differs and nothing would be staged. The second has new content but names it README.txt, so
  // the configured game_exe "play" is not in the zip.
  struct Case {
    std::string what;
    std::string game_name;
    std::string game;
    std::string problem;
  } cases[] = {
      {"identical", "play", "old game", "this copy already has every file of that version"},
      {"without the game", "README.txt", "new game", "the download for version 2026-10-01 does not hold the game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Updater u(setup_);
    auto release = u.check(publish("2026-10-01", c.game, 0, "", c.game_name));
    ASSERT_TRUE(release.has_value());
    UpdateService s(setup_);
    // True means only that the job was accepted; the failure arrives later, as the result's
    // problem.
    ASSERT_TRUE(s.install(*release));
    auto r = wait_result(s);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->plan.has_value());
    EXPECT_EQ(r->problem, c.problem);
    EXPECT_FALSE(fs::exists(setup_.staging_dir("2026-10-01"))) << "nothing is left staged";
  }
}

TEST_F(Service, AServiceDroppedDuringADownloadLetsItsWorkerEndAlone) {
  Updater u(setup_);
  auto release = u.check(publish("2026-10-01", "new game", 6, servers->faulty_base() + "slow/"));
  ASSERT_TRUE(release.has_value());
  {
    UpdateService s(setup_);
    ASSERT_TRUE(s.install(*release));
    // Leaving the scope before the first progress could drop the service before the download has
    // begun, which would be a different case.
    ASSERT_TRUE(eventually([&] { return s.percent() > 0; }));
  }  // closing the game: nothing waits for the worker
  // The worker was asked to stop; it stores its result into state it still owns.
  ASSERT_TRUE(eventually([&] { return log_text().find("install result: none") != std::string::npos; }))
      << log_text();
  // Checked without another wait: the staging folder must be gone before the worker logs its
  // result. Waiting for that line also keeps the fixture from deleting its temporary folder while
  // the download still runs.
  EXPECT_FALSE(fs::exists(setup_.staging_dir("2026-10-01")));
}

}  // namespace
}  // namespace vh2::update
