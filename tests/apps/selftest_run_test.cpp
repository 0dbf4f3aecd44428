// The self-tests as whole runs of an installed copy of build/play: the headless
// start's full 20 s of vh2_Intro into a WAV file, and --selftest-update against
// nginx on 127.0.0.1 serving releases made by scripts/make-release, through the
// hand-off to the restarted game.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/audio/wav.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/update/test_servers.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const fs::path SOURCE = VH2_SOURCE_DIR;
const fs::path BUILD = VH2_BINARY_DIR;

// The processes running the program at that path (their executable, links resolved).
std::vector<pid_t> processes_of(const fs::path& program) {
  std::vector<pid_t> found;
  const auto wanted = fs::weakly_canonical(program);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code link_ec;
    const auto exe = fs::read_symlink(entry.path() / "exe", link_ec);
    if (!link_ec && exe == wanted) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

TEST(SelftestRun, AHeadlessStartRunsTwentySecondsOfTheIntroIntoAWavThatHoldsSound) {
  TempDir t("vh2-headless");  // an unzipped copy in the temporary folder
  fs::create_directories(t / "game");
  fs::copy_file(PLAY_EXE, t / "game" / "play");
  fs::copy(HRTF_DIR, t / "game" / "hrtf", fs::copy_options::recursive);
  test::ProcessOptions o;
  o.env = {{"XDG_DATA_HOME", (t / "data").string()}, {"SDL_VIDEODRIVER", "x11"},   {"DISPLAY", std::nullopt},
           {"WAYLAND_DISPLAY", std::nullopt},         {"VH2_AUDIO_OUTPUT", "null"}, {"VH2_SILENT", std::nullopt},
           {"VH2_SELFTEST_SECONDS", std::nullopt}};
  o.timeout = 90;
  auto r = test::run_process({(t / "game" / "play").string()}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

  const auto root = t / "data" / "vesper-hollow-ii";
  const auto report = test::read_file(root / "selftest.txt");
  // Game time: 20 s, less what frames longer than 0.1 s lost on a busy machine.
  EXPECT_TRUE(std::regex_search(report, std::regex(R"(\ngame time: (1[5-9]|20)\.\d s\nlevel: vh2_Intro, )")))
      << report;
  // The intro's first line starts well inside the 20 s.
  EXPECT_NE(report.find("INTRO_SPEECH_training_0a_SPA_UOS"), std::string::npos) << report;
  EXPECT_NE(r.out.find(report.substr(0, report.find('\n'))), std::string::npos) << "the report is printed";
  EXPECT_NE(r.out.find((root / "selftest.wav").string()), std::string::npos) << r.out;

  auto mix = test::read_wav(root / "selftest.wav");
  ASSERT_EQ(mix.channels, 2);
  EXPECT_GT(mix.frames(), static_cast<std::size_t>(19 * mix.sample_rate));
  // Sound all along, and binaural: the two ears differ.
  double peak = 0, difference = 0;
  for (std::size_t i = 0; i < mix.frames(); ++i) {
    peak = std::max(peak, std::abs(mix.data[0][i]));
    difference = std::max(difference, std::abs(mix.data[0][i] - mix.data[1][i]));
  }
  EXPECT_GT(peak, 0.02);
  EXPECT_GT(difference, 0.001);
  double late = 0;
  for (std::size_t i = mix.frames() - 2 * mix.sample_rate; i < mix.frames(); ++i) {
    late = std::max(late, std::abs(mix.data[0][i]));
  }
  EXPECT_GT(late, 0.005) << "still sounding at the end";
}

// An installed copy of an older release, outside the child's temporary folder,
// and the release service on nginx.
class SelftestUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servers.ok()) << servers.problem();
    fs::create_directories(t / "tmp");
    auto r = test::run_process({make.string(), "--build", BUILD.string(), "--tag", BUILD_VERSION, "--out",
                                (servers.www() / "same").string(), "--url",
                                servers.base() + "files/same/VesperHollowII-Linux.zip"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(test::extract_release(servers.www() / "same" / "VesperHollowII-Linux.zip", install), "");
    // The older build: its executable differs from the newer release's.
    std::ofstream(install / "play", std::ios::app | std::ios::binary) << "an older build";
    fs::create_directories(install / "config");
    // A player's file the update must leave alone (the restarted game itself
    // rewrites its settings, so they cannot show it).
    std::ofstream(install / "config" / "notes.txt") << "mine";
  }
  void TearDown() override {
    // A game the hand-off started again ends with the test.
    for (pid_t pid : processes_of(install / "play")) kill(pid, SIGTERM);
  }

  test::ProcessResult selftest_update(const std::string& api) {
    test::ProcessOptions o;
    o.env = {{"VH2_UPDATE_API", api},
             {"VH2_UPDATE_TEST_CA", servers.ca_file().string()},
             // The copy is not in the temporary folder, so it may update itself.
             {"TMPDIR", (t / "tmp").string()},
             {"XDG_DATA_HOME", (t / "data").string()},
             {"SDL_VIDEODRIVER", "dummy"},
             {"VH2_AUDIO_OUTPUT", "null"},
             {"VH2_SILENT", std::nullopt}};
    o.timeout = 120;
    return test::run_process({(install / "play").string(), "--selftest-update"}, o);
  }
  std::string report() const { return test::read_file(install / "selftest-update.txt"); }
  fs::path update_log() const { return t / "data" / "vesper-hollow-ii" / "updates" / "update.log"; }

  test::TestServers servers;
  TempDir t{"vh2-selftest-update"};
  fs::path install = t / "install";
  fs::path make = SOURCE / "scripts" / "make-release";
};

TEST_F(SelftestUpdate, ANewerReleaseIsFetchedHandedOverAndTheNewGameStarts) {
  auto r = test::run_process({make.string(), "--build", BUILD.string(), "--tag", "2099-12-31", "--out",
                              (servers.www() / "new").string(), "--url",
                              servers.base() + "files/new/VesperHollowII-Linux.zip"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = selftest_update(servers.base() + "files/new/latest.json");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The executable and the release note change; the HRTF data set does not.
  EXPECT_TRUE(std::regex_match(report(), std::regex("version: " BUILD_VERSION
                                                    "\ncan update: True \noffered: 2099-12-31\n"
                                                    "fetched: 2 files, [1-9][0-9]* bytes, 1 unchanged, 0 to remove\n"
                                                    "handed over\n")))
      << report();

  // The hand-off waits for the self-test to end, puts the release in and starts the game again.
  ASSERT_TRUE(test::eventually(
      [&] { return test::read_file(update_log()).find("installed; starting the game") != std::string::npos; }, 60))
      << test::read_file(update_log());
  EXPECT_EQ(test::read_file(install / "play"), test::read_file(BUILD / "play"));
  EXPECT_EQ(test::read_file(install / "_internal" / "release.txt"), "Vesper Hollow II 2099-12-31\n");
  EXPECT_EQ(test::read_file(install / "config" / "notes.txt"), "mine");
  EXPECT_TRUE(test::eventually([&] { return !processes_of(install / "play").empty(); }, 10))
      << "the new game runs\n" << test::read_file(install / "crash.log") << test::read_file(update_log());
}

TEST_F(SelftestUpdate, NothingNewerOrNoReleaseAtAll) {
  struct Case {
    const char* name;
    std::string api;
    int code;
    std::string last_line;
  };
  const Case cases[] = {
      {"the service offers this very build", servers.base() + "files/same/latest.json", 0, "offered: none"},
      {"the service has no releases", servers.base() + "files/nosuch/latest.json", 1,
       "problem: there are no releases to update to yet"},
      {"the service is down", "https://127.0.0.1:1/repos/x/y/releases/latest", 1,
       "problem: could not reach GitHub. Check your internet connection"},
  };
  const auto before = test::read_file(install / "play");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = selftest_update(c.api);
    EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
    EXPECT_EQ(report(), "version: " BUILD_VERSION "\ncan update: True \n" + c.last_line + "\n");
    EXPECT_EQ(test::read_file(install / "play"), before);
  }
}

}  // namespace
}  // namespace vh2
