#include "util/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "util/host.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::map<std::string, std::string> probe(const fs::path& exe, const std::map<std::string, std::optional<std::string>>& env,
                                         bool as_nobody = false) {
  std::vector<std::string> argv;
  if (as_nobody) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(exe.string());
  test::ProcessOptions opts;
  opts.env = env;
  auto r = test::run_process(argv, opts);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

fs::path copy_probe_to(const fs::path& folder) {
  fs::create_directories(folder);
  auto exe = folder / "paths_probe";
  fs::copy_file(PATHS_PROBE, exe, fs::copy_options::overwrite_existing);
  return exe;
}

TEST(Paths, DevelopmentRunUsesTheProjectFolder) {
  EXPECT_TRUE(paths::is_development_run());
  EXPECT_EQ(paths::resource_root(), fs::path(VH2_SOURCE_DIR));
  EXPECT_EQ(paths::writable_root(), fs::path(VH2_SOURCE_DIR));
  EXPECT_FALSE(paths::running_from_throwaway());
  EXPECT_EQ(paths::resource({"levels", "x.json"}), fs::path(VH2_SOURCE_DIR) / "levels" / "x.json");
  EXPECT_EQ(paths::crash_log_path(), fs::path(VH2_SOURCE_DIR) / "crash.log");
}

TEST(Paths, PlatformDecisions) {
  EXPECT_EQ(host::platform(), host::Platform::Linux);
  EXPECT_TRUE(host::is_ported());
  EXPECT_EQ(host::speech_backend_order(), (std::vector<std::string>{"nvda", "speechd", "null"}));
}

TEST(Paths, ThrowawayFolders) {
  TempDir tmp;
  EXPECT_TRUE(paths::folder_is_throwaway(tmp.path()));  // inside the temporary folder
  EXPECT_TRUE(paths::folder_is_throwaway("/proc"));      // nothing can be created there
  EXPECT_TRUE(paths::folder_is_throwaway(tmp / "missing"));
  // A writable folder outside the temporary folder is not throwaway. The clone
  // itself may sit under /tmp, so the test names another temporary folder.
  TempDir other_tmp{"vh2-othertmp"};
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", other_tmp.path().c_str(), 1);
  EXPECT_FALSE(paths::folder_is_throwaway(tmp.path()));
  EXPECT_TRUE(paths::folder_is_throwaway(other_tmp / "inside"));
  fs::create_directories(other_tmp / "inside");
  EXPECT_TRUE(paths::folder_is_throwaway(other_tmp / "inside"));
  if (saved.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", saved.c_str(), 1);
  // The write test cleans up after itself.
  EXPECT_FALSE(fs::exists(tmp / ".vesperhollow2_write_test"));
}

// The OpenAL configuration's folder belongs to the user alone: the runtime
// folder's, else one named with the user id in the temporary folder. Sets the
// two variables for the test's span.
class ConfigFolder : public ::testing::Test {
 protected:
  TempDir runtime{"vh2-runtime"};
  TempDir tmp{"vh2-conftmp"};
  std::string saved_runtime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  std::string saved_tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  fs::path tmp_folder = tmp.path() / ("vesperhollow2-" + std::to_string(getuid()));
  void SetUp() override { setenv("TMPDIR", tmp.path().c_str(), 1); }
  void TearDown() override {
    for (auto [name, value] : {std::pair{"XDG_RUNTIME_DIR", &saved_runtime}, std::pair{"TMPDIR", &saved_tmp}}) {
      if (value->empty()) unsetenv(name);
      else setenv(name, value->c_str(), 1);
    }
    unsetenv(paths::PRIVATE_TMP_ENV);
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
};

TEST_F(ConfigFolder, IsAPrivateFolderOfTheUser) {
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  auto p = paths::config_path();
  EXPECT_EQ(p, runtime.path() / "vesperhollow2" / "alsoft.ini");
  EXPECT_EQ(mode_of(p.parent_path()), 0700u);

  unsetenv("XDG_RUNTIME_DIR");
  p = paths::config_path();
  EXPECT_EQ(p, tmp_folder / "alsoft.ini");
  EXPECT_EQ(mode_of(tmp_folder), 0700u);
  // A folder of the user's left open to others is closed again.
  fs::permissions(tmp_folder, fs::perms::all);
  EXPECT_EQ(paths::config_path(), tmp_folder / "alsoft.ini");
  EXPECT_EQ(mode_of(tmp_folder), 0700u);
}

// A link, or a folder another user made first under the usual name, is never
// used; nor does it stop the game: a folder of a unique name, made private in
// one step, serves, and the run remembers it.
TEST_F(ConfigFolder, ALinkOrSomeoneElsesFolderGivesWayToAPrivateFolderOfAUniqueName) {
  unsetenv("XDG_RUNTIME_DIR");
  TempDir elsewhere{"vh2-elsewhere"};
  fs::create_directory_symlink(elsewhere.path(), tmp_folder);
  const auto expect_unique_private_folder = [&] {
    const auto p = paths::config_path();
    const auto folder = p.parent_path();
    EXPECT_EQ(p.filename(), "alsoft.ini");
    EXPECT_EQ(folder.parent_path(), tmp.path());
    EXPECT_EQ(folder.filename().string().rfind(tmp_folder.filename().string() + "-", 0), 0u) << folder;
    EXPECT_FALSE(fs::is_symlink(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
    ASSERT_NE(getenv(paths::PRIVATE_TMP_ENV), nullptr);
    EXPECT_EQ(fs::path(getenv(paths::PRIVATE_TMP_ENV)), folder);
    // Asked again, the run answers the same folder.
    EXPECT_EQ(paths::config_path(), p);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  };
  expect_unique_private_folder();
  unsetenv(paths::PRIVATE_TMP_ENV);
  fs::remove(tmp_folder);
  // The runtime folder is tried first and the temporary folder's then.
  fs::create_directory_symlink(elsewhere.path(), runtime.path() / "vesperhollow2");
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_EQ(paths::config_path(), tmp_folder / "alsoft.ini");
  if (getuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
  fs::remove(tmp_folder);
  fs::create_directory(tmp_folder);
  ASSERT_EQ(chown(tmp_folder.c_str(), 4242, 4242), 0);
  unsetenv("XDG_RUNTIME_DIR");
  expect_unique_private_folder();
}

TEST(Paths, HrtfFolderFallsBackToTheBuildTree) {
  // The project keeps no hrtf/ of its own, so a development run uses its build tree's.
  ASSERT_FALSE(fs::exists(fs::path(VH2_SOURCE_DIR) / "hrtf"));
  EXPECT_EQ(paths::hrtf_dir(), fs::path(VH2_BINARY_DIR) / "hrtf");
}

class InstalledLayout : public ::testing::Test {
 protected:
  TempDir data_home{"vh2-xdg"};
  // The probe is told of a temporary folder of its own, so that folders made
  // by the test elsewhere count as ordinary ones wherever the build tree is.
  TempDir probe_tmp{"vh2-probetmp"};
  std::map<std::string, std::optional<std::string>> env() const {
    return {{"XDG_DATA_HOME", data_home.path().string()},
            {"HOME", data_home.path().string()},
            {"TMPDIR", probe_tmp.path().string()}};
  }
};

TEST_F(InstalledLayout, OwnFolderIsTheWritableRoot) {
  TempDir install{"vh2-install"};
  fs::path folder = install / "Vesper Hollow II";
  auto exe = copy_probe_to(folder);
  auto out = probe(exe, env());
  EXPECT_EQ(out["development"], "0");
  EXPECT_EQ(out["throwaway"], "0");
  EXPECT_EQ(out["resource"], folder.string());
  EXPECT_EQ(out["writable"], folder.string());
  EXPECT_EQ(out["hrtf"], (folder / "build" / "hrtf").string());
}

TEST_F(InstalledLayout, InsideTheTemporaryFolderWritesToTheUserDataFolder) {
  auto unpacked = probe_tmp.path() / "Temp1_download.zip";
  auto exe = copy_probe_to(unpacked / "Vesper Hollow II");
  auto out = probe(exe, env());
  EXPECT_EQ(out["throwaway"], "1");
  EXPECT_EQ(out["resource"], (unpacked / "Vesper Hollow II").string());
  EXPECT_EQ(out["writable"], (data_home.path() / "vesper-hollow-ii").string());
}

TEST_F(InstalledLayout, UserDataFolderFallsBackToHome) {
  auto exe = copy_probe_to(probe_tmp / "unzipped");
  auto e = env();
  e["XDG_DATA_HOME"] = std::nullopt;
  auto out = probe(exe, e);
  EXPECT_EQ(out["writable"], (data_home.path() / ".local" / "share" / "vesper-hollow-ii").string());
}

TEST_F(InstalledLayout, UnwritableFolderWritesToTheUserDataFolder) {
  TempDir install{"vh2-install"};
  fs::path folder = install / "readonly";
  auto exe = copy_probe_to(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root writes anywhere, so as root the probe runs as an ordinary user instead.
  bool as_nobody = geteuid() == 0;
  fs::permissions(install.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(data_home.path(), fs::perms::all);
  fs::permissions(probe_tmp.path(), fs::perms::all);
  auto out = probe(exe, env(), as_nobody);
  EXPECT_EQ(out["throwaway"], "1");
  EXPECT_EQ(out["writable"], (data_home.path() / "vesper-hollow-ii").string());
  fs::permissions(folder, fs::perms::owner_all);
}

// Without HOME and XDG_DATA_HOME, in a folder it cannot write to, the game
// finds the user's home in the password database; a user with none gets a
// clear error. Never the folder it was started from.
TEST_F(InstalledLayout, WithoutHomeThePasswordDatabaseNamesItElseAClearError) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the probe as another user";
  TempDir install{"vh2-install"};
  auto exe = copy_probe_to(install / "readonly");
  auto e = env();
  e["XDG_DATA_HOME"] = std::nullopt;
  e["HOME"] = std::nullopt;
  fs::permissions(probe_tmp.path(), fs::perms::all);
  auto out = probe(exe, e, /*as_nobody=*/true);
  EXPECT_EQ(out["throwaway"], "1");
  EXPECT_EQ(out["writable"], (fs::path(getpwuid(65534)->pw_dir) / ".local" / "share" / "vesper-hollow-ii").string());

  ASSERT_EQ(getpwuid(4242), nullptr) << "a user without an entry is needed";
  test::ProcessOptions opts;
  opts.env = e;
  auto r = test::run_process({"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups", exe.string()}, opts);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("writable="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error=There is no home folder to keep your progress in: HOME is not set"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vh2
