#include "util/fatal_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "util/reporter.h"

namespace vh2 {
namespace {

using test::TempDir;

void fail() { throw std::runtime_error("boom"); }
// A failure that reaches a noexcept boundary ends in std::terminate.
void throw_through_noexcept() noexcept {
  volatile auto call = &fail;
  call();
}

TEST(FatalReport, AFatalSignalOrTerminateLeavesOneEntryAndExitsWithOne) {
  struct Case {
    const char* label;
    std::function<void()> fault;
    const char* logged;  // the entry's line after the stamp
  };
  const Case cases[] = {
      {"invalid memory access", [] { std::raise(SIGSEGV); }, "fatal signal SIGSEGV \\(invalid memory access\\)"},
      {"abort", [] { std::abort(); }, "fatal signal SIGABRT \\(aborted\\)"},
      {"bus error", [] { std::raise(SIGBUS); }, "fatal signal SIGBUS \\(bus error\\)"},
      {"arithmetic error", [] { std::raise(SIGFPE); }, "fatal signal SIGFPE \\(arithmetic error\\)"},
      {"terminate", [] { std::terminate(); }, "std::terminate"},
      {"an exception through noexcept", [] { throw_through_noexcept(); },
       "std::terminate after an uncaught std::runtime_error: boom"},
  };
  // The child is a fork of this process, so it writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The data folder of a fresh install does not exist yet.
    const auto log = dir / "data" / "crash.log";
    EXPECT_EXIT(
        {
          install_fatal_handlers(log);
          c.fault();
        },
        ::testing::ExitedWithCode(1), "This stopped with an error: ");
    const std::string text = test::read_file(log);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(std::string("--- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n") + c.logged + "\n")))
        << text;
  }
}

// Output into a pipe whose reader has gone (play | head) is no fatal signal:
// the write fails, the run goes on without a console, and ends as it would.
TEST(FatalReport, AClosedPipeOnTheOutputEndsNothing) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(
      {
        install_fatal_handlers(dir / "crash.log");
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(3);
        ::close(ends[0]);
        ::dup2(ends[1], 1);
        for (int i = 0; i < 3; ++i) console_print("Goodbye.");
        std::fputs("went on\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "went on");
  EXPECT_FALSE(std::filesystem::exists(dir / "crash.log"));
}

}  // namespace
}  // namespace vh2
