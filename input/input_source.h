#pragma once
// Where keys and controller buttons enter the program: one window that is
// never drawn (it only receives the keyboard), the keyboard and at most one
// pad, all reported as timed action events through the binding tables.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "input/action.h"
#include "input/gamepad.h"
#include "input/input_event.h"
#include "input/key_map.h"
#include "input/pad_map.h"

namespace vh2 {

// There is no display to open the input window on (SDL's video cannot start).
class NoDisplay : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InputSource {
 public:
  static constexpr int WINDOW_WIDTH = 640;
  static constexpr int WINDOW_HEIGHT = 200;
  static constexpr double CAPTURE_TIMEOUT = 10.0;

  // Opens the window and looks for a pad. The binding tables are shared with the
  // menus, so a rebinding counts from the next event. Throws NoDisplay when SDL's
  // video cannot start, std::runtime_error when the window cannot be opened.
  InputSource(KeyMap& keymap, const std::string& title, PadMap& padmap);
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Everything that happened since the last poll, in order.
  std::vector<InputEvent> poll();
  // The letter and digit keys pressed during the last poll, by key name ("a",
  // "7"), whatever they are bound to: the menus jump to rows by them.
  const std::vector<std::string>& typed() const { return typed_; }
  // The action is held on the keyboard or on the pad.
  bool is_held(ActionRef action) const;
  // The stick's turn value, -1 (left) to 1 (right); 0 without a pad.
  double turn_rate() const { return pad_.turn_rate(); }

  // Waits for one raw key (not run through the bindings). Absent for Escape, a
  // quit request or the time running out.
  std::optional<std::string> capture_key(double timeout = CAPTURE_TIMEOUT);
  // Waits for one raw controller button, hat direction or trigger. Absent for
  // Escape on the keyboard, a quit request or the time running out.
  std::optional<std::string> capture_button(double timeout = CAPTURE_TIMEOUT);

  void close();

  // Set when the window is closed or the system asks the program to quit; never cleared.
  bool quit_requested() const { return quit_requested_; }
  KeyMap& keymap() { return keymap_; }
  PadMap& padmap() { return padmap_; }
  Gamepad& pad() { return pad_; }
  SDL_Window* window() const { return window_; }

 private:
  // Quit requests and releases seen while waiting for a capture; true for a quit.
  bool note_while_capturing(const SDL_Event& event);
  void empty_queue();

  KeyMap& keymap_;
  PadMap& padmap_;
  Gamepad pad_;
  SDL_Window* window_ = nullptr;
  bool video_ = false;
  bool quit_requested_ = false;
  std::set<std::string> held_;
  std::vector<std::string> typed_;
};

}  // namespace vh2
