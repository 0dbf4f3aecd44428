#pragma once
// One way of speaking to the player: a screen reader, the system voice, or nothing.
// The base answers false to everything and does nothing.
#include <string>
#include <vector>

namespace vh2 {

class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  virtual std::string name() const { return "base"; }
  // With interrupt, whatever is being spoken or queued is silenced first.
  virtual bool speak(const std::string& /*text*/, bool /*interrupt*/ = false) { return false; }
  virtual bool braille(const std::string& /*text*/) { return false; }
  virtual bool cancel() { return false; }
  virtual void close() {}
};

// Speaks nothing; keeps every text so a silent run can still be checked.
class NullSpeech : public SpeechBackend {
 public:
  std::string name() const override { return "null"; }
  bool speak(const std::string& text, bool = false) override {
    spoken.push_back(text);
    return true;
  }
  bool braille(const std::string&) override { return true; }
  bool cancel() override { return true; }
  std::vector<std::string> spoken;
};

}  // namespace vh2
