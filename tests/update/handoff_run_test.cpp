// The POSIX hand-off script run for real against a fake install folder: a game
// that exits late, a file that cannot be replaced (the restore path), and the
// restarted program being the new one.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "update/handoff.h"
#include "update/staging.h"

namespace vh2::update {
namespace {

using test::TempDir;
using Clock = std::chrono::steady_clock;

// A game that records which build of it ran.
std::string game(const std::string& build) { return "#!/bin/sh\necho " + build + " >> ran.txt\n"; }

void write(const fs::path& p, const std::string& text, bool executable = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  // Replaces the whole mode rather than adding to it: the file ends up as 0750.
  if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Looks every 50 ms, because the hand-off goes on in a process of its own after apply has
// returned.
bool wait_for(const std::function<bool()>& done, double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look, so that something finished during the final sleep still counts.
  return done();
}

bool is_executable(const fs::path& p) {
  return (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Each test gets a new install folder with an old build and a staged update beside it. The files
// cover the four cases: play is replaced, new.so is added, old.so is removed, and kept.so and the
// settings stay untouched.
class Handoff : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.install_dir = dir_ / "install";
    setup_.user_dir = dir_ / "user";
    setup_.running_exe = setup_.install_dir / "play";
    setup_.game_exe = "play";
    setup_.version = "2026-09-29";
    setup_.handoff = HandoffKind::PosixShell;
    write(setup_.install_dir / "play", game("old"), true);
    write(setup_.install_dir / "_internal/old.so", "old library");
    write(setup_.install_dir / "_internal/kept.so", "kept library");
    write(setup_.install_dir / "config/settings.json", "{}");
    staging_ = setup_.staging_dir("2026-10-01");
    write(payload_dir(staging_) / "play", game("new"), true);
    write(payload_dir(staging_) / "_internal/new.so", "new library");
    // Comes after the payload is written, because the list of files is read from the payload
    // folder at this point.
    write_ready_marker(staging_, "2026-10-01", {"_internal/old.so"}, payload_files(payload_dir(staging_)));
  }

  // The fake game appends to ran.txt in its working folder, so finding the file here also shows
  // that the program was started in the install folder. Empty until it has run.
  std::string ran() const { return test::read_file(setup_.install_dir / "ran.txt"); }
  std::string log() const { return test::read_file(setup_.log_path()); }

  TempDir dir_{"vh2handoff"};
  UpdateSetup setup_;
  fs::path staging_;
};

TEST_F(Handoff, WaitsForTheGameThenPutsTheUpdateInAndStartsTheNewBuild) {
  // The game is still running when the hand-off starts and exits 1.5 s later.
  pid_t late = fork();
  if (late == 0) {
    execlp("sleep", "sleep", "1.5", static_cast<char*>(nullptr));
    _exit(127);
  }
  // A child that has exited keeps its process id until it is waited for, so without this thread
  // the game would still seem to be there after its 1.5 s.
  std::thread reaper([late] {
    int status = 0;
    waitpid(late, &status, 0);
  });
  setup_.pid = late;
  auto start = Clock::now();
  apply(setup_, staging_, {"_internal/old.so"});
  // Looked at while the sleep still runs: the backup has to be there before the game has closed.
  EXPECT_TRUE(fs::exists(backup_dir(staging_) / "play"));
  EXPECT_FALSE(fs::exists(backup_dir(staging_) / "_internal/new.so"));  // new in the update: nothing to back up
  // Has to end well inside the 1.5 s of the sleep; 0.7 s leaves about 0.8 s for apply and the
  // checks around it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(test::read_file(setup_.install_dir / "play"), game("old")) << "replaced while the game was running";
  reaper.join();

  // Both are waited for, since the new build's start and the removal of the staging folder need
  // not be seen at the same moment. On failure the hand-off's log is printed.
  ASSERT_TRUE(wait_for([&] { return !ran().empty() && !fs::exists(staging_); }, 30)) << log();
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 1.5);
  // The game appends, so a second start would show as "new\nnew\n" and an old build as "old\n".
  EXPECT_EQ(ran(), "new\n");
  EXPECT_EQ(test::read_file(setup_.install_dir / "play"), game("new"));
  EXPECT_TRUE(is_executable(setup_.install_dir / "play"));
  EXPECT_EQ(test::read_file(setup_.install_dir / "_internal/new.so"), "new library");
  EXPECT_FALSE(fs::exists(setup_.install_dir / "_internal/old.so"));
  EXPECT_EQ(test::read_file(setup_.install_dir / "_internal/kept.so"), "kept library");
  EXPECT_EQ(test::read_file(setup_.install_dir / "config/settings.json"), "{}");
  auto text = log();
  EXPECT_NE(text.find(" hand-off: waiting for the game to close\n"), std::string::npos);
  EXPECT_NE(text.find(" hand-off: installed; starting the game\n"), std::string::npos);
  EXPECT_NE(text.find("hand-off started for "), std::string::npos);
  // Nothing but the listed files was written into the install folder.
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(setup_.install_dir)) {
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative(setup_.install_dir).generic_string());
  }
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"_internal/kept.so", "_internal/new.so", "config/settings.json", "play",
                                             "ran.txt"}));
}

TEST_F(Handoff, AFileThatCannotBeReplacedPutsTheOldFilesBack) {
  // A folder stands where the update wants a file: every attempt fails.
  fs::create_directories(setup_.install_dir / "_internal/new.so/inside");
  // Kept low so that giving up comes soon, and so that the log can be checked for exactly two
  // attempts.
  setup_.handoff_attempts = 2;
  // This child has exited and been waited for before apply runs, so the hand-off is given the id
  // of a game that is already gone.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  int status = 0;
  waitpid(gone, &status, 0);
  setup_.pid = gone;
  apply(setup_, staging_, {"_internal/old.so"});

  // Unlike the other tests, this one waits only for the restart and expects nothing of the staging
  // folder.
  ASSERT_TRUE(wait_for([&] { return !ran().empty(); }, 30)) << log();
  EXPECT_EQ(ran(), "old\n");
  EXPECT_EQ(test::read_file(setup_.install_dir / "play"), game("old"));
  EXPECT_TRUE(is_executable(setup_.install_dir / "play"));
  EXPECT_EQ(test::read_file(setup_.install_dir / "_internal/old.so"), "old library");
  auto text = log();
  EXPECT_NE(text.find(" hand-off: attempt 1 failed: a folder is in the way: _internal/new.so\n"), std::string::npos);
  EXPECT_NE(text.find(" hand-off: attempt 2 failed: "), std::string::npos);
  // npos is wanted here: a third attempt would mean that handoff_attempts was not kept to.
  EXPECT_EQ(text.find(" hand-off: attempt 3 failed: "), std::string::npos);
  EXPECT_NE(text.find(" hand-off: could not put the update in; putting the old files back\n"), std::string::npos);
  // No half-copied file is left beside its target.
  for (const auto& e : fs::recursive_directory_iterator(setup_.install_dir)) {
    EXPECT_EQ(e.path().string().find(".vh2-new"), std::string::npos) << e.path();
  }
}

TEST_F(Handoff, FolderNamesWithQuotesAndNonAsciiLettersReachTheScript) {
  // An apostrophe, double quotes, spaces, a UTF-8 letter and $HOME in one name: a shell that saw
  // it unquoted would split it at the spaces and put the home folder in place of $HOME.
  setup_.install_dir = dir_ / "J\xC3\xBCrgen's \"Games\" $HOME";
  write(setup_.install_dir / "play", game("old"), true);
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  int status = 0;
  waitpid(gone, &status, 0);
  setup_.pid = gone;
  // The list of files to remove is empty, as this folder starts with nothing but play in it.
  apply(setup_, staging_, {});
  ASSERT_TRUE(wait_for([&] { return !ran().empty() && !fs::exists(staging_); }, 30)) << log();
  EXPECT_EQ(ran(), "new\n");
  EXPECT_EQ(test::read_file(setup_.install_dir / "_internal/new.so"), "new library");
}

}  // namespace
}  // namespace vh2::update
