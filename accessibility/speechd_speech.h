#pragma once
// The Linux system voice through speech-dispatcher.
#include "util/speech_backend.h"

namespace vh2 {

class SpeechdSpeech : public SpeechBackend {
 public:
  // Throws when no speech-dispatcher server answers.
  SpeechdSpeech();
  ~SpeechdSpeech() override;
  SpeechdSpeech(const SpeechdSpeech&) = delete;
  SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

  std::string name() const override { return "speechd"; }
  bool speak(const std::string& text, bool interrupt = false) override;
  bool cancel() override;
  void close() override;

 private:
  void* conn_ = nullptr;  // SPDConnection*, kept out of this header
};

}  // namespace vh2
