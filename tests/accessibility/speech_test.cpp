/*
 * Checks how a speech backend is chosen by name and how the NVDA backend turns its calls into
 * those of the client library. The NVDA tests load a double of that library, steer it through
 * environment variables and read back the log it keeps. The speech-dispatcher tests aim the client
 * at a Unix socket through SPEECHD_ADDRESS. These variables belong to the whole process, so each
 * must be set before the call it is to affect.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "accessibility/nvda_speech.h"
#include "accessibility/speech_factory.h"
#include "tests/support/temp_dir.h"
#include "util/dynamic_library.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;

class NvdaDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opening the same file again gives the same loaded copy, so the log is shared.
    lib = DynamicLibrary(fs::path(NVDA_DOUBLE_DIR) / NvdaSpeech::library_name());
    // The log is a static buffer in the library, so without this the calls of an earlier test in
    // the same process would still be in it.
    lib.function<void (*)()>("nvda_double_reset")();
    // The double reads its variables on every call, so a test can change the answers halfway
    // through.
    setenv("VH2_NVDA_RUNNING", "1", 1);
    unsetenv("VH2_NVDA_SPEAK_RESULT");
  }
  void TearDown() override { unsetenv("VH2_NVDA_RUNNING"); }
  std::string log() const { return lib.function<const char* (*)()>("nvda_double_log")(); }
  SpeechOptions with_double() const { return {std::vector<fs::path>{NVDA_DOUBLE_DIR}}; }

  DynamicLibrary lib;
};

TEST_F(NvdaDouble, RunningScreenReaderIsChosen) {
  auto b = best_speech_backend({"nvda", "null"}, with_double());
  EXPECT_EQ(b->name(), "nvda");
  EXPECT_EQ(log(), "test;");
}

TEST_F(NvdaDouble, NotRunningMovesOnToTheNextBackend) {
  setenv("VH2_NVDA_RUNNING", "0", 1);
  auto b = best_speech_backend({"nvda", "null"}, with_double());
  EXPECT_EQ(b->name(), "null");
  // With "0" testIfRunning answers 1. It is asked once, and nothing is spoken through a client
  // that is not running.
  EXPECT_EQ(log(), "test;");
}

TEST_F(NvdaDouble, FirstFolderHoldingTheLibraryWins) {
  test::TempDir empty;
  auto b = best_speech_backend({"nvda", "null"}, {std::vector<fs::path>{empty.path(), NVDA_DOUBLE_DIR}});
  EXPECT_EQ(b->name(), "nvda");
  // No folder holds it: skipped without loading anything.
  auto none = best_speech_backend({"nvda", "null"}, {std::vector<fs::path>{empty.path()}});
  EXPECT_EQ(none->name(), "null");
}

TEST_F(NvdaDouble, SpeakWithInterruptCancelsFirstAndSendsUtf16) {
  NvdaSpeech nvda({NVDA_DOUBLE_DIR});
  // Clears what making the backend logged, so that the log below holds only the four calls of this
  // test.
  lib.function<void (*)()>("nvda_double_reset")();
  EXPECT_TRUE(nvda.speak("Main menu", true));
  // The last character, U+1F3A7, does not fit one UTF-16 unit: it goes out as the pair D83C DFA7,
  // which the double joins again into the same four UTF-8 bytes.
  EXPECT_TRUE(nvda.speak("Caf\xc3\xa9 \xf0\x9f\x8e\xa7", false));
  EXPECT_TRUE(nvda.braille("Play"));
  EXPECT_TRUE(nvda.cancel());
  EXPECT_EQ(log(), "cancel;speak(Main menu);speak(Caf\xc3\xa9 \xf0\x9f\x8e\xa7);braille(Play);cancel;");
}

TEST_F(NvdaDouble, ReturnCodesMapToTrueAndFalse) {
  NvdaSpeech nvda({NVDA_DOUBLE_DIR});
  // The client answers 0 for success, so 5 must come back as false.
  setenv("VH2_NVDA_SPEAK_RESULT", "5", 1);
  EXPECT_FALSE(nvda.speak("x"));
  setenv("VH2_NVDA_SPEAK_RESULT", "0", 1);
  EXPECT_TRUE(nvda.speak("x"));
  nvda.close();
  EXPECT_FALSE(nvda.speak("after close"));
}

TEST(SpeechFactory, NullAlwaysWorksAndRecords) {
  auto b = best_speech_backend({}, {});
  ASSERT_EQ(b->name(), "null");
  EXPECT_TRUE(b->speak("one", true));
  EXPECT_TRUE(b->speak("two", true));
  // The null backend keeps every line, even those that a later one interrupts. The cast relies on
  // the name asserted above.
  EXPECT_EQ(static_cast<NullSpeech&>(*b).spoken, (std::vector<std::string>{"one", "two"}));
}

TEST(SpeechFactory, BackendsOfOtherPlatformsAreSkipped) {
  EXPECT_THROW(create_speech_backend("sapi"), std::runtime_error);
  EXPECT_THROW(create_speech_backend("voiceover"), std::runtime_error);
  EXPECT_EQ(best_speech_backend({"sapi", "voiceover", "null"})->name(), "null");
}

TEST(SpeechFactory, SpeechDispatcherWithNoServerMovesOn) {
  test::TempDir dir;
  // Point the client at a socket nobody listens on.
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir / "none.sock").string()).c_str(), 1);
  EXPECT_THROW(create_speech_backend("speechd"), std::runtime_error);
  // The failure that create_speech_backend throws is caught here, and the next name in the list is
  // tried.
  EXPECT_EQ(best_speech_backend({"speechd", "null"})->name(), "null");
  unsetenv("SPEECHD_ADDRESS");
}

// A server that takes the connection and never answers (one whose sound
// output failed does this) must not hold the game before its first word.
TEST(SpeechFactory, SpeechDispatcherThatNeverAnswersMovesOn) {
  test::TempDir dir;
  const auto path = (dir / "silent.sock").string();
  int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 4), 0);  // connections wait in the backlog, unanswered
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(create_speech_backend("speechd"), std::runtime_error);
  EXPECT_EQ(best_speech_backend({"speechd", "null"})->name(), "null");
  // Two connection attempts run into the silent server, so this limit covers both waits together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  unsetenv("SPEECHD_ADDRESS");
  ::close(server);
}

}  // namespace
}  // namespace vh2
