/*
 * Feeds synthetic SDL key, quit and window events to a real InputSource and checks what it
 * reports. Pushed events wait in SDL's queue until poll() drains them through the KeyMap into
 * InputEvents with an action, a phase and a time; the same call updates the held actions and the
 * quit request. The capture calls block, so those tests start a Later just before the call to push
 * events while it waits. The key name suite stands apart and checks key_name() without a window or
 * a source.
 */
#include "input/input_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/key_names.h"
#include "tests/input/sdl_session.h"

namespace vh2 {
namespace {

using test::Later;
using test::push_key;
using test::push_quit;
using Names = std::vector<std::string>;

class InputSourceKeys : public test::SdlSession {
 protected:
  // The source holds an SDL window, so it is built after the session is up and, in TearDown,
  // destroyed before the session ends.
  void SetUp() override {
    SdlSession::SetUp();
    source_ = std::make_unique<InputSource>(keys_, "Vesper Hollow II", pad_);
  }
  void TearDown() override {
    source_.reset();
    SdlSession::TearDown();
  }

  // Drops events of other phases, so callers also check events.size(); otherwise a stray "up"
  // among the "down" events would go unnoticed.
  Names actions_of(const std::vector<InputEvent>& events, std::string_view phase) {
    Names out;
    for (const auto& e : events) {
      if (e.phase == phase) out.push_back(e.action);
    }
    return out;
  }

  // The source reads this map while it runs, as the rebinding test relies on. Members are
  // destroyed in reverse order, so the maps declared here outlive source_.
  KeyMap keys_;
  PadMap pad_;
  std::unique_ptr<InputSource> source_;
};

TEST_F(InputSourceKeys, OpensItsWindowWithoutAPad) {
  ASSERT_NE(source_->window(), nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(source_->window()), "Vesper Hollow II");
  int w = 0, h = 0;
  SDL_GetWindowSize(source_->window(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 200);
  EXPECT_FALSE(source_->pad().connected());
  EXPECT_EQ(source_->turn_rate(), 0.0);
  EXPECT_FALSE(source_->pad().rumble());
  // Opening the window may queue SDL events of its own; none of them may come out as input.
  EXPECT_TRUE(source_->poll().empty());
}

TEST_F(InputSourceKeys, ReturnGivesConfirmThenSkipWithOneTime) {
  // The two clock readings bracket the push and the poll, so the stamp must come from the same
  // clock and fall between them.
  double before = monotonic_seconds();
  push_key(SDLK_RETURN, true);
  auto events = source_->poll();
  double after = monotonic_seconds();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].action, "confirm");
  EXPECT_EQ(events[1].action, "skip");
  EXPECT_EQ(events[0].phase, "down");
  EXPECT_EQ(events[1].phase, "down");
  // One key press bound to two actions is stamped once, so the times must be exactly equal, not
  // merely close.
  EXPECT_EQ(events[0].time, events[1].time);
  EXPECT_GE(events[0].time, before);
  EXPECT_LE(events[0].time, after);

  push_key(SDLK_RETURN, false);
  events = source_->poll();
  EXPECT_EQ(actions_of(events, "up"), (Names{"confirm", "skip"}));
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(InputSourceKeys, AHeldKeyGivesOneDownAndOneUp) {
  push_key(SDLK_LEFT, true);
  // Counted as presses, these repeats would give 6 x 2 = 12 events; only the first press may
  // report its two actions.
  for (int i = 0; i < 5; ++i) push_key(SDLK_LEFT, true, /*repeat=*/true);
  auto events = source_->poll();
  EXPECT_EQ(actions_of(events, "down"), (Names{"turn_left", "menu_left"}));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(source_->is_held("turn_left"));
  EXPECT_TRUE(source_->is_held(Action::MENU_LEFT));
  EXPECT_FALSE(source_->is_held(Action::TURN_RIGHT));

  // A repeat that arrives in a later poll, with the key already held, must be dropped too, leaving
  // just the two "up" events.
  push_key(SDLK_LEFT, true, /*repeat=*/true);
  push_key(SDLK_LEFT, false);
  events = source_->poll();
  EXPECT_EQ(actions_of(events, "up"), (Names{"turn_left", "menu_left"}));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(source_->is_held("turn_left"));
}

// An empty action list stands for an unbound key, which must give no events at all.
struct KeyCase {
  SDL_Keycode key;
  Names actions;
};

class KeysToActions : public InputSourceKeys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysToActions, ReportOneEventPerBoundAction) {
  push_key(GetParam().key, true);
  auto events = source_->poll();
  EXPECT_EQ(actions_of(events, "down"), GetParam().actions) << SDL_GetKeyName(GetParam().key);
  EXPECT_EQ(events.size(), GetParam().actions.size());
}

// Several keys may share an action, as both ctrl keys do with "shake". Space is unbound here,
// which the rebinding test below depends on.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeysToActions,
    ::testing::Values(KeyCase{SDLK_a, {"foot_left"}}, KeyCase{SDLK_d, {"foot_right"}},
                      KeyCase{SDLK_q, {"hand_left"}}, KeyCase{SDLK_UP, {"phone_upright", "menu_up"}},
                      KeyCase{SDLK_ESCAPE, {"pause", "cancel"}}, KeyCase{SDLK_BACKSPACE, {"cancel"}},
                      KeyCase{SDLK_KP_ENTER, {"confirm", "skip"}}, KeyCase{SDLK_LCTRL, {"shake"}},
                      KeyCase{SDLK_RCTRL, {"shake"}}, KeyCase{SDLK_PAGEUP, {"volume_up"}},
                      KeyCase{SDLK_EQUALS, {"volume_up"}}, KeyCase{SDLK_MINUS, {"volume_down"}},
                      KeyCase{SDLK_u, {"unplug_headphones"}}, KeyCase{SDLK_F5, {}}, KeyCase{SDLK_z, {"review_back"}},
                      KeyCase{SDLK_x, {"review_forward"}}, KeyCase{SDLK_r, {"repeat_line"}},
                      KeyCase{SDLK_LSHIFT, {"stop_speech"}}, KeyCase{SDLK_SPACE, {}}));

TEST_F(InputSourceKeys, ARebindingCountsFromTheNextEvent) {
  // Binding replaces the old keys: Space gains foot_left and A loses it, so two presses give one
  // event. The name has a capital while key_name() gives "space", so matching must ignore case.
  keys_.bind(Action::FOOT_LEFT, {"Space"});
  push_key(SDLK_SPACE, true);
  push_key(SDLK_a, true);
  auto events = source_->poll();
  EXPECT_EQ(actions_of(events, "down"), Names{"foot_left"});
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(InputSourceKeys, EventsKeepTheirOrderAcrossKeys) {
  push_key(SDLK_a, true);
  push_key(SDLK_d, true);
  push_key(SDLK_a, false);
  auto events = source_->poll();
  ASSERT_EQ(events.size(), 3u);
  // The expected time is copied from the event itself, so this compares action and phase only; the
  // order of the times is checked below, where equal stamps are allowed.
  EXPECT_EQ(events[0], (InputEvent{"foot_left", "down", events[0].time}));
  EXPECT_EQ(events[1], (InputEvent{"foot_right", "down", events[1].time}));
  EXPECT_EQ(events[2], (InputEvent{"foot_left", "up", events[2].time}));
  EXPECT_LE(events[0].time, events[1].time);
  EXPECT_LE(events[1].time, events[2].time);
}

TEST_F(InputSourceKeys, QuitAndWindowCloseSetTheQuitRequestForGood) {
  EXPECT_FALSE(source_->quit_requested());
  push_quit();
  source_->poll();
  EXPECT_TRUE(source_->quit_requested());
  // This poll finds no new quit event, so the request must have been kept from the earlier one.
  source_->poll();
  EXPECT_TRUE(source_->quit_requested());
}

TEST_F(InputSourceKeys, ClosingTheWindowIsAQuitRequest) {
  SDL_Event e;
  // SDL_Event is a union, so it is cleared first to leave no stray values in the fields not set
  // below.
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(source_->window());
  SDL_PushEvent(&e);
  source_->poll();
  EXPECT_TRUE(source_->quit_requested());
}

// ---------------------------------------------------------------- key names

struct KeyNameCase {
  SDL_Keycode key;
  std::string name;
};

class KeyNames : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyNames, AreLowerCaseWithFixedNamesForTheBoundKeys) { EXPECT_EQ(key_name(GetParam().key), GetParam().name); }

// Keys that differ only by place keep separate names, such as "return" and "keypad enter", or the
// left and right modifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyNames,
    ::testing::Values(KeyNameCase{SDLK_RETURN, "return"}, KeyNameCase{SDLK_KP_ENTER, "keypad enter"},
                      KeyNameCase{SDLK_ESCAPE, "escape"}, KeyNameCase{SDLK_BACKSPACE, "backspace"},
                      KeyNameCase{SDLK_SPACE, "space"}, KeyNameCase{SDLK_TAB, "tab"},
                      KeyNameCase{SDLK_LEFT, "left"}, KeyNameCase{SDLK_RIGHT, "right"}, KeyNameCase{SDLK_UP, "up"},
                      KeyNameCase{SDLK_DOWN, "down"}, KeyNameCase{SDLK_LCTRL, "left ctrl"},
                      KeyNameCase{SDLK_RCTRL, "right ctrl"}, KeyNameCase{SDLK_LSHIFT, "left shift"},
                      KeyNameCase{SDLK_RSHIFT, "right shift"}, KeyNameCase{SDLK_LALT, "left alt"},
                      KeyNameCase{SDLK_RALT, "right alt"}, KeyNameCase{SDLK_PAGEUP, "page up"},
                      KeyNameCase{SDLK_PAGEDOWN, "page down"}, KeyNameCase{SDLK_EQUALS, "="},
                      KeyNameCase{SDLK_MINUS, "-"}, KeyNameCase{SDLK_a, "a"}, KeyNameCase{SDLK_z, "z"},
                      KeyNameCase{SDLK_0, "0"}, KeyNameCase{SDLK_7, "7"}, KeyNameCase{SDLK_F5, "f5"},
                      KeyNameCase{SDLK_HOME, "home"}, KeyNameCase{SDLK_KP_1, "keypad 1"},
                      KeyNameCase{SDLK_DELETE, "delete"}));

// ---------------------------------------------------------------- captures

struct CaptureCase {
  std::string name;
  SDL_Keycode key;  // pressed while the capture waits; 0 for the quit event, -1 for nothing
  // Empty for Escape, quit and time-out alike; the quit flag and the time waited tell those three
  // apart.
  std::optional<std::string> captured;
  bool quits;
};

class CaptureKey : public InputSourceKeys, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureKey, ReturnsTheFirstKeyOrNothing) {
  const auto& c = GetParam();
  std::optional<std::string> got;
  double started = monotonic_seconds();
  {
    // SDL_Keycode is signed and real key codes are positive, so -1 falls through both branches and
    // pushes nothing.
    Later press([&c] {
      if (c.key == 0) push_quit();
      else if (c.key > 0) push_key(c.key, true);
    });
    got = source_->capture_key(0.5);
  }
  double waited = monotonic_seconds() - started;
  EXPECT_EQ(got, c.captured);
  EXPECT_EQ(source_->quit_requested(), c.quits);
  // A time-out must use its full 0.5 s; the other cases must end before 0.45 s, which shows that
  // the event ended the wait.
  if (c.key == -1) EXPECT_GE(waited, 0.5);
  else EXPECT_LT(waited, 0.45);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureKey,
                         ::testing::Values(CaptureCase{"Letter", SDLK_k, "k", false},
                                           CaptureCase{"Named", SDLK_PAGEDOWN, "page down", false},
                                           CaptureCase{"BoundKey", SDLK_RETURN, "return", false},
                                           CaptureCase{"Escape", SDLK_ESCAPE, std::nullopt, false},
                                           CaptureCase{"Quit", 0, std::nullopt, true},
                                           CaptureCase{"TimeOut", -1, std::nullopt, false}),
                         [](const auto& info) { return info.param.name; });

// The queued J press, the J release and the repeated K must each be passed over, so the first
// fresh press, L, is the answer.
TEST_F(InputSourceKeys, CaptureKeyIgnoresWhatCameBeforeItAndReleases) {
  push_key(SDLK_j, true);  // already in the queue: emptied first
  std::optional<std::string> got;
  {
    Later press([] {
      push_key(SDLK_j, false);
      push_key(SDLK_k, true, /*repeat=*/true);
      push_key(SDLK_l, true);
    });
    got = source_->capture_key(2.0);
  }
  EXPECT_EQ(got, "l");
  // The key is not run through the bindings: nothing is reported afterwards.
  EXPECT_TRUE(source_->poll().empty());
}

TEST_F(InputSourceKeys, AKeyReleasedDuringACaptureIsNoLongerHeld) {
  push_key(SDLK_RIGHT, true);
  // Polling first records the key as held; without it there would be nothing for the capture to
  // clear.
  source_->poll();
  ASSERT_TRUE(source_->is_held(Action::TURN_RIGHT));
  {
    Later release([] {
      push_key(SDLK_RIGHT, false);
      push_key(SDLK_m, true);
    });
    EXPECT_EQ(source_->capture_key(2.0), "m");
  }
  // No poll runs after the capture, which has already consumed the release, so the capture itself
  // must update the held state.
  EXPECT_FALSE(source_->is_held(Action::TURN_RIGHT));
}

// The quit request is already set when the capture starts, so it must return without waiting out
// its 1.0 s.
TEST_F(InputSourceKeys, CaptureKeyAfterAQuitReturnsAtOnce) {
  push_quit();
  source_->poll();
  double started = monotonic_seconds();
  EXPECT_EQ(source_->capture_key(1.0), std::nullopt);
  EXPECT_LT(monotonic_seconds() - started, 0.5);
}

TEST_F(InputSourceKeys, CaptureButtonWithoutAPadWaitsItsTimeUnlessEscape) {
  // Starts with a value so that the nullopt check below proves the call returned nothing.
  std::optional<std::string> got = "none";
  double started = monotonic_seconds();
  {
    Later keys([] {
      // Ordinary keys, even bound ones, neither count as a button nor shorten the wait.
      push_key(SDLK_a, true);
      push_key(SDLK_RETURN, true);
    });
    got = source_->capture_button(0.4);
  }
  EXPECT_EQ(got, std::nullopt);
  EXPECT_GE(monotonic_seconds() - started, 0.4);

  started = monotonic_seconds();
  {
    Later escape([] { push_key(SDLK_ESCAPE, true); });
    got = source_->capture_button(2.0);
  }
  EXPECT_EQ(got, std::nullopt);
  // Well under the 2.0 s limit, so Escape ended the wait; unlike a quit event, it leaves the quit
  // request unset.
  EXPECT_LT(monotonic_seconds() - started, 1.5);
  EXPECT_FALSE(source_->quit_requested());

  {
    // Quit comes last because the request stays set and would spoil the Escape check above.
    Later quit([] { push_quit(); });
    got = source_->capture_button(2.0);
  }
  EXPECT_EQ(got, std::nullopt);
  EXPECT_TRUE(source_->quit_requested());
}

}  // namespace
}  // namespace vh2
