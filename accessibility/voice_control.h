#pragma once
// The settings of the system voice (speech-dispatcher): rate, pitch, volume
// and which of the server's voices speaks. A screen reader keeps its own
// settings, so its backend offers none of this.
#include <optional>
#include <string>
#include <vector>

#include "util/speech_backend.h"

namespace vh2 {

class Settings;

enum class VoiceParam { Rate, Pitch, Volume };
inline constexpr VoiceParam VOICE_PARAMS[] = {VoiceParam::Rate, VoiceParam::Pitch, VoiceParam::Volume};

// What the player chose. An absent number, or an empty voice, leaves the
// server's own setting (the one in the player's speech-dispatcher
// configuration) in force.
struct VoiceChoice {
  std::optional<int> rate, pitch, volume;
  std::string voice;

  std::optional<int>& operator[](VoiceParam p) { return p == VoiceParam::Rate ? rate : p == VoiceParam::Pitch ? pitch : volume; }
  const std::optional<int>& operator[](VoiceParam p) const {
    return p == VoiceParam::Rate ? rate : p == VoiceParam::Pitch ? pitch : volume;
  }
  bool operator==(const VoiceChoice&) const = default;
};

// The values run from -100 to 100; speech-dispatcher's own defaults.
inline constexpr int VOICE_MIN = -100;
inline constexpr int VOICE_MAX = 100;
int factory_default(VoiceParam p);

// The settings' choice (speechRate, speechPitch, speechVolume, speechVoice).
VoiceChoice voice_choice(const Settings& settings);

struct SynthesisVoice {
  std::string name, language, variant;
};

// The server's voices for its default output module, fetched once when first
// asked for, off the caller's thread.
struct VoiceList {
  enum class State { Waiting, Ready, Unavailable };
  State state = State::Waiting;
  std::vector<SynthesisVoice> voices;
};

class VoiceControl {
 public:
  virtual ~VoiceControl() = default;
  // Applied as soon as the speaking thread can (before the next line), and
  // again on every new connection to the server. Never waits for the server.
  virtual void set_voice(const VoiceChoice& choice) = 0;
  // The server's own value, as it answered when connected; none when not known.
  virtual std::optional<int> server_value(VoiceParam p) const = 0;
  // The voices; the first call asks the server for them. Never waits.
  virtual VoiceList voices() = 0;
  // Whether the voice these settings change is the one speaking.
  virtual bool in_use() const { return true; }
};

// The backend's voice settings when it speaks with the system voice; none for
// a screen reader or no voice at all.
VoiceControl* voice_control(SpeechBackend& backend);

}  // namespace vh2
