// The updater against real HTTPS servers on 127.0.0.1: nginx with a test CA's
// certificate, and a server that misbehaves on purpose. Every case also checks
// that nothing was written outside the staging and install folders, and that a
// failed download leaves the installed files as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/update/server_environment.h"
#include "tests/update/zip_maker.h"
#include "update/staging.h"
#include "update/updater.h"

namespace vh2::update {
namespace {

using test::TempDir;
using test::ZipMember;

using test::pseudo_random;
using test::servers;
// Static initialisation runs this before main, so the environment is registered by the time the
// tests start, and servers is set before the first SetUp. GoogleTest owns the object afterwards;
// the constant only gives the call a place at namespace scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::ServerEnvironment);

// Every file under a folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // A missing folder gives the same empty map as an empty one, and the iterator below would throw
  // on it.
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Keys are relative paths with forward slashes. Folders are not recorded, so comparing two
    // snapshots shows added, removed and changed files but not an empty folder.
    if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = test::read_file(e.path());
  }
  return out;
}

// Gives each case a fresh installed copy in its own temporary folder and its own publishing folder
// on the shared nginx. A case usually alters the members from new_release(), packs and publishes
// them, then runs build_plan() and download() against a route that picks the server's behaviour.
// TearDown() then checks what the updater wrote.
class UpdaterServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servers && servers->ok()) << (servers ? servers->problem() : "no servers");
    // GoogleTest makes a new fixture object for each case, so the count has to be static. It
    // yields case1, case2 and so on, which keeps the zips of different cases apart under the one
    // www folder.
    static int counter = 0;
    name_ = "case" + std::to_string(++counter);
    fs::create_directories(servers->www() / name_);
    setup_.install_dir = dir_ / "install";
    setup_.user_dir = dir_ / "user";
    setup_.running_exe = setup_.install_dir / "play";
    setup_.game_exe = "play";
    setup_.asset_name = "VesperHollowII-Linux.zip";
    setup_.asset_prefix = "VesperHollowII-Linux-";
    setup_.version = "2026-09-29";
    // A stall is fewer than 1 KiB a second for 2 s, so the stalled cases end quickly.
    setup_.range_limits = {5, 2, 1024};
    setup_.service_limits = {5, 2, 1024};
    // The installed copy: the old executable, an owned folder with a file the
    // new release drops, the player's settings and a file the player keeps.
    write_installed("play", "old game");
    // The HRTF set and the library get the same bytes that new_release() packs, which is what
    // makes them count as unchanged.
    write_installed("hrtf/set.mhr", hrtf_);
    write_installed("_internal/lib.so", lib_);
    write_installed("_internal/stale.txt", "gone in the new release");
    write_installed("config/settings.json", "{\"mine\": true}");
    write_installed("my notes.txt", "the player's own file");
    (void)servers->take_requests();
  }

  void TearDown() override {
    // Nothing outside the install folder and the per-user folder was written.
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(dir_.path())) top.push_back(e.path().filename().string());
    // A directory iterator gives entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(top.begin(), top.end());
    // The user folder is allowed but not required: SetUp() does not create it, so it appears only
    // once the updater writes there.
    EXPECT_TRUE(top == (std::vector<std::string>{"install"}) ||
                top == (std::vector<std::string>{"install", "user"}))
        << "unexpected folders beside install/ and user/";
    if (fs::exists(setup_.user_dir)) {
      for (const auto& e : fs::directory_iterator(setup_.user_dir)) EXPECT_EQ(e.path().filename(), "updates");
    }
    // The player's files are never touched.
    EXPECT_EQ(test::read_file(setup_.install_dir / "config/settings.json"), "{\"mine\": true}");
    EXPECT_EQ(test::read_file(setup_.install_dir / "my notes.txt"), "the player's own file");
  }

  // Replaces a file that is already there, so a case can call it again to change what SetUp()
  // installed.
  void write_installed(const std::string& rel, const std::string& text) {
    auto p = setup_.install_dir / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // The new release: new executable, the same HRTF set and library, a new data file.
  std::vector<ZipMember> new_release() const {
    // The order matters to the cases: they reach play as index 1 and data.bin as index 4, so a new
    // member belongs at the end.
    return {{.name = "VesperHollowII-Linux/", .data = ""},
            {.name = "VesperHollowII-Linux/play", .data = "new game", .unix_mode = 0755},
            {.name = "VesperHollowII-Linux/hrtf/set.mhr", .data = hrtf_},
            {.name = "VesperHollowII-Linux/_internal/lib.so", .data = lib_},
            {.name = "VesperHollowII-Linux/_internal/data.bin", .data = data_}};
  }

  // Publishes a zip under this case's folder and answers its nginx path.
  std::string publish(const std::string& zip, const std::string& file = "VesperHollowII-Linux.zip") {
    // The temporary stream closes at the end of this statement, so the zip is complete on disk
    // before a caller can ask nginx for it.
    std::ofstream(servers->www() / name_ / file, std::ios::binary) << zip;
    // The path has no host or route. Callers put one in front, for example base() + "norange/" +
    // path, to choose how the same file is served.
    return name_ + "/" + file;
  }

  // Builds the release by hand instead of through check(), so a case can aim at any route and can
  // leave the size at 0.
  Release release_at(const std::string& url, std::uint64_t size = 0) const {
    Release r;
    r.tag = "2026-10-01";
    r.asset_name = "VesperHollowII-Linux.zip";
    r.asset_url = url;
    r.asset_size = size;
    return r;
  }

  // Runs plan and download and expects the download to fail with the sentence.
  void expect_download_fails(Updater& u, const Release& r, const std::string& sentence) {
    auto before = snapshot(setup_.install_dir);
    try {
      // Planning sits inside the try as well, so a release refused by build_plan() meets the
      // expectation just as one refused by download() does.
      auto plan = u.build_plan(r);
      u.download(plan);
      ADD_FAILURE() << "the download succeeded";
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), sentence);
    }
    // Reached on both outcomes, because ADD_FAILURE does not leave the function.
    expect_no_staging();
    EXPECT_EQ(snapshot(setup_.install_dir), before);
  }

  void expect_no_staging() const {
    if (!fs::exists(setup_.updates_dir())) return;
    for (const auto& e : fs::directory_iterator(setup_.updates_dir())) {
      // Only folders count as leftovers. Plain files may stay in the updates folder after a
      // failure.
      EXPECT_FALSE(e.is_directory()) << "left behind: " << e.path().filename();
    }
  }

  std::string log_text() const { return test::read_file(setup_.log_path()); }

  TempDir dir_{"vh2update"};
  UpdateSetup setup_;
  std::string name_;
  // Random-looking bytes hardly shrink under deflate, so traffic stays close to these sizes.
  // Fetching data_ costs about 100,000 bytes; fetching hrtf_ or lib_ by mistake would add about
  // 300,000 or 200,000 and break the byte limits in the cases.
  std::string hrtf_ = pseudo_random(300000, 1);
  std::string lib_ = pseudo_random(200000, 2);
  std::string data_ = pseudo_random(100000, 3);
};

TEST_F(UpdaterServer, OnlyChangedMembersAreFetched) {
  auto zip = test::make_zip(new_release());
  auto path = publish(zip);
  Updater u(setup_);
  auto plan = u.build_plan(release_at(servers->base() + "files/" + path, zip.size()));
  ASSERT_TRUE(plan.fetch.has_value());
  std::vector<std::string> fetched;
  for (const auto& f : *plan.fetch) fetched.push_back(f.path);
  // The fetch list follows the order of the archive, so play comes first here, while
  // payload_files() and the marker below list _internal/data.bin first.
  EXPECT_EQ(fetched, (std::vector<std::string>{"play", "_internal/data.bin"}));
  EXPECT_EQ(plan.unchanged, 2);
  // The settings and the player's notes are missing from the release too, yet only the file in the
  // owned _internal folder may be listed for removal.
  EXPECT_EQ(plan.remove, std::vector<std::string>{"_internal/stale.txt"});
  (void)servers->take_requests();

  std::uint64_t last_done = 0;
  auto staging = u.download(plan, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_LE(done, total);
    last_done = done;
  });
  // Progress has to end exactly on the planned size, or a progress bar would stop short of its end
  // or run past it.
  EXPECT_EQ(last_done, plan.download_size());
  EXPECT_EQ(staging, setup_.staging_dir("2026-10-01"));
  EXPECT_EQ(payload_files(payload_dir(staging)), (std::vector<std::string>{"_internal/data.bin", "play"}));
  EXPECT_EQ(test::read_file(payload_dir(staging) / "_internal/data.bin"), data_);
  // The mode 0755 recorded in the zip must reach the staged file, since the game could not be
  // started without its execute bit.
  EXPECT_TRUE((fs::status(payload_dir(staging) / "play").permissions() & fs::perms::owner_exec) != fs::perms::none);

  // The request log: each fetched member's local header and data, nothing of the
  // unchanged ones, every request a range answered with 206.
  auto requests = servers->take_requests();
  long long bytes = 0;
  for (const auto& r : requests) {
    EXPECT_EQ(r.status, 206) << r.range;
    EXPECT_NE(r.range, "") << r.uri;
    bytes += r.bytes;
  }
  EXPECT_EQ(requests.size(), 4u);  // two local headers, two data ranges
  // The spare 200 bytes cover two local headers, the few bytes of play and the overhead of
  // deflate. Either unchanged member would exceed them many times over.
  EXPECT_LT(bytes, static_cast<long long>(data_.size()) + 200);

  auto marker = nlohmann::json::parse(test::read_file(staging / "ready.json"));
  // Parsing and dumping again drops the file's own spacing and sorts the keys, so the comparison
  // depends on the content alone.
  EXPECT_EQ(marker.dump(), R"({"files":["_internal/data.bin","play"],"remove":["_internal/stale.txt"],"tag":"2026-10-01"})");
  // The staged update is found again from the setup alone, without the plan that produced it.
  auto pending = pending_update(setup_);
  ASSERT_TRUE(pending.folder.has_value());
  EXPECT_EQ(*pending.folder, staging);
  EXPECT_NE(log_text().find("plan for 2026-10-01: 2 to fetch"), std::string::npos);
}

TEST_F(UpdaterServer, MembersAreReadWhereTheirLocalHeadersPlaceThem) {
  // A local header with a longer extra field than the directory says, a stored
  // member, and one larger than a piece.
  std::string big = pseudo_random((4 << 20) + 12345, 7);
  // The extra 100 bytes stand only in the local header of play. A reader that worked out the
  // data's start from the directory's lengths would begin 100 bytes early and return E's instead
  // of "exe".
  auto zip = test::make_zip({{.name = "play", .data = "exe", .deflate = false, .local_extra = std::string(100, 'E')},
                             {.name = "big.bin", .data = big, .deflate = false}});
  auto path = publish(zip);
  RemoteZip archive(servers->base() + "redirect/" + path);
  EXPECT_EQ(archive.size(), zip.size());
  std::ostringstream exe, out;
  archive.read_into("play", exe);
  EXPECT_EQ(exe.str(), "exe");
  std::vector<std::uint64_t> pieces;
  archive.read_into("big.bin", out, [&](std::uint64_t n) { pieces.push_back(n); });
  EXPECT_EQ(out.str(), big);
  // The callback gets the size of each piece, not a running total: the second value is what is
  // left after PIECE, not big.size(). The progress callback of download() differs, as it receives
  // the total so far.
  EXPECT_EQ(pieces, (std::vector<std::uint64_t>{PIECE, big.size() - PIECE}));
  EXPECT_THROW(archive.read_into("missing", out), RemoteZipError);
  std::ostringstream none;
  try {
    // The cancel function says yes from its first call, so the read has to end with an exception
    // and not with a short result.
    archive.read_into("big.bin", none, nullptr, [] { return true; });
    ADD_FAILURE() << "not cancelled";
  } catch (const RemoteZipError& e) {
    EXPECT_STREQ(e.what(), "cancelled");
  }
}

TEST_F(UpdaterServer, TheReleaseServiceIsAskedOverHttps) {
  auto zip = test::make_zip(new_release());
  auto path = publish(zip);
  // Only the fields the case needs are present. The download address goes through the redirect
  // route, so the plan and the download both have to follow a 302.
  nlohmann::json release = {{"tag_name", "2026-10-01"},
                            {"body", "Doors.\n\nMore."},
                            {"assets",
                             {{{"name", "VesperHollowII-Linux.zip"},
                               {"browser_download_url", servers->base() + "redirect/" + path},
                               {"size", zip.size()}}}}};
  std::ofstream(servers->www() / name_ / "latest.json") << release.dump();
  Updater u(setup_);
  auto found = u.check(servers->base() + "files/" + name_ + "/latest.json");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->changes(), "Doors.");
  // Through the redirect, ranges still work: only the changed members come.
  auto plan = u.build_plan(*found);
  ASSERT_TRUE(plan.fetch.has_value());
  EXPECT_EQ(plan.fetch->size(), 2u);
  u.download(plan);
  EXPECT_EQ(test::read_file(payload_dir(plan.staging) / "play"), "new game");

  setup_.version = "2026-10-01";
  // Being up to date is an empty answer and not an UpdateError. A second Updater is made because
  // the version was changed in setup_ after the first one was built.
  EXPECT_FALSE(Updater(setup_).check(servers->base() + "files/" + name_ + "/latest.json").has_value());
  EXPECT_NE(log_text().find("checked: 2026-10-01 is the newest, this is 2026-10-01"), std::string::npos);
}

TEST_F(UpdaterServer, ServiceFailuresBecomeSentences) {
  std::ofstream(servers->www() / name_ / "broken.json") << "{\"tag_name\": \"2026-10-01\", ";
  // This parses as JSON but has a number where the tag should be text, so it must end in a
  // sentence about the version and not in a type exception from the JSON library.
  std::ofstream(servers->www() / name_ / "typed.json") << R"({"tag_name": 20261001, "assets": "none"})";
  std::ofstream(servers->www() / name_ / "list.json") << R"([1, 2])";
  std::ofstream(servers->www() / name_ / "nozip.json") << R"({"tag_name": "2026-10-01-2", "assets": []})";
  std::ofstream(servers->www() / name_ / "ok.json") << R"({"tag_name": "2026-10-01", "assets": []})";
  // Valid JSON, but past the 4 MiB a release description may take.
  std::ofstream(servers->www() / name_ / "huge.json")
      << R"({"tag_name": "2026-10-01", "body": ")" << std::string(4 * 1024 * 1024, 'x') << R"(", "assets": []})";
  struct Case {
    std::string url;
    std::string sentence;
  };
  auto f = servers->base() + "files/" + name_ + "/";
  // The transport cases ask for ok.json, which is readable but lists no zip. If a bad certificate
  // or the plain-http redirect were accepted, the sentence would be about the missing zip and the
  // comparison would fail.
  const Case cases[] = {
      {f + "broken.json", "GitHub sent something we could not read"},
      {f + "list.json", "GitHub sent something we could not read"},
      {f + "huge.json", "the release description is larger than 4 MiB"},
      {f + "typed.json", "the newest release has no version"},
      {f + "nozip.json", "version 2026-10-01 number 2 has no zip to download"},
      {f + "missing.json", "there are no releases to update to yet"},
      {servers->base() + "to-http/" + name_ + "/ok.json", "could not reach GitHub. Check your internet connection"},
      {servers->self_signed_base() + "files/" + name_ + "/ok.json",
       "could not reach GitHub. Check your internet connection"},
      {servers->wrong_host_base() + "files/" + name_ + "/ok.json",
       "could not reach GitHub. Check your internet connection"},
      {"http://127.0.0.1:1/ok.json", "could not reach GitHub. Check your internet connection"},
  };
  Updater u(setup_);
  for (const auto& c : cases) {
    // One log serves the whole loop and several cases share a sentence, so the search below starts
    // at this offset to see only lines written by the current case.
    const auto logged_before = log_text().size();
    try {
      u.check(c.url);
      ADD_FAILURE() << c.url << " gave no error";
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), c.sentence) << c.url;
    }
    // Every failed check is in the log with its reason, whoever asked for it.
    EXPECT_NE(log_text().find("check failed: " + c.sentence + "\n", logged_before), std::string::npos) << c.url;
  }
}

TEST_F(UpdaterServer, AServerThatIgnoresRangesGivesTheWholeArchiveOnce) {
  // Large enough that the socket buffers cannot hide a second full download.
  auto members = new_release();
  // Stored and not deflated, so the zip is a little over 32 MiB and a second transfer would stand
  // out in the byte count.
  members[4].data = pseudo_random(32 << 20, 4);
  members[4].deflate = false;
  auto zip = test::make_zip(members);
  auto path = publish(zip);
  Updater u(setup_);
  auto plan = u.build_plan(release_at(servers->base() + "norange/" + path));
  // An empty fetch means the plan is to take the whole archive, because the members could not be
  // listed by range.
  EXPECT_FALSE(plan.fetch.has_value());
  EXPECT_NE(log_text().find("the server did not say how big the file is"), std::string::npos);
  // Completes the plan it is given: once the whole archive is here, fetch, unchanged and remove
  // are filled in, which is why they are checked only after this call.
  u.download(plan);
  ASSERT_TRUE(plan.fetch.has_value());
  EXPECT_EQ(plan.fetch->size(), 2u);
  EXPECT_EQ(plan.unchanged, 2);
  EXPECT_EQ(plan.remove, std::vector<std::string>{"_internal/stale.txt"});
  EXPECT_EQ(payload_files(payload_dir(plan.staging)), (std::vector<std::string>{"_internal/data.bin", "play"}));
  EXPECT_EQ(test::read_file(payload_dir(plan.staging) / "_internal/data.bin"), members[4].data);
  // The archive itself must be gone after unpacking, so that the staging folder does not keep a
  // second copy of the release.
  EXPECT_FALSE(fs::exists(plan.staging / "release.zip"));
  // The refused range request was dropped at its status, before its body.
  long long bytes = 0;
  for (const auto& r : servers->take_requests()) bytes += r.bytes;
  // One full download is about 34 million bytes and the limit about 51 million, so one transfer
  // plus a dropped start fits and two transfers do not. Requests made while planning are in the
  // sum as well.
  EXPECT_LT(bytes, static_cast<long long>(zip.size() + zip.size() / 2));
}

TEST_F(UpdaterServer, RangeFaultsFallBackToTheWholeArchive) {
  auto zip = test::make_zip(new_release());
  auto path = publish(zip);
  for (const char* fault : {"always416", "short"}) {
    SCOPED_TRACE(fault);
    Updater u(setup_);
    // The size is passed this time, so planning does not depend on the server stating it, and what
    // goes wrong is the answer to a range request.
    auto plan = u.build_plan(release_at(servers->faulty_base() + fault + "/" + path, zip.size()));
    EXPECT_FALSE(plan.fetch.has_value());
    u.download(plan);
    // The staging folder is named after the tag, so the second fault downloads into the folder the
    // first one left, and the payload must still hold exactly these two files.
    EXPECT_EQ(payload_files(payload_dir(plan.staging)), (std::vector<std::string>{"_internal/data.bin", "play"}));
  }
  // Read after both rounds: the two sentences below are different reasons for giving up on ranges.
  auto text = log_text();
  EXPECT_NE(text.find("asked for bytes the file does not have"), std::string::npos);
  EXPECT_NE(text.find("bytes, not"), std::string::npos);
}

TEST_F(UpdaterServer, DamagedMembersAreRefusedOnBothPaths) {
  struct Case {
    const char* what;
    std::function<void(ZipMember&)> damage;
    const char* logged;  // the reader's reason, once per path
  };
  const Case cases[] = {
      {"a wrong CRC", [](ZipMember& m) { m.declared_crc = 12345; },
       "_internal/data.bin did not survive the download intact"},
      // 32 MiB of zeros that claim 4096 bytes: stopped as soon as it passes them.
      {"an inflate bomb",
       [](ZipMember& m) {
         // Zeros deflate about a thousandfold, so the member is small on the wire and the
         // compressed size gives no hint. The limit has to be applied to the bytes as they come
         // out of inflate.
         m.data = std::string(32 << 20, '\0');
         m.declared_size = 4096;
       },
       "unpacked to more than its 4096 bytes"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto members = new_release();
    c.damage(members[4]);
    // Each case gets its own file name, damaged1.zip and damaged2.zip.
    auto path = publish(test::make_zip(members), "damaged" + std::to_string(++n) + ".zip");
    Updater u(setup_);
    // The same zip is read member by member on the first route and as a whole archive on the
    // second, so both readers have to find the damage.
    for (const char* route : {"files/", "norange/"}) {
      expect_download_fails(u, release_at(servers->base() + route + path),
                            "the download was damaged on the way. Try again");
    }
    // The player sees one general sentence, so the log is where the exact reason is checked. It
    // must occur twice, once for each route.
    auto text = log_text();
    auto first = text.find(c.logged);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(c.logged, first + 1), std::string::npos);
  }
}

TEST_F(UpdaterServer, ARedirectToPlainHttpIsRefused) {
  auto path = publish(test::make_zip(new_release()));
  Updater u(setup_);
  // Planning does not throw when the archive cannot be reached by range; it falls back to the
  // whole archive, and the error comes from the download.
  auto plan = u.build_plan(release_at(servers->base() + "to-http/" + path));
  EXPECT_FALSE(plan.fetch.has_value());
  expect_download_fails(u, release_at(servers->base() + "to-http/" + path),
                        "the download stopped before it finished. Check your connection and try again");
  // Covers the requests of both plans and of the download. The redirect points back at the TLS
  // port, so a client that followed it in plain http would leave a line with a status other than
  // 302.
  for (const auto& r : servers->take_requests()) EXPECT_EQ(r.status, 302) << "the plain-http address was followed";
}

TEST_F(UpdaterServer, CertificatesThatFailAreRefused) {
  auto path = publish(test::make_zip(new_release()));
  Updater u(setup_);
  // Both servers offer the same www folder as the good one, so the certificate is the only thing
  // that can make these downloads fail.
  for (const auto& base : {servers->self_signed_base(), servers->wrong_host_base()}) {
    expect_download_fails(u, release_at(base + "files/" + path),
                          "the download stopped before it finished. Check your connection and try again");
  }
}

TEST_F(UpdaterServer, AStalledBodyEndsAtTheStallLimit) {
  auto path = publish(test::make_zip(new_release()));
  Updater u(setup_);
  // The clock covers planning and downloading together, and each may run into a stall. With a
  // limit of 2 s a stall, 15 s leaves room for several in a row and still catches a download that
  // hangs.
  auto start = std::chrono::steady_clock::now();
  expect_download_fails(u, release_at(servers->faulty_base() + "stall/" + path),
                        "the download stopped before it finished. Check your connection and try again");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 15.0);
}

TEST_F(UpdaterServer, AZip64ArchiveComesDownWhole) {
  // The members are the usual ones; only the zip64 locator is added, so the fallback is caused by
  // the archive's format and not by the server.
  auto path = publish(test::make_zip(new_release(), {.zip64_locator = true}));
  Updater u(setup_);
  auto plan = u.build_plan(release_at(servers->base() + "files/" + path));
  EXPECT_FALSE(plan.fetch.has_value());
  EXPECT_NE(log_text().find("zip64 archives are not read a piece at a time"), std::string::npos);
  u.download(plan);
  EXPECT_EQ(payload_files(payload_dir(plan.staging)), (std::vector<std::string>{"_internal/data.bin", "play"}));
}

TEST_F(UpdaterServer, MembersOutsideTheGameNeverLeaveTheStagingFolder) {
  const char* hostile[] = {"config/settings.json", "./config/keys.json",   "CONFIG/progress.json",
                           "../escaped.txt",       "_internal/../../escaped.txt", "C:/escaped.txt",
                           "a\\..\\..\\escaped.txt"};
  // Once inside the release's top folder, once in a release without one (where
  // an absolute name can appear too).
  auto in_folder = new_release();
  for (const char* name : hostile) in_folder.push_back({.name = std::string("VesperHollowII-Linux/") + name, .data = "x"});
  std::vector<ZipMember> flat;
  for (auto m : new_release()) {
    // The folder entry would have an empty name once the prefix is cut off.
    if (m.name == "VesperHollowII-Linux/") continue;
    m.name = m.name.substr(std::string("VesperHollowII-Linux/").size());
    flat.push_back(m);
  }
  for (const char* name : hostile) flat.push_back({.name = name, .data = "x"});
  // An absolute path into this case's own temporary folder. If it were honoured, the file would
  // appear at the place checked at the end.
  flat.push_back({.name = (dir_ / "escaped.txt").string(), .data = "x"});
  auto folder_path = publish(test::make_zip(in_folder), "in-folder.zip");
  auto flat_path = publish(test::make_zip(flat), "flat.zip");
  for (const auto& path : {folder_path, flat_path}) {
    for (const char* route : {"files/", "norange/"}) {
      SCOPED_TRACE(path + " " + route);
      Updater u(setup_);
      auto plan = u.build_plan(release_at(servers->base() + route + path));
      u.download(plan);
      EXPECT_EQ(payload_files(payload_dir(plan.staging)), (std::vector<std::string>{"_internal/data.bin", "play"}));
      // Each of the four rounds starts without a staging folder, so files from an earlier round
      // cannot make the next check pass.
      fs::remove_all(plan.staging);
    }
  }
  EXPECT_NE(log_text().find("skipping ../escaped.txt: not a file an update may write"), std::string::npos);
  EXPECT_NE(log_text().find("skipping ./config/keys.json: not a file an update may write"), std::string::npos);
  // These are the places where a name climbing out of the payload or staging folder could land. A
  // write over config/settings.json would be caught by TearDown().
  EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
  EXPECT_FALSE(fs::exists(setup_.user_dir / "escaped.txt"));
  EXPECT_FALSE(fs::exists(setup_.updates_dir() / "escaped.txt"));
}

TEST_F(UpdaterServer, AFakeEndRecordInTheCommentDeletesNothing) {
  auto honest = test::make_zip(new_release());
  // A directory listing only the executable, and an end record for it, hidden
  // in the comment so that the fake record ends exactly at the end of the file.
  auto eocd = honest.size() - 22;
  auto dir_offset = le32(honest, eocd + 16);
  std::string fake_dir;
  for (std::size_t at = dir_offset; at < eocd;) {
    // A directory entry is 46 fixed bytes followed by the name, the extra field and the comment,
    // whose lengths stand at offsets 28, 30 and 32.
    auto len = 46 + le16(honest, at + 28) + le16(honest, at + 30) + le16(honest, at + 32);
    auto name = honest.substr(at + 46, le16(honest, at + 28));
    if (name == "VesperHollowII-Linux/play") fake_dir = honest.substr(at, len);
    at += len;
  }
  std::string fake_end = honest.substr(eocd, 22);
  auto put = [](std::string& s, std::size_t at, std::uint32_t v, int n) {
    // Zip numbers are little-endian, lowest byte first: 0x1234 written in two bytes becomes 34 12.
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The fake record is the real one with four fields changed: one entry on this disk, one entry in
  // total, the size of the fake directory, and its offset, which is honest.size() because the
  // comment starts there.
  put(fake_end, 8, 1, 2);
  put(fake_end, 10, 1, 2);
  put(fake_end, 12, static_cast<std::uint32_t>(fake_dir.size()), 4);
  put(fake_end, 16, static_cast<std::uint32_t>(honest.size()), 4);
  auto comment = fake_dir + fake_end;
  auto hostile = honest;
  // The last two bytes of the real record hold its comment length. With that set, the real record
  // also reaches exactly to the end of the file, so both records look valid.
  put(hostile, hostile.size() - 2, static_cast<std::uint32_t>(comment.size()), 2);
  hostile += comment;
  auto path = publish(hostile);
  Updater u(setup_);
  // Refused at once, from the archive's tail alone: the whole archive would
  // read the same, so it is not downloaded, and no retry is asked for.
  (void)servers->take_requests();
  expect_download_fails(u, release_at(servers->base() + "files/" + path),
                        "the zip of version 2026-10-01 can be read in two different ways, so it cannot be installed "
                        "safely");
  long long fetched = 0;
  for (const auto& request : servers->take_requests()) {
    // nginx logs "-" when a request has no Range header, so anything but a HEAD must carry a
    // range.
    EXPECT_TRUE(request.method == "HEAD" || request.range != "-") << request.method << " " << request.uri << ": the whole archive was asked for";
    fetched += request.bytes;
  }
  EXPECT_LT(fetched, static_cast<long long>(hostile.size()));
  // Read through the fake record, the release would hold only play, and the library would look
  // like a file the new release has dropped.
  EXPECT_TRUE(fs::exists(setup_.install_dir / "_internal/lib.so"));
  EXPECT_NE(log_text().find("refused 2026-10-01: the archive has more than one end-of-central-directory record"),
            std::string::npos);
}

TEST_F(UpdaterServer, AReleaseWithoutTheGameIsRefused) {
  auto members = new_release();
  // Index 1 is play, the executable named in setup_.game_exe.
  members.erase(members.begin() + 1);
  auto path = publish(test::make_zip(members));
  Updater u(setup_);
  try {
    u.build_plan(release_at(servers->base() + "files/" + path));
    ADD_FAILURE() << "planned a release without the game";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "the download for version 2026-10-01 does not hold the game");
  }
  // Without ranges the contents are known only after the download, so the refusal comes later and
  // in a slightly different sentence. The archive must still leave no staging folder.
  expect_download_fails(u, release_at(servers->base() + "norange/" + path), "the download does not hold the game");
  EXPECT_TRUE(fs::exists(setup_.install_dir / "_internal/stale.txt"));
}

TEST_F(UpdaterServer, AReleaseIdenticalToTheInstalledCopyHasNothingToDo) {
  // With the stale file gone and the next two files written, the installed copy holds exactly the
  // files of new_release().
  fs::remove(setup_.install_dir / "_internal/stale.txt");
  write_installed("play", "new game");
  write_installed("_internal/data.bin", data_);
  auto path = publish(test::make_zip(new_release()));
  for (const char* route : {"files/", "norange/"}) {
    SCOPED_TRACE(route);
    Updater u(setup_);
    auto plan = u.build_plan(release_at(servers->base() + route + path));
    u.download(plan);
    // Asked after download(), because on the norange route the plan is complete only then.
    EXPECT_TRUE(plan.nothing_to_do());
    // The four files; the entry for the top folder is not counted.
    EXPECT_EQ(plan.unchanged, 4);
    expect_no_staging();
    EXPECT_FALSE(pending_update(setup_).folder.has_value());
  }
}

TEST_F(UpdaterServer, CancellingMidDownloadLeavesNoStagingFolder) {
  auto members = new_release();
  members[4].data = pseudo_random(12 << 20, 9);  // three pieces and more
  members[4].deflate = false;
  auto path = publish(test::make_zip(members));
  for (const char* route : {"files/", "norange/"}) {
    SCOPED_TRACE(route);
    Updater u(setup_);
    auto plan = u.build_plan(release_at(servers->base() + route + path));
    std::atomic<bool> stop{false};
    auto before = snapshot(setup_.install_dir);
    try {
      // The total so far passes 5 MiB while the 12 MiB member is still arriving, so the cancel
      // lands after some data has been received and before the end.
      u.download(
          plan, [&](std::uint64_t done, std::uint64_t) { stop = done > (5u << 20); }, [&] { return stop.load(); });
      ADD_FAILURE() << "not cancelled";
    } catch (const UpdateError& e) {
      EXPECT_STREQ(e.what(), "cancelled");
    }
    expect_no_staging();
    EXPECT_EQ(snapshot(setup_.install_dir), before);
  }
}

}  // namespace
}  // namespace vh2::update
