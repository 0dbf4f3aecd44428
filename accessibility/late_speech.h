#pragma once
// A speech output that is connected on a thread of its own while the program
// starts. A speech server that must first be started (speech-dispatcher after
// login) can take seconds to answer; the studio's sound and the first menu do
// not wait for it. Lines said before it is there are kept, in order with their
// interruptions, and spoken as soon as it is; a backend that cannot be made
// leaves the null backend. Closing waits a short while for a connection still
// under way (so a run's last line is spoken), never longer: a server that takes
// its time to start cannot hold up the end of the game.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accessibility/voice_control.h"
#include "util/speech_backend.h"

namespace vh2 {

// The voice settings are kept until the backend is there, then handed to it
// when it has any; while it is still being made they are offered, since the
// system voice is the one that takes its time to come.
class LateSpeech : public SpeechBackend, public VoiceControl {
 public:
  using Factory = std::function<std::unique_ptr<SpeechBackend>()>;

  // How long closing waits for a connection still under way.
  static constexpr std::chrono::milliseconds CLOSE_WAIT{2000};

  explicit LateSpeech(Factory make);
  // Closes: waits up to CLOSE_WAIT for the connection, so that the last lines
  // of a run are still spoken; a connection that comes later is closed unused.
  ~LateSpeech() override;

  // The backend's name once it is there, else "pending".
  std::string name() const override;
  bool speak(const std::string& text, bool interrupt = false) override;
  bool braille(const std::string& text) override;
  bool cancel() override;
  void close() override;

  void set_voice(const VoiceChoice& choice) override;
  std::optional<int> server_value(VoiceParam p) const override;
  VoiceList voices() override;
  bool in_use() const override;

  // Blocks until the backend has been made (or failed to be); for tests.
  void wait_ready();

 private:
  struct Held {
    enum class Kind { Speak, Braille } kind;
    std::string text;
    bool interrupt;
  };

  // Shared with the connecting thread, which may outlive this object when
  // closing gave up waiting for it.
  struct State {
    std::mutex mutex;
    std::condition_variable made;
    std::unique_ptr<SpeechBackend> backend;  // set once, under the mutex
    bool ready = false;                      // the backend was made, or failed to be
    bool abandoned = false;                  // closed before it was: close it unused
    std::vector<Held> held;
    std::optional<VoiceChoice> choice;  // handed to the backend when it is made
  };

  std::shared_ptr<State> state_;
  std::thread thread_;
  bool closed_ = false;
};

}  // namespace vh2
