/*
 * Turns the saved settings into a voice choice and finds the backend's voice controls when they
 * are in use.
 */
#include "accessibility/voice_control.h"

#include "util/settings.h"

namespace vh2 {

int factory_default(VoiceParam p) { return p == VoiceParam::Volume ? 100 : 0; }

VoiceChoice voice_choice(const Settings& settings) {
  VoiceChoice choice;
  for (std::size_t i = 0; i < Settings::SPEECH_NUMBERS.size(); ++i) {
    const auto value = settings.get(Settings::SPEECH_NUMBERS[i]);
    // SPEECH_NUMBERS and VOICE_PARAMS are paired by index, so their orders must match.
    if (value.is_number()) choice[VOICE_PARAMS[i]] = value.get<int>();
  }
  choice.voice = settings.get(Settings::SPEECH_VOICE).get<std::string>();
  return choice;
}

VoiceControl* voice_control(SpeechBackend& backend) {
  auto* control = dynamic_cast<VoiceControl*>(&backend);
  return control && control->in_use() ? control : nullptr;
}

}  // namespace vh2
