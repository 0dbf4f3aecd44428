#pragma once
// The Linux system voice through speech-dispatcher.
//
// The server is spoken to from a thread of this backend's own: a server whose
// sound output cannot open (no sound card, a broken sound session) stops
// answering in the middle of a run, and the program's frame loop must never
// wait for it. Lines wait in a short queue; an interrupting line replaces
// what is still queued. When the server stops answering, that is printed
// once and every later line is only printed.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "util/speech_backend.h"

namespace vh2 {

class SsipConnection;

class SpeechdSpeech : public SpeechBackend {
 public:
  // Lines kept while the server is busy; the oldest goes first beyond this.
  static constexpr std::size_t QUEUE_LIMIT = 8;
  // How long the server may take to answer before the game speaks without it.
  static constexpr std::chrono::milliseconds ANSWER_LIMIT{2000};

  // Throws when no speech-dispatcher server answers within the limit.
  explicit SpeechdSpeech(std::chrono::milliseconds answer_limit = ANSWER_LIMIT);
  ~SpeechdSpeech() override;
  SpeechdSpeech(const SpeechdSpeech&) = delete;
  SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

  std::string name() const override { return "speechd"; }
  // Never waits for the server: the line is handed to the speaking thread.
  // False once the server has stopped answering.
  bool speak(const std::string& text, bool interrupt = false) override;
  bool cancel() override;
  // Gives the queued lines (a last "Goodbye.") a moment to reach the server,
  // then ends the connection whether or not the server answers.
  void close() override;

 private:
  void run();

  std::chrono::milliseconds answer_limit_;
  std::unique_ptr<SsipConnection> conn_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool cancel_first_ = false;
  bool busy_ = false;      // the thread is talking to the server
  bool closing_ = false;
  bool silent_ = false;    // the server stopped answering
  std::thread thread_;
};

}  // namespace vh2
