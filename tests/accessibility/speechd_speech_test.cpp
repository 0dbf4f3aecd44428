// The speech-dispatcher backend against a stand-in server on a Unix socket:
// one that answers, one that answers late, and ones that fall silent, as a
// real server does when its sound output cannot open. Whatever the server
// does, a caller (the frame loop) gets its answer at once and closing ends
// promptly; a silent server is named once on the console.
#include "accessibility/speechd_speech.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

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
      // The introduction, the four questions about the voice, a cancel, a line.
      {"silent after the first line", {0ms, 8}, true},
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

using Lines = std::vector<std::string>;

// Polls until `ready` holds (the speaking thread's work shows), or gives up.
bool eventually(const std::function<bool()>& ready) {
  for (int i = 0; i < 500; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

// The player's voice settings reach the server before the next line, go back
// to the server's own when the player takes them back, are sent again on a
// new connection, and an untouched setting is never sent: the player's own
// speech-dispatcher configuration stays in force.
TEST_F(SpeechdAgainstStandIn, VoiceSettingsGoBeforeTheNextLineAndAgainOnEveryConnection) {
  test::SsipStandIn::Behaviour b;
  b.values = {{"RATE", "35"}, {"PITCH", "-10"}, {"VOLUME", "90"}, {"VOICE_TYPE", "FEMALE1"}};
  start(b);
  VoiceChoice choice;
  choice.rate = 20;
  choice.voice = "Bea Two";
  {
    SpeechdSpeech speech;
    speech.set_voice(choice);
    speech.speak("Speech rate, 20", true);
    ASSERT_TRUE(server->wait_for("SPEAK Speech rate, 20", 5));
    EXPECT_EQ(speech.server_value(VoiceParam::Rate), 35);
    EXPECT_EQ(speech.server_value(VoiceParam::Pitch), -10);
    EXPECT_EQ(speech.server_value(VoiceParam::Volume), 90);
    speech.set_voice({});  // every setting back to the server's own
    speech.speak("Back", true);
    ASSERT_TRUE(server->wait_for("SPEAK Back", 5));
  }
  EXPECT_EQ(server->log(), (Lines{"SET self RATE 20", "SET self SYNTHESIS_VOICE Bea Two", "CANCEL",
                                  "SPEAK Speech rate, 20", "SET self RATE 35", "SET self VOICE_TYPE FEMALE1",
                                  "CANCEL", "SPEAK Back"}));

  start(b);  // a new connection takes the choice again; nothing unchosen is sent
  choice = {};
  choice.volume = -100;
  SpeechdSpeech again;
  again.set_voice(choice);
  again.speak("Hello", true);
  ASSERT_TRUE(server->wait_for("SPEAK Hello", 5));
  again.close();
  EXPECT_EQ(server->log(), (Lines{"SET self VOLUME -100", "CANCEL", "SPEAK Hello"}));
}

// A voice the server does not have is refused (the voice stays as it was):
// the server still answers, so speech goes on and the next choice is sent.
TEST_F(SpeechdAgainstStandIn, ARefusedVoiceLeavesSpeechGoing) {
  start({});
  SpeechdSpeech speech;
  VoiceChoice choice;
  choice.voice = "Nobody";
  speech.set_voice(choice);
  EXPECT_TRUE(speech.speak("One", true));
  ASSERT_TRUE(server->wait_for("SPEAK One", 5));
  choice.voice = "Alan";
  speech.set_voice(choice);
  EXPECT_TRUE(speech.speak("Two", true));
  ASSERT_TRUE(server->wait_for("SPEAK Two", 5));
  speech.close();
  EXPECT_EQ(server->log(), (Lines{"SET self SYNTHESIS_VOICE Nobody", "CANCEL", "SPEAK One",
                                  "SET self SYNTHESIS_VOICE Alan", "CANCEL", "SPEAK Two"}));
}

// The list is asked for once, fetched off the caller's thread while lines
// keep their place ahead of it, and read from the server's tab-separated
// lines; until it is there the caller hears that it is coming.
TEST_F(SpeechdAgainstStandIn, TheVoiceListIsFetchedOnceWithoutHoldingTheCaller) {
  test::SsipStandIn::Behaviour b;
  b.list_delay = 300ms;
  start(b);
  SpeechdSpeech speech;
  EXPECT_EQ(speech.voices().state, VoiceList::State::Waiting);
  speech.speak("Voice, your speech server's default", true);
  VoiceList list;
  ASSERT_TRUE(eventually([&] { return (list = speech.voices()).state != VoiceList::State::Waiting; }));
  ASSERT_EQ(list.state, VoiceList::State::Ready);
  ASSERT_EQ(list.voices.size(), 4u);
  EXPECT_EQ(list.voices[1].name, "Alan+Adam");
  EXPECT_EQ(list.voices[1].variant, "Adam");
  EXPECT_EQ(list.voices[2].name, "Bea Two");
  EXPECT_EQ(list.voices[2].language, "de");
  speech.voices();
  speech.close();
  const auto log = server->log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "LIST SYNTHESIS_VOICES"), 1);
}

}  // namespace
}  // namespace vh2
