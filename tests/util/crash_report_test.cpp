/*
 * Runs small main functions through the crash guard and checks what a failure leaves behind: the
 * exit code, the log entry, the printed trace and the spoken lines. The fixture passes run a
 * speech backend that only records its text, and captures standard output around the call. The
 * CrashLog tests call append_crash_log directly, to see which paths it creates, accepts or
 * refuses.
 */
#include "util/crash_report.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

using test::TempDir;

// The guard receives this backend as a unique_ptr and may destroy it before the test looks. The
// lines therefore live in a shared vector that the fixture also holds.
struct Spoken : SpeechBackend {
  explicit Spoken(std::shared_ptr<std::vector<std::string>> lines) : lines(std::move(lines)) {}
  bool speak(const std::string& text, bool) override {
    lines->push_back(text);
    return true;
  }
  std::shared_ptr<std::vector<std::string>> lines;
};

class CrashGuard : public ::testing::Test {
 protected:
  TempDir dir;
  std::shared_ptr<std::vector<std::string>> spoken = std::make_shared<std::vector<std::string>>();
  BackendFactory factory() {
    // A local copy lets the lambda capture the pointer by value, so the factory does not depend on
    // the fixture.
    auto s = spoken;
    return [s] { return std::make_unique<Spoken>(s); };
  }
  // Each call overwrites printed, while spoken keeps growing within a test, so check both before
  // running a second failure.
  int run_with(const MainFunction& main, const std::filesystem::path& log) {
    testing::internal::CaptureStdout();
    int code = run(main, factory(), true, [log] { return log; });
    printed = testing::internal::GetCapturedStdout();
    return code;
  }
  std::string printed;
};

TEST_F(CrashGuard, NormalReturnIsTheExitCode) {
  EXPECT_EQ(run_with([](Reporter&) { return 0; }, dir / "crash.log"), 0);
  EXPECT_EQ(run_with([](Reporter&) { return 3; }, dir / "crash.log"), 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "crash.log"));
}

TEST_F(CrashGuard, EscapingFailureIsLoggedSpokenAndExitsWithOne) {
  auto log = dir / "crash.log";
  // The spoken line carries the message alone; the log and the trace also name the exception's
  // type.
  int code = run_with([](Reporter&) -> int { throw std::runtime_error("No level named vh2_9."); }, log);
  EXPECT_EQ(code, 1);
  // The captured output is a file, not a terminal: no one reads the trace
  // there, so the log's path is spoken too.
  EXPECT_EQ(*spoken, (std::vector<std::string>{"This stopped with an error: No level named vh2_9.",
                                               "The details were written to " + log.string()}));
  // regex_match must cover the whole text, so this also proves that the log holds exactly one
  // entry, a stamp line and a trace line.
  auto text = test::read_file(log);
  EXPECT_TRUE(std::regex_match(text, std::regex("--- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"
                                                "std::runtime_error: No level named vh2_9\\.\n")))
      << text;
  // The trace is printed after an empty line.
  EXPECT_NE(printed.find("\nstd::runtime_error: No level named vh2_9.\n"), std::string::npos) << printed;

  // A second failure appends.
  run_with([](Reporter&) -> int { throw std::logic_error("again"); }, log);
  // rfind with position 0 tests for a prefix: the first entry must still stand unchanged at the
  // start.
  auto again = test::read_file(log);
  EXPECT_EQ(again.rfind(text, 0), 0u);
  EXPECT_NE(again.find("std::logic_error: again\n"), std::string::npos);
}

TEST_F(CrashGuard, NestedCausesAreInTheTrace) {
  auto log = dir / "crash.log";
  run_with(
      [](Reporter&) -> int {
        // throw_with_nested keeps the exception being handled inside the new one. The log lists
        // the outer failure first and its cause after it, while speech gives only the outer
        // message.
        try {
          throw std::runtime_error("not valid JSON");
        } catch (...) {
          std::throw_with_nested(std::runtime_error("cannot load vh2_1"));
        }
      },
      log);
  auto text = test::read_file(log);
  EXPECT_NE(text.find("cannot load vh2_1\ncaused by: std::runtime_error: not valid JSON"), std::string::npos) << text;
  // Stops the test here on a wrong count, as front() on an empty vector is undefined.
  ASSERT_EQ(spoken->size(), 2u);
  EXPECT_EQ(spoken->front(), "This stopped with an error: cannot load vh2_1");
}

TEST_F(CrashGuard, UnwritableCrashLogStillEndsWithOneAndTheSpokenError) {
  // Nothing can be created under /proc, so the append fails.
  int code = run_with([](Reporter&) -> int { throw std::runtime_error("boom"); }, "/proc/vh2/crash.log");
  EXPECT_EQ(code, 1);
  // One line instead of two: with nothing written, no log path may be announced.
  ASSERT_EQ(spoken->size(), 1u);
  EXPECT_EQ(spoken->back(), "This stopped with an error: boom");
}

TEST_F(CrashGuard, NonStandardFailuresAreReportedToo) {
  // An int carries no message and is no std::exception, so a fixed text stands in. The log is
  // still written, hence two spoken lines.
  EXPECT_EQ(run_with([](Reporter&) -> int { throw 42; }, dir / "crash.log"), 1);
  ASSERT_EQ(spoken->size(), 2u);
  EXPECT_EQ(spoken->front(), "This stopped with an error: unknown failure");
}

TEST(CrashLog, AppendReportsThePathOrNothing) {
  TempDir dir;
  EXPECT_EQ(append_crash_log(dir / "crash.log", "x"), dir / "crash.log");
  EXPECT_EQ(append_crash_log(dir / "new" / "crash.log", "x"), dir / "new" / "crash.log");  // folder made
  EXPECT_FALSE(append_crash_log("/proc/vh2/crash.log", "x"));
  EXPECT_FALSE(append_crash_log(dir.path(), "x"));  // a folder, not a file
}

// A link in the log's place, dangling or not, is refused: the log is written
// nowhere the player did not put it. A new log is the player's alone.
TEST(CrashLog, ALinkIsRefusedAndANewLogIsPrivate) {
  TempDir dir;
  // Opening a dangling link for writing would create its target, so the missing nowhere.txt shows
  // that the link was not followed.
  std::filesystem::create_symlink(dir / "nowhere.txt", dir / "crash.log");
  EXPECT_FALSE(append_crash_log(dir / "crash.log", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.txt"));
  const auto target = dir.write("kept.txt", "mine\n");
  std::filesystem::create_symlink(target, dir / "second.log");
  EXPECT_FALSE(append_crash_log(dir / "second.log", "x"));
  EXPECT_EQ(test::read_file(target), "mine\n");

  // With the mask at 0 the file gets exactly the permissions it was created with; a strict mask
  // such as 077 could hide a mode that is too open. The mask belongs to the whole process, so it
  // is put back at once, and the check between is an EXPECT so that a failure cannot skip that.
  const mode_t saved = ::umask(0);
  EXPECT_TRUE(append_crash_log(dir / "fresh.log", "x"));
  ::umask(saved);
  EXPECT_EQ(std::filesystem::status(dir / "fresh.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace vh2
