#include "accessibility/speechd_speech.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <speech-dispatcher/libspeechd.h>

namespace vh2 {

namespace {
SPDConnection* spd(void* p) { return static_cast<SPDConnection*>(p); }
}  // namespace

SpeechdSpeech::SpeechdSpeech() {
  char* error = nullptr;
  // Autospawn starts the user's server when it is installed but idle; with no
  // server installed the connection fails at once and the next backend is tried.
  SPDConnectionAddress* address = spd_get_default_address(&error);
  if (error) {
    std::free(error);
    error = nullptr;
  }
  conn_ = spd_open2("vesperhollow2", "main", nullptr, SPD_MODE_THREADED, address, 1, &error);
  if (address) SPDConnectionAddress__free(address);
  if (!conn_) {
    std::string why = error ? error : "no speech-dispatcher server";
    std::free(error);
    throw std::runtime_error("speech-dispatcher: " + why);
  }
  std::free(error);
}

SpeechdSpeech::~SpeechdSpeech() { close(); }

bool SpeechdSpeech::speak(const std::string& text, bool interrupt) {
  if (!conn_) return false;
  if (interrupt) spd_cancel(spd(conn_));
  // Speech-dispatcher takes UTF-8 as it is.
  return spd_say(spd(conn_), SPD_MESSAGE, text.c_str()) >= 0;
}

bool SpeechdSpeech::cancel() { return conn_ && spd_cancel(spd(conn_)) == 0; }

void SpeechdSpeech::close() {
  if (conn_) spd_close(spd(conn_));
  conn_ = nullptr;
}

}  // namespace vh2
