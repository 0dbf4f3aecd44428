#pragma once
// The Linux system voice through speech-dispatcher.
//
// The server is spoken to from a thread of this backend's own: a server whose
// sound output cannot open (no sound card, a broken sound session) stops
// answering in the middle of a run, and the program's frame loop must never
// wait for it. Lines wait in a short queue; an interrupting line replaces
// what is still queued. When the server stops answering, that is printed
// once and every later line is only printed.
//
// The player's rate, pitch, volume and voice go to the server from the same
// thread, before the next line, and again whenever a connection is made; the
// server's list of voices is fetched there too, when first asked for.
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "accessibility/voice_control.h"
#include "util/speech_backend.h"

namespace vh2 {

class SsipConnection;

class SpeechdSpeech : public SpeechBackend, public VoiceControl {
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

  void set_voice(const VoiceChoice& choice) override;
  std::optional<int> server_value(VoiceParam p) const override;
  VoiceList voices() override;

 private:
  void run();
  // On the speaking thread. False when the server did not answer.
  bool learn_server_settings();
  bool apply_voice(const VoiceChoice& want);
  bool fetch_voices();

  std::chrono::milliseconds answer_limit_;
  std::unique_ptr<SsipConnection> conn_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool cancel_first_ = false;
  bool busy_ = false;      // the thread is talking to the server
  bool closing_ = false;
  bool silent_ = false;    // the server stopped answering
  VoiceChoice wanted_;
  bool voice_changed_ = false;
  VoiceList list_;
  bool list_asked_ = false;
  // What the server had before the player's choice, and what it has now
  // (none where not known); the voice type that stands for its default voice.
  // Written by the speaking thread only; server_ read under the mutex.
  std::array<std::optional<int>, 3> server_{};
  std::array<std::optional<int>, 3> current_{};
  std::string current_voice_;
  std::string default_voice_type_ = "MALE1";
  std::thread thread_;
};

}  // namespace vh2
