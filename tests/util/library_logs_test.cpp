// ALSA's complaints and OpenAL Soft's log go to files in the given folder, not
// to the terminal: ALSA through its error handler (a PCM that does not exist
// makes it complain), OpenAL Soft through the variable it reads as it loads.
#include "util/library_logs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

TEST(LibraryLogs, AlsaAndOpenAlWriteIntoTheFolderNotTheTerminal) {
  test::TempDir dir{"vh2-liblogs"};
  unsetenv("ALSOFT_LOGFILE");
  send_library_logs_to(dir.path());
  EXPECT_EQ(std::string(std::getenv("ALSOFT_LOGFILE")), (dir / OPENAL_LOG).string());

  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(alsa, nullptr) << "ALSA was not loaded for its handler";
  using Open = int (*)(void**, const char*, int, int);
  auto open = reinterpret_cast<Open>(::dlsym(alsa, "snd_pcm_open"));
  ASSERT_NE(open, nullptr);
  testing::internal::CaptureStderr();
  void* pcm = nullptr;
  EXPECT_LT(open(&pcm, "vh2_no_such_pcm", 0, 0), 0);
  const auto terminal = testing::internal::GetCapturedStderr();
  EXPECT_EQ(terminal.find("ALSA lib"), std::string::npos) << terminal;
  const auto logged = test::read_file(dir / ALSA_LOG);
  EXPECT_NE(logged.find("ALSA lib "), std::string::npos) << logged;
  EXPECT_NE(logged.find("vh2_no_such_pcm"), std::string::npos) << logged;

  // A file the player named stays theirs.
  setenv("ALSOFT_LOGFILE", "/elsewhere/openal.log", 1);
  send_library_logs_to(dir.path());
  EXPECT_EQ(std::string(std::getenv("ALSOFT_LOGFILE")), "/elsewhere/openal.log");
  unsetenv("ALSOFT_LOGFILE");
}

}  // namespace
}  // namespace vh2
