// A whole update, end to end: an installed copy of an older build, made by
// scripts/make-release and running under a private Xvfb, finds a newer release
// that the loopback server offers, downloads it when the player says yes,
// hands over and exits; the hand-off puts the new build in and starts it, and
// the new build says it was updated. The older and the newer build are this
// build's program with two version stamps: the stamp is the only difference
// the update flow looks at, and it is compiled in, so the newer copy is this
// program with its stamp moved on.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"
#include "tests/update/test_servers.h"

namespace vh2 {
namespace {

using test::eventually;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path SOURCE = VH2_SOURCE_DIR;
const fs::path BUILD = VH2_BINARY_DIR;
const std::string OLD = BUILD_VERSION;
const std::string NEW = "2099-12-31";



// This build's program with its version stamp replaced by one of the same length.
void restamp(const fs::path& from, const fs::path& to, const std::string& stamp) {
  auto bytes = test::read_file(from);
  const std::string old_stamp = OLD + '\0';
  ASSERT_EQ(stamp.size(), OLD.size());
  int found = 0;
  for (auto at = bytes.find(old_stamp); at != std::string::npos; at = bytes.find(old_stamp, at + 1)) {
    bytes.replace(at, stamp.size(), stamp);
    ++found;
  }
  ASSERT_GT(found, 0) << "no version stamp " << OLD << " in " << from;
  fs::create_directories(to.parent_path());
  std::ofstream(to, std::ios::binary) << bytes;
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

class RoundTrip : public ::testing::Test {
 protected:
  std::string xdotool(const std::vector<std::string>& args, double timeout = 60) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions o;
    o.env = {{"DISPLAY", x.display()}};
    o.timeout = timeout;
    auto r = test::run_process(argv, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  // The game's window, once it shows, with the keyboard handed to it (no
  // window manager runs).
  std::string window() {
    auto found = xdotool({"search", "--sync", "--name", "^Vesper Hollow II$"});
    auto id = found.substr(0, found.find('\n'));
    if (!id.empty()) xdotool({"windowfocus", "--sync", id});
    return id;
  }
  std::string speech() const { return test::read_file(t / "speech.log"); }
  bool spoke(const std::string& text) const { return speech().find("speak(" + text) != std::string::npos; }
  std::size_t where(const std::string& text) const { return speech().find("speak(" + text); }

  test::PrivateXServer x;
  test::TestServers servers;
  test::TempDir t{"vh2roundtrip"};
};

TEST_F(RoundTrip, AnOlderBuildUpdatesItselfRestartsAsTheNewOneAndSaysSo) {
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  ASSERT_TRUE(servers.ok()) << servers.problem();
  ASSERT_EQ(OLD.size(), NEW.size()) << "this test restamps a plain date";
  const auto make = (SOURCE / "scripts" / "make-release").string();
  const auto install = t / "install";

  // The older build, installed from its release zip, with the NVDA stand-in
  // beside it so that everything it says is logged.
  auto r = test::run_process({make, "--build", BUILD.string(), "--tag", OLD, "--out", (t / "old").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(test::extract_release(t / "old" / "VesperHollowII-Linux.zip", install), "");
  fs::create_directories(install / "nvda");
  fs::copy_file(NVDA_DOUBLE_LIB, install / "nvda" / "libnvdaControllerClient.so");

  // The newer build and its release, served by nginx.
  const auto new_build = t / "newbuild";
  ASSERT_NO_FATAL_FAILURE(restamp(BUILD / "play", new_build / "play", NEW));
  fs::copy(BUILD / "hrtf", new_build / "hrtf", fs::copy_options::recursive);
  const auto served = servers.www() / "new";
  r = test::run_process({make, "--build", new_build.string(), "--tag", NEW, "--out", served.string(), "--url",
                         servers.base() + "files/new/VesperHollowII-Linux.zip", "--notes",
                         "Faster doors.\n\nThanks."});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  fs::create_directories(t / "tmp");
  test::ProcessResult result;
  std::thread game([&] {
    test::ProcessOptions o;
    // The hand-off and the restarted game inherit all of this.
    o.env = {{"DISPLAY", x.display()},
             {"SDL_VIDEODRIVER", "x11"},
             {"VH2_AUDIO_OUTPUT", "null"},
             {"ALSOFT_DRIVERS", std::nullopt},
             {"VH2_SILENT", std::nullopt},
             {"XDG_DATA_HOME", (t / "data").string()},
             // The installed copy is not inside the temporary folder: it may update.
             {"TMPDIR", (t / "tmp").string()},
             {"VH2_UPDATE_API", servers.base() + "files/new/latest.json"},
             {"VH2_UPDATE_TEST_CA", servers.ca_file().string()},
             {"VH2_NVDA_RUNNING", "1"},
             {"VH2_NVDA_LOG", (t / "speech.log").string()}};
    o.working_dir = install.string();
    o.timeout = 180;  // a run that never gets its key press fails instead of hanging
    result = test::run_process({(install / "play").string()}, o);
  });

  auto old_window = window();
  const auto offer = "Update available. Version " + NEW + " is available. You have " + OLD +
                     ". What is new: Faster doors. Update now.";
  const bool offered = !old_window.empty() && eventually([&] { return spoke(offer); }, 90);
  if (offered) xdotool({"key", "--window", old_window, "Return"});  // "Update now"
  game.join();
  ASSERT_TRUE(offered) << speech() << result.out << result.err;
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Downloading version " + NEW + ". Press Escape to stop."), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Installing the update. The game will start again in a moment."), std::string::npos)
      << result.out;

  // The hand-off waits for the older build to exit, puts the newer one in and
  // starts it; the newer build says so after its splash.
  const auto updated = "Updated to version " + NEW + ".";
  ASSERT_TRUE(eventually([&] { return spoke(updated); }, 90))
      << speech() << test::read_file(t / "data" / "vesper-hollow-ii" / "updates" / "update.log");
  EXPECT_LT(where(offer), where("Installing the update."));
  EXPECT_LT(where("Installing the update."), where(updated));
  EXPECT_EQ(test::read_file(install / "play"), test::read_file(new_build / "play"));
  EXPECT_EQ(test::read_file(install / "_internal" / "release.txt"), "Vesper Hollow II " + NEW + "\n");
  EXPECT_NE(test::read_file(install / "config" / "settings.json").find("\"lastVersion\": \"" + NEW + "\""),
            std::string::npos);
  EXPECT_TRUE(eventually([&] { return !fs::exists(t / "data" / "vesper-hollow-ii" / "updates" / NEW); }, 30))
      << "the staging folder is removed once the new build runs";

  // Close the newer build from its main menu.
  auto new_window = window();
  ASSERT_FALSE(new_window.empty());
  auto pid_text = xdotool({"getwindowpid", new_window});
  const pid_t pid = static_cast<pid_t>(std::atoi(pid_text.c_str()));
  const bool at_menu = eventually(
      [&] { return speech().find("speak(Vesper Hollow II. ", where(updated)) != std::string::npos; }, 60);
  if (at_menu) {
    xdotool({"key", "--window", new_window, "Up"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"key", "--window", new_window, "Return"});  // "Quit"
  }
  const bool ended = pid > 0 && eventually([&] { return kill(pid, 0) != 0; }, 30);
  if (!ended && pid > 0) kill(pid, SIGKILL);
  EXPECT_TRUE(at_menu) << speech();
  EXPECT_TRUE(ended) << "the restarted game did not close";
  EXPECT_TRUE(spoke("Goodbye.")) << speech();
}

}  // namespace
}  // namespace vh2
