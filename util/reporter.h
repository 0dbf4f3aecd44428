#pragma once
// Everything the player must know is printed (when there is a console) and spoken.
#include <memory>
#include <string>

#include "util/speech_backend.h"

namespace vh2 {

class Reporter {
 public:
  static constexpr const char* DEFAULT_HOLD = "Finished. Press Enter to close this window.";

  explicit Reporter(std::unique_ptr<SpeechBackend> backend, bool speak_all = true);

  // Prints the text and, when speaking everything, speaks it. A line cuts off
  // the one before (moving through a menu never queues up stale rows) unless
  // interrupt is false or the line before was a notice: then it queues after it.
  void say(const std::string& text, bool interrupt = true);
  // Says a line the player must hear whole: an error and its detail, a
  // warning, what a key just did. The line said next (the detail, the splash,
  // the menu row it returns to) queues after it instead of cutting it off;
  // the lines after that interrupt as usual.
  void notify(const std::string& text);
  // Makes the line just said a notice: the next line queues after it.
  void queue_next() { after_notice_ = !silent_; }
  // Prints only.
  void show(const std::string& text = "");
  // Where the console window closes with the program (host::console_closes_at_exit)
  // and a terminal is on both ends: says the message (printed even when
  // silenced, so the wait is never unexplained) and waits for one line of input.
  // Elsewhere returns at once: a terminal stays open after the program ends.
  void hold(const std::string& message = DEFAULT_HOLD);
  // Silences say() for the whole run (nothing printed, nothing spoken).
  void silence() { silent_ = true; }
  bool silent() const { return silent_; }

  std::string backend_name() const { return backend_->name(); }
  SpeechBackend& backend() { return *backend_; }

 private:
  std::unique_ptr<SpeechBackend> backend_;
  bool speak_all_;
  bool silent_ = false;
  bool after_notice_ = false;  // the next line queues
};

// Prints the text and a line end, flushed, wherever the standard output goes (a
// terminal, a pipe or a file); nothing when there is no standard output.
void console_print(const std::string& text);
// A terminal on the standard output, where a person reads what is printed.
bool has_console_output();
// A terminal on the standard input.
bool has_console_input();

// Every character outside ASCII becomes "?" (a UTF-8 sequence counts as one character).
std::string ascii_safe(const char* text);
std::string ascii_safe(const std::string& text);

}  // namespace vh2
