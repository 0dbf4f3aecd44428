// The speech-dispatcher backend against a stand-in server on a Unix socket:
// one that answers, one that answers late, and ones that fall silent, as a
// real server does when its sound output cannot open. Whatever the server
// does, a caller (the frame loop) gets its answer at once and closing ends
// promptly; a silent server is named once on the console.
#include "accessibility/speechd_speech.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "tests/support/ssip_stand_in.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

using namespace std::chrono_literals;

// Shorter than the game's own limit, so that a silent server is found out quickly.
constexpr auto ANSWER_LIMIT = 1000ms;
constexpr const char* SILENT_NOTE = "The speech server stopped answering, so from now on lines are only printed.";

// Runs `work` on a thread of its own; false when it has not finished within
// `seconds` (it is then left behind rather than waited for).
bool finishes_within(double seconds, std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SpeechdAgainstStandIn : public ::testing::Test {
 protected:
  void start(test::SsipStandIn::Behaviour behaviour) {
    server.reset();  // the one before removes its socket as it goes
    server = std::make_unique<test::SsipStandIn>(dir / "speechd.sock", behaviour);
    ASSERT_TRUE(server->listening());
    setenv("SPEECHD_ADDRESS", server->address().c_str(), 1);
  }
  void TearDown() override { unsetenv("SPEECHD_ADDRESS"); }

  test::TempDir dir{"vh2-ssip"};
  std::unique_ptr<test::SsipStandIn> server;
};

TEST_F(SpeechdAgainstStandIn, LinesQueueOrInterruptAsAskedAndReachTheServerInOrder) {
  start({});
  SpeechdSpeech speech;
  EXPECT_TRUE(speech.speak("This stopped with an error: boom", true));
  EXPECT_TRUE(speech.speak("The details were written to crash.log", false));
  ASSERT_TRUE(server->wait_for("SPEAK The details were written to crash.log", 5));
  EXPECT_TRUE(speech.speak(".hidden\nsecond line", true));
  ASSERT_TRUE(server->wait_for("SPEAK .hidden\nsecond line", 5));
  speech.close();
  EXPECT_EQ(server->log(),
            (std::vector<std::string>{"CANCEL", "SPEAK This stopped with an error: boom",
                                      "SPEAK The details were written to crash.log", "CANCEL",
                                      "SPEAK .hidden\nsecond line"}));
}

// The frame loop says a line per key press; the server is late, or stops
// answering after introducing itself, or after the first line. Every call
// returns at once, closing is prompt, and a silent server is named once.
TEST_F(SpeechdAgainstStandIn, ASlowOrSilentServerNeverHoldsTheCaller) {
  struct Case {
    const char* name;
    test::SsipStandIn::Behaviour behaviour;
    bool falls_silent;
  } cases[] = {
      {"slow", {100ms, INT_MAX}, false},
      {"silent after the introduction", {0ms, 2}, true},
      {"silent after the first line", {0ms, 4}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.behaviour);
    testing::internal::CaptureStdout();
    auto speech = std::make_unique<SpeechdSpeech>(ANSWER_LIMIT);
    // A menu walked quickly: each row interrupts the one before.
    EXPECT_TRUE(finishes_within(3, [&] {
      for (int i = 0; i < 40; ++i) {
        speech->speak("Row " + std::to_string(i), true);
        std::this_thread::sleep_for(10ms);
      }
    }));
    if (c.falls_silent) {
      // The thread that talks to the server gives up on it: lines are refused.
      bool refused = false;
      for (int i = 0; i < 100 && !refused; ++i) {
        refused = !speech->speak("Goodbye.", true);
        if (!refused) std::this_thread::sleep_for(50ms);
      }
      EXPECT_TRUE(refused);
    } else {
      // The last row is spoken; stale rows were dropped, not queued up.
      EXPECT_TRUE(server->wait_for("SPEAK Row 39", 10));
      EXPECT_LT(server->log().size(), 40u);
      EXPECT_TRUE(speech->speak("Goodbye.", true));
    }
    EXPECT_TRUE(finishes_within(2, [&] { speech.reset(); }));
    const auto printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(printed, SILENT_NOTE), c.falls_silent ? 1u : 0u) << printed;
    if (!c.falls_silent) {
      EXPECT_TRUE(server->wait_for("SPEAK Goodbye.", 5));
    }
    server.reset();
  }
}

}  // namespace
}  // namespace vh2
