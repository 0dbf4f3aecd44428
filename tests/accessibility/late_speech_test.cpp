// The speech output connected on a thread while the program starts: a slow
// backend (held back by the test) does not hold up the caller, and nothing
// said meanwhile is lost or reordered.
#include "accessibility/late_speech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace vh2 {
namespace {

// Keeps each call with its interruption flag.
class Recording : public SpeechBackend {
 public:
  explicit Recording(std::vector<std::string>& calls) : calls_(calls) {}
  std::string name() const override { return "recording"; }
  bool speak(const std::string& text, bool interrupt) override {
    calls_.push_back((interrupt ? "!" : "") + text);
    return true;
  }
  bool braille(const std::string& text) override {
    calls_.push_back("braille " + text);
    return true;
  }
  bool cancel() override {
    calls_.push_back("cancel");
    return true;
  }

 private:
  std::vector<std::string>& calls_;
};

class LateSpeechTest : public ::testing::Test {
 protected:
  // A backend that is made only when the test lets it.
  LateSpeech::Factory slow_factory() {
    return [this] {
      gate.get_future().wait();
      return std::make_unique<Recording>(calls);
    };
  }
  std::promise<void> gate;
  std::vector<std::string> calls;
};

TEST_F(LateSpeechTest, LinesSaidBeforeTheVoiceIsThereAreSpokenInOrderOnceItIs) {
  LateSpeech speech(slow_factory());
  EXPECT_EQ(speech.name(), "pending");
  EXPECT_TRUE(speech.speak("Developed by Lantern Row"));
  EXPECT_TRUE(speech.braille("Vesper Hollow II"));
  EXPECT_TRUE(speech.speak("Start the game.", false));
  EXPECT_TRUE(calls.empty());

  gate.set_value();
  speech.wait_ready();
  EXPECT_EQ(speech.name(), "recording");
  speech.speak("Goodbye.", true);
  EXPECT_EQ(calls, (std::vector<std::string>{"Developed by Lantern Row", "braille Vesper Hollow II",
                                             "Start the game.", "!Goodbye."}));
}

TEST_F(LateSpeechTest, AnInterruptionOrCancelBeforeTheVoiceIsThereDropsWhatWasHeld) {
  LateSpeech speech(slow_factory());
  speech.speak("one");
  speech.speak("two", true);
  speech.speak("three");
  speech.cancel();
  speech.speak("four");
  speech.speak("five", true);
  gate.set_value();
  speech.wait_ready();
  EXPECT_EQ(calls, (std::vector<std::string>{"!five"}));
}

TEST_F(LateSpeechTest, ClosingWaitsForTheConnectionSoTheLastLineIsSpoken) {
  {
    LateSpeech speech(slow_factory());
    speech.speak("Goodbye.");
    auto release = std::async(std::launch::async, [this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gate.set_value();
    });
  }  // the destructor waits for the connection
  EXPECT_EQ(calls, (std::vector<std::string>{"Goodbye."}));
}

// A server that takes longer to start than a player waits to leave: closing
// gives up after its short wait, and the backend made later is closed unused,
// its held lines never spoken.
TEST(LateSpeechSlowServer, ClosingDoesNotWaitForAConnectionThatTakesLonger) {
  struct Shared {
    std::promise<void> gate;
    std::vector<std::string> calls;
    std::promise<void> made_and_closed;
  };
  auto shared = std::make_shared<Shared>();
  class Closing : public Recording {
   public:
    explicit Closing(std::shared_ptr<Shared> s) : Recording(s->calls), s_(std::move(s)) {}
    void close() override { s_->made_and_closed.set_value(); }

   private:
    std::shared_ptr<Shared> s_;
  };
  auto released = shared->gate.get_future().share();
  // The connection is let through only after the LateSpeech has closed and
  // gone: a close that waited for it would never return.
  auto closing = std::async(std::launch::async, [shared, released] {
    LateSpeech speech([shared, released] {
      released.wait();
      return std::make_unique<Closing>(shared);
    });
    speech.speak("Goodbye.");
  });
  const bool returned = closing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "closing waited for the connection";
  auto closed = shared->made_and_closed.get_future();
  shared->gate.set_value();
  ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(shared->calls.empty());
}

TEST(LateSpeechFailure, ABackendThatCannotBeMadeLeavesTheNullBackend) {
  for (LateSpeech::Factory make : {LateSpeech::Factory([]() -> std::unique_ptr<SpeechBackend> {
                                     throw std::runtime_error("speech-dispatcher does not answer");
                                   }),
                                   LateSpeech::Factory([] { return std::unique_ptr<SpeechBackend>(); })}) {
    LateSpeech speech(make);
    speech.speak("held");
    speech.wait_ready();
    EXPECT_EQ(speech.name(), "null");
    EXPECT_TRUE(speech.speak("after"));
  }
}

}  // namespace
}  // namespace vh2

namespace vh2 {
namespace {

// A system voice's stand-in that keeps each choice it is given.
class RecordingVoice : public Recording, public VoiceControl {
 public:
  RecordingVoice(std::vector<std::string>& calls, std::vector<VoiceChoice>& choices)
      : Recording(calls), choices_(choices) {}
  void set_voice(const VoiceChoice& choice) override { choices_.push_back(choice); }
  std::optional<int> server_value(VoiceParam) const override { return 42; }
  VoiceList voices() override { return {VoiceList::State::Ready, {{"Alan", "en", "none"}}}; }

 private:
  std::vector<VoiceChoice>& choices_;
};

// The voice settings are offered while the voice is still coming (the system
// voice is the one that takes its time), handed over when it is made, and
// withdrawn when what was made has none (a screen reader, or no voice).
TEST_F(LateSpeechTest, VoiceSettingsWaitForTheSystemVoiceAndLeaveWithAScreenReader) {
  std::vector<VoiceChoice> choices;
  VoiceChoice chosen;
  chosen.rate = 30;
  for (bool system_voice : {true, false}) {
    SCOPED_TRACE(system_voice ? "system voice" : "screen reader");
    choices.clear();
    std::promise<void> open;
    LateSpeech speech([&, system_voice]() -> std::unique_ptr<SpeechBackend> {
      open.get_future().wait();
      if (system_voice) return std::make_unique<RecordingVoice>(calls, choices);
      return std::make_unique<Recording>(calls);
    });
    ASSERT_EQ(voice_control(speech), &speech);
    EXPECT_EQ(speech.voices().state, VoiceList::State::Waiting);
    speech.set_voice(chosen);
    open.set_value();
    speech.wait_ready();
    if (system_voice) {
      EXPECT_EQ(voice_control(speech), &speech);
      EXPECT_EQ(choices, (std::vector<VoiceChoice>{chosen}));
      EXPECT_EQ(speech.server_value(VoiceParam::Pitch), 42);
      EXPECT_EQ(speech.voices().voices.size(), 1u);
      speech.set_voice({});
      EXPECT_EQ(choices.size(), 2u);
    } else {
      EXPECT_EQ(voice_control(speech), nullptr);
      EXPECT_EQ(speech.voices().state, VoiceList::State::Unavailable);
    }
  }
}

}  // namespace
}  // namespace vh2
