#pragma once
// A speech output that is connected on a thread of its own while the program
// starts. A speech server that must first be started (speech-dispatcher after
// login) can take seconds to answer; the studio's sound and the first menu do
// not wait for it. Lines said before it is there are kept, in order with their
// interruptions, and spoken as soon as it is; a backend that cannot be made
// leaves the null backend.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/speech_backend.h"

namespace vh2 {

class LateSpeech : public SpeechBackend {
 public:
  using Factory = std::function<std::unique_ptr<SpeechBackend>()>;

  explicit LateSpeech(Factory make);
  // Waits for the connection (bounded by the backend's own deadlines) so
  // that the last lines of a run are still spoken.
  ~LateSpeech() override;

  // The backend's name once it is there, else "pending".
  std::string name() const override;
  bool speak(const std::string& text, bool interrupt = false) override;
  bool braille(const std::string& text) override;
  bool cancel() override;
  void close() override;

  // Blocks until the backend has been made (or failed to be); for tests.
  void wait_ready();

 private:
  struct Held {
    enum class Kind { Speak, Braille } kind;
    std::string text;
    bool interrupt;
  };

  mutable std::mutex mutex_;
  std::unique_ptr<SpeechBackend> backend_;  // set once, under the mutex
  std::vector<Held> held_;
  std::thread thread_;
};

}  // namespace vh2
