#pragma once
// What the menus need of the running program. The application implements it;
// tests implement it over a real input source.
#include <optional>
#include <string>
#include <vector>

#include "input/input_event.h"

namespace vh2 {

class AudioEngine;
class InputSource;
class Settings;
class VoiceControl;

class MenuHost {
 public:
  virtual ~MenuHost() = default;

  // One frame of the program: the input events since the last frame, after
  // waiting for the frame's tick; the menu sounds advance by the frame's time.
  virtual std::vector<InputEvent> pump() = 0;
  // Printed and spoken (each line cuts off the one before).
  virtual void say(const std::string& text) = 0;
  // Printed and spoken whole: the line said next (the menu row the player
  // returns to) queues after it instead of cutting it off.
  virtual void notify(const std::string& text) { say(text); }
  // Printed only.
  virtual void show(const std::string& text) = 0;
  // Silences the line being spoken and any queued after it.
  virtual void stop_speech() {}
  // Plays an interface sound.
  virtual void ui(const std::string& name) = 0;

  // The keyboard, the pad, their bindings and the captures for rebinding.
  virtual InputSource& input() = 0;
  virtual Settings& settings() = 0;
  // Absent when the program runs without sound.
  virtual AudioEngine* engine() = 0;
  // The system voice's settings; none when a screen reader (or nothing) speaks.
  virtual VoiceControl* voice() { return nullptr; }
  // The spoken control hints name the bindings: rebuilt after every rebinding.
  virtual void rebuild_hints() = 0;
};

}  // namespace vh2
