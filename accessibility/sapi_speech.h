#pragma once
// The Windows system voice: SAPI 5 through COM, late-bound by "SAPI.SpVoice".
#include "util/speech_backend.h"

namespace vh2 {

class SapiSpeech : public SpeechBackend {
 public:
  // Throws when COM or the voice object cannot be created.
  SapiSpeech();
  ~SapiSpeech() override;
  SapiSpeech(const SapiSpeech&) = delete;
  SapiSpeech& operator=(const SapiSpeech&) = delete;

  std::string name() const override { return "sapi"; }
  bool speak(const std::string& text, bool interrupt = false) override;
  bool braille(const std::string&) override { return false; }
  bool cancel() override;
  void close() override;

 private:
  bool call_speak(const std::string& text, long flags);
  void* voice_ = nullptr;  // IDispatch*
  bool com_ready_ = false;
};

}  // namespace vh2
