#pragma once
// SDL set up for a test: the dummy video driver (no display is needed) and the
// joystick subsystem, so virtual pads can be attached before the input source
// looks for one. Everything is shut down afterwards, so each test starts clean.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vh2::test {

class SdlSession : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy driver never gives the window keyboard focus, and SDL drops pad
    // input while no window of the program has focus unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

inline void push_key(SDL_Keycode key, bool down, bool repeat = false) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

inline void push_quit() {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Runs the action on another thread after a short pause, the way a player acts
// while a capture is already waiting. Joined on destruction.
class Later {
 public:
  template <class F>
  explicit Later(F action, double seconds = 0.05)
      : thread_([action, seconds] {
          std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
          action();
        }) {}
  ~Later() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace vh2::test
