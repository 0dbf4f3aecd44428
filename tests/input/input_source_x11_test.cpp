// The input source against a real X server: a private Xvfb started on a free
// display number, with real key presses sent through the XTEST extension by
// xdotool. Runs on a machine with no display of its own.
#include "input/input_source.h"

#include <gtest/gtest.h>
// After gtest: X11's headers define macros (None, Bool) that gtest's own names would meet.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/x_server.h"

namespace vh2 {
namespace {

using Seen = std::vector<std::pair<std::string, std::string>>;

Seen seen(const std::vector<InputEvent>& events) {
  Seen out;
  for (const auto& e : events) out.emplace_back(e.action, e.phase);
  return out;
}

class InputSourceOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test::PrivateXServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    source_ = std::make_unique<InputSource>(keys_, "Vesper Hollow II", pads_);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(source_->window(), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    window_ = std::to_string(static_cast<unsigned long>(info.info.x11.window));

    // No window manager runs: the test hands the window the keyboard itself.
    xdotool({"windowfocus", "--sync", window_});
    for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != source_->window(); ++i) {
      source_->poll();
      SDL_Delay(10);
    }
    ASSERT_EQ(SDL_GetKeyboardFocus(), source_->window()) << "the window did not get the keyboard";
  }
  void TearDown() override {
    source_.reset();
    SDL_Quit();
  }

  void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = test::run_process(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Polls for the given time, collecting everything reported.
  std::vector<InputEvent> poll_for(double seconds) {
    std::vector<InputEvent> out;
    double end = monotonic_seconds() + seconds;
    while (monotonic_seconds() < end) {
      auto events = source_->poll();
      out.insert(out.end(), events.begin(), events.end());
      SDL_Delay(10);
    }
    return out;
  }

  // Polls until `count` events have come or the time is up.
  std::vector<InputEvent> poll_until(size_t count, double seconds = 5.0) {
    std::vector<InputEvent> out;
    double end = monotonic_seconds() + seconds;
    while (out.size() < count && monotonic_seconds() < end) {
      auto events = source_->poll();
      out.insert(out.end(), events.begin(), events.end());
      SDL_Delay(10);
    }
    return out;
  }

  static inline test::PrivateXServer* server_ = nullptr;
  KeyMap keys_;
  PadMap pads_;
  std::unique_ptr<InputSource> source_;
  std::string window_;
};

TEST_F(InputSourceOnX11, OnePressOfReturnGivesConfirmThenSkip) {
  xdotool({"keydown", "Return"});
  auto events = poll_until(2);
  ASSERT_EQ(seen(events), (Seen{{"confirm", "down"}, {"skip", "down"}}));
  EXPECT_EQ(events[0].time, events[1].time);
  xdotool({"keyup", "Return"});
  EXPECT_EQ(seen(poll_until(2)), (Seen{{"confirm", "up"}, {"skip", "up"}}));
  EXPECT_TRUE(poll_for(0.2).empty());
}

TEST_F(InputSourceOnX11, AHeldKeyGivesOneDownAndOneUp) {
  // Held past the X server's repeat delay, so the server sends repeated presses.
  xdotool({"keydown", "a"});
  auto events = poll_for(1.2);
  EXPECT_EQ(seen(events), (Seen{{"foot_left", "down"}}));
  EXPECT_TRUE(source_->is_held(Action::FOOT_LEFT));
  xdotool({"keyup", "a"});
  EXPECT_EQ(seen(poll_until(1)), (Seen{{"foot_left", "up"}}));
  EXPECT_FALSE(source_->is_held(Action::FOOT_LEFT));
}

TEST_F(InputSourceOnX11, KeysNamedByTheSystemReachTheirActions) {
  xdotool({"key", "Page_Up", "minus", "KP_Enter", "F7", "Up", "BackSpace"});
  auto events = poll_for(0.5);
  Seen downs;
  for (const auto& e : events) {
    if (e.phase == "down") downs.emplace_back(e.action, e.phase);
  }
  EXPECT_EQ(downs, (Seen{{"volume_up", "down"},
                         {"volume_down", "down"},
                         {"confirm", "down"},
                         {"skip", "down"},
                         {"phone_upright", "down"},
                         {"menu_up", "down"},
                         {"cancel", "down"}}));
  EXPECT_EQ(events.size(), 2 * downs.size());
}

TEST_F(InputSourceOnX11, CaptureKeyTakesARealKeyPress) {
  std::optional<std::string> got;
  pid_t child = fork();
  if (child == 0) {
    usleep(200000);
    execlp("xdotool", "xdotool", "key", "Next", static_cast<char*>(nullptr));
    _exit(127);
  }
  got = source_->capture_key(5.0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, "page down");
}

}  // namespace
}  // namespace vh2
