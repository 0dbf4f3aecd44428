#include "accessibility/speechd_speech.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <speech-dispatcher/libspeechd.h>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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

// How long a server may take to answer before the game speaks without it.
constexpr int ANSWER_SECONDS = 2;

// The client library waits without end for the server's first answer, and a
// server that cannot open its sound output (no sound card, no sound server)
// may accept the connection and never answer: the game would hang before its
// first word. So the server is asked once here, with a deadline.
bool server_answers(const std::string& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval limit{ANSWER_SECONDS, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  bool answered = false;
  if (socket_path.size() < sizeof addr.sun_path) {
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const std::string ask = "SET SELF CLIENT_NAME \"vesperhollow2:probe:main\"\r\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
      // Any whole reply line means the server is alive; a status of 2xx that it is well.
      std::string reply;
      char c = 0;
      while (reply.size() < 512 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
      answered = !reply.empty() && reply[0] == '2';
      const std::string quit = "QUIT\r\n";
      if (answered) ::send(fd, quit.data(), quit.size(), MSG_NOSIGNAL);
    }
  }
  ::close(fd);
  return answered;
}

// Starts the user's server the way the client library would, but waits for it
// only a bounded time. True when the server's socket then exists.
bool start_server(const std::string& socket_path) {
  std::string arg0 = "speech-dispatcher", arg1 = "--spawn", arg2 = "--communication-method", arg3 = "unix_socket",
              arg4 = "--socket-path";
  std::string arg5 = socket_path;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), arg4.data(), arg5.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "speech-dispatcher", nullptr, nullptr, argv, environ) != 0) return false;
  // With --spawn the program forks its server and exits once it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ANSWER_SECONDS + 1);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::error_code ec;
  return std::filesystem::exists(socket_path, ec);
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
  int autospawn = 1;
  if (address && address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name) {
    const std::string socket_path = address->unix_socket_name;
    std::error_code ec;
    bool listening = std::filesystem::exists(socket_path, ec);
    // With no server listening and none installed to start, there is nothing to
    // wait for: give up at once rather than through the library's failure path.
    if (!listening && !server_installed()) {
      SPDConnectionAddress__free(address);
      throw std::runtime_error("speech-dispatcher is not running and not installed");
    }
    if (!listening) listening = start_server(socket_path);
    if (!listening || !server_answers(socket_path)) {
      SPDConnectionAddress__free(address);
      throw std::runtime_error("speech-dispatcher does not answer");
    }
    autospawn = 0;  // it runs and answers: nothing more to start
  }
  conn_ = spd_open2("vesperhollow2", "main", nullptr, SPD_MODE_THREADED, address, autospawn, &error);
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
