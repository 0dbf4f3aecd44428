/*
 * Checks how a Reporter splits its output between standard output and a speech backend. Tests that
 * look at speech hand the reporter a recorder and keep a shared pointer to its list, then capture
 * standard output around the calls and compare both sides. The interrupt flag stored with a spoken
 * line separates speech that cuts in from speech that queues. The ASCII replacement is tested on
 * its own, from a table of strings.
 */
#include "util/reporter.h"

#include <gtest/gtest.h>

#include <memory>

namespace vh2 {
namespace {

// Records what reached the backend, and survives the reporter that owns the backend.
struct Recorder : SpeechBackend {
  struct Line {
    std::string text;
    bool interrupt;
  };
  explicit Recorder(std::shared_ptr<std::vector<Line>> lines) : lines(std::move(lines)) {}
  std::string name() const override { return "recorder"; }
  bool speak(const std::string& text, bool interrupt) override {
    lines->push_back({text, interrupt});
    return true;
  }
  std::shared_ptr<std::vector<Line>> lines;
};

TEST(AsciiSafe, ReplacesEveryNonAsciiCharacter) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"Speakers (Realtek)", "Speakers (Realtek)"},
      {"Kopfh\xc3\xb6rer", "Kopfh?rer"},           // two-byte character
      {"\xe2\x80\x9cquoted\xe2\x80\x9d", "?quoted?"},  // three-byte characters
      {"\xf0\x9f\x8e\xa7 set", "? set"},             // four-byte character
      {"bad\xff byte", "bad? byte"},                 // a stray byte counts alone
      {"", ""},
      {nullptr, ""},
  };
  // One case has a null input, so the failure message must not stream the pointer itself.
  for (const auto& c : cases) EXPECT_EQ(ascii_safe(c.in), c.out) << (c.in ? c.in : "(null)");
}

TEST(Reporter, SayInterruptsAndShowOnlyPrints) {
  auto lines = std::make_shared<std::vector<Recorder::Line>>();
  Reporter r(std::make_unique<Recorder>(lines));
  testing::internal::CaptureStdout();
  r.say("Main menu");
  r.say("Play", false);
  r.show("detail");
  auto printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Main menu\nPlay\ndetail\n");
  // Three calls leave two entries because show() adds none; the assertion ends the test here,
  // since the indexing below needs both.
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].text, "Main menu");
  EXPECT_TRUE((*lines)[0].interrupt);
  EXPECT_FALSE((*lines)[1].interrupt);
  EXPECT_EQ(r.backend_name(), "recorder");
}

TEST(Reporter, SilencedSaysNothingButStillShows) {
  auto lines = std::make_shared<std::vector<Recorder::Line>>();
  Reporter r(std::make_unique<Recorder>(lines));
  r.silence();
  testing::internal::CaptureStdout();
  r.say("Goodbye.");
  r.show("trace");
  // Only "trace" is left: silence() drops the printed half of say() as well as the spoken one.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "trace\n");
  EXPECT_TRUE(lines->empty());
}

TEST(Reporter, NotSpeakingAllOnlyPrints) {
  auto lines = std::make_shared<std::vector<Recorder::Line>>();
  Reporter r(std::make_unique<Recorder>(lines), /*speak_all=*/false);
  testing::internal::CaptureStdout();
  r.say("hello");
  // Unlike a silenced reporter, one with speak_all off still prints what say() is given.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
  EXPECT_TRUE(lines->empty());
}

// A notice (an error, a warning, what a key did) is heard whole: the line
// said after it queues; the one after that interrupts again.
TEST(Reporter, TheLineAfterANoticeQueuesBehindIt) {
  auto lines = std::make_shared<std::vector<Recorder::Line>>();
  Reporter r(std::make_unique<Recorder>(lines));
  testing::internal::CaptureStdout();
  r.notify("This stopped with an error: boom");
  r.notify("The details were written to crash.log");
  r.say("Developed by Lantern Row");
  r.say("Vesper Hollow II. Start the game.");
  r.say("Settings", false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "This stopped with an error: boom\nThe details were written to crash.log\nDeveloped by Lantern Row\n"
            "Vesper Hollow II. Start the game.\nSettings\n");
  std::vector<std::string> heard;
  // An exclamation mark stands for a set interrupt flag, so one comparison covers text, order and
  // flag.
  for (const auto& line : *lines) heard.push_back((line.interrupt ? "!" : "") + line.text);
  // The second notice queues behind the first, and the first say() queues behind the second notice
  // although it did not ask to queue. The next say() interrupts again, and "Settings" queues
  // because it passes false.
  EXPECT_EQ(heard, (std::vector<std::string>{"!This stopped with an error: boom",
                                             "The details were written to crash.log", "Developed by Lantern Row",
                                             "!Vesper Hollow II. Start the game.", "Settings"}));
}

TEST(Reporter, MissingBackendFallsBackToNull) {
  Reporter r(nullptr);
  EXPECT_EQ(r.backend_name(), "null");
}

}  // namespace
}  // namespace vh2
