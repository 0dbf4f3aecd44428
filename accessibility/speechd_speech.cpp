#include "accessibility/speechd_speech.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <speech-dispatcher/libspeechd.h>

namespace vh2 {

namespace {
SPDConnection* spd(void* p) { return static_cast<SPDConnection*>(p); }

// True when the speech-dispatcher server program is on the PATH, so that the
// client library can start it.
bool server_installed() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "speech-dispatcher", ec)) return true;
  }
  return false;
}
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
  // With no server listening and none installed to start, there is nothing to
  // wait for: give up at once rather than through the library's failure path.
  if (address && address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name &&
      !std::filesystem::exists(address->unix_socket_name) && !server_installed()) {
    SPDConnectionAddress__free(address);
    throw std::runtime_error("speech-dispatcher is not running and not installed");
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
