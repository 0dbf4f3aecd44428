#include "accessibility/speechd_speech.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <speech-dispatcher/libspeechd.h>

#include "accessibility/ssip_connection.h"
#include "util/reporter.h"

extern char** environ;

namespace vh2 {

namespace {

// The environment the game was started with, copied before main runs. The
// server is started from the speaking thread while the main thread may be
// setting variables of its own (the audio engine's ALSOFT_CONF): handing
// `environ` itself to posix_spawnp then races with setenv, which can move
// the array while the child reads it, and the start fails with EFAULT. The
// server needs nothing the game sets later.
class StartEnvironment {
 public:
  StartEnvironment() {
    for (char** entry = environ; entry && *entry; ++entry) copies_.emplace_back(*entry);
    for (auto& copy : copies_) pointers_.push_back(copy.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> copies_;
  std::vector<char*> pointers_;
};

StartEnvironment start_environment;

// True when the speech-dispatcher server program is on the PATH, so that it
// can be started.
bool server_installed() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "speech-dispatcher", ec)) return true;
  }
  return false;
}

// How long closing waits for the last lines to reach the server.
constexpr auto CLOSE_LIMIT = std::chrono::seconds(1);
// How long the user's idle server may take to start listening.
constexpr auto SERVER_START_LIMIT = std::chrono::seconds(10);

// Starts the user's server the way the client library would, but waits for it
// only a bounded time. True when the server's socket then exists.
bool start_server(const std::string& socket_path) {
  std::string arg0 = "speech-dispatcher", arg1 = "--spawn", arg2 = "--communication-method", arg3 = "unix_socket",
              arg4 = "--socket-path";
  std::string arg5 = socket_path;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), arg4.data(), arg5.data(), nullptr};
  // Its own messages go to its own log, not the game's terminal.
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "speech-dispatcher", &quiet, nullptr, argv, start_environment.get());
  ::posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  // With --spawn the program forks its server and exits once it listens. Its
  // first start loads the voices, which on a busy or slow machine takes several
  // seconds; this runs off the frame loop, with the lines held meanwhile, and
  // giving up too soon would leave the player without a voice for the run.
  const auto deadline = std::chrono::steady_clock::now() + SERVER_START_LIMIT;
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

SpeechdSpeech::SpeechdSpeech(std::chrono::milliseconds answer_limit) : answer_limit_(answer_limit) {
  char* error = nullptr;
  // Where the user's server listens: SPEECHD_ADDRESS, else the usual socket.
  SPDConnectionAddress* address = spd_get_default_address(&error);
  std::free(error);
  if (!address) throw std::runtime_error("speech-dispatcher has no address");
  std::unique_ptr<SPDConnectionAddress, void (*)(SPDConnectionAddress*)> owned(address, SPDConnectionAddress__free);
  if (address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name) {
    const std::string socket_path = address->unix_socket_name;
    std::error_code ec;
    bool listening = std::filesystem::exists(socket_path, ec);
    // With no server listening and none installed to start, there is nothing to
    // wait for: give up at once.
    if (!listening && !server_installed()) {
      throw std::runtime_error("speech-dispatcher is not running and not installed");
    }
    // The user's server is started when it is installed but idle.
    if (!listening) listening = start_server(socket_path);
    if (!listening) throw std::runtime_error("speech-dispatcher could not be started");
    conn_ = std::make_unique<SsipConnection>(SsipConnection::to_unix_socket(socket_path, answer_limit_));
  } else if (address->method == SPD_METHOD_INET_SOCKET && address->inet_socket_host) {
    conn_ = std::make_unique<SsipConnection>(
        SsipConnection::to_tcp(address->inet_socket_host, address->inet_socket_port, answer_limit_));
  } else {
    throw std::runtime_error("speech-dispatcher's address is of an unknown kind");
  }
  thread_ = std::thread([this] { run(); });
}

SpeechdSpeech::~SpeechdSpeech() { close(); }

bool SpeechdSpeech::speak(const std::string& text, bool interrupt) {
  std::lock_guard lock(mutex_);
  if (silent_ || closing_ || !conn_) return false;
  if (interrupt) {
    // Whatever still waits would be cancelled the moment it was spoken.
    queue_.clear();
    cancel_first_ = true;
  }
  queue_.push_back(text);
  while (queue_.size() > QUEUE_LIMIT) queue_.pop_front();
  changed_.notify_all();
  return true;
}

bool SpeechdSpeech::cancel() {
  std::lock_guard lock(mutex_);
  if (silent_ || closing_ || !conn_) return false;
  queue_.clear();
  cancel_first_ = true;
  changed_.notify_all();
  return true;
}

void SpeechdSpeech::set_voice(const VoiceChoice& choice) {
  std::lock_guard lock(mutex_);
  wanted_ = choice;
  voice_changed_ = true;
  changed_.notify_all();
}

std::optional<int> SpeechdSpeech::server_value(VoiceParam p) const {
  std::lock_guard lock(mutex_);
  return server_[static_cast<std::size_t>(p)];
}

VoiceList SpeechdSpeech::voices() {
  std::lock_guard lock(mutex_);
  if (silent_ || !conn_) {
    VoiceList none;
    none.state = VoiceList::State::Unavailable;
    return none;
  }
  if (!list_asked_) {
    list_asked_ = true;
    changed_.notify_all();
  }
  return list_;
}

namespace {

const char* ssip_name(VoiceParam p) {
  switch (p) {
    case VoiceParam::Rate:
      return "RATE";
    case VoiceParam::Pitch:
      return "PITCH";
    case VoiceParam::Volume:
      return "VOLUME";
  }
  return "RATE";
}

constexpr int GET_RETURNED = 251;
// A synthesizer with every voice in every variant (espeak-ng: some 13,000
// lines) takes longer to list than a line takes to queue. A list that does not
// come in time ends the connection like any other lost answer: a late answer
// would be taken for the next command's.
constexpr std::chrono::milliseconds LIST_LIMIT{10000};
constexpr int VOICE_LIST_SENT = 249;

std::optional<int> whole_number(const std::string& text) {
  try {
    std::size_t used = 0;
    const int n = std::stoi(text, &used);
    if (used != text.size()) return std::nullopt;
    return n;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

}  // namespace

bool SpeechdSpeech::learn_server_settings() {
  // The player's own speech-dispatcher configuration is the starting point:
  // a setting the player has not changed in the game is left as it is there.
  std::array<std::optional<int>, 3> found{};
  for (auto p : VOICE_PARAMS) {
    auto reply = conn_->request(std::string("GET ") + ssip_name(p), answer_limit_);
    if (!reply) return false;
    if (reply->code() == GET_RETURNED && !reply->data.empty()) {
      found[static_cast<std::size_t>(p)] = whole_number(reply->data.front());
    }
  }
  auto type = conn_->request("GET VOICE_TYPE", answer_limit_);
  if (!type) return false;
  if (type->code() == GET_RETURNED && !type->data.empty() && !type->data.front().empty()) {
    default_voice_type_ = type->data.front();
  }
  current_ = found;
  current_voice_.clear();
  std::lock_guard lock(mutex_);
  server_ = found;
  return true;
}

bool SpeechdSpeech::apply_voice(const VoiceChoice& want) {
  for (auto p : VOICE_PARAMS) {
    const auto at = static_cast<std::size_t>(p);
    std::optional<int> target = want[p];
    // Back to the server's own setting once the game has changed it.
    if (!target && current_[at] != server_[at]) target = server_[at].value_or(factory_default(p));
    if (!target || target == current_[at]) continue;
    auto reply = conn_->request("SET self " + std::string(ssip_name(p)) + " " + std::to_string(*target), answer_limit_);
    if (!reply) return false;
    // A refused value leaves the server as it was; the next change tries again.
    if (reply->code() / 100 == 2) current_[at] = target;
  }
  if (want.voice != current_voice_) {
    // The voice type the server started with stands for its default voice.
    const std::string line = want.voice.empty() ? "SET self VOICE_TYPE " + default_voice_type_
                                                : "SET self SYNTHESIS_VOICE " + want.voice;
    auto reply = conn_->request(line, answer_limit_);
    if (!reply) return false;
    if (reply->code() / 100 == 2) current_voice_ = want.voice;
  }
  return true;
}

bool SpeechdSpeech::fetch_voices() {
  auto reply = conn_->request("LIST SYNTHESIS_VOICES", std::max(answer_limit_, LIST_LIMIT));
  if (!reply) return false;
  VoiceList list;
  list.state = VoiceList::State::Unavailable;
  if (reply->code() == VOICE_LIST_SENT) {
    list.state = VoiceList::State::Ready;
    for (const auto& line : reply->data) {
      auto fields = tab_fields(line);
      if (fields.empty() || fields[0].empty()) continue;
      fields.resize(3);
      list.voices.push_back({fields[0], fields[1], fields[2]});
    }
  }
  std::lock_guard lock(mutex_);
  list_ = std::move(list);
  return true;
}

void SpeechdSpeech::run() {
  std::unique_lock lock(mutex_);
  // A new connection: learn the server's own settings, then give it the player's.
  bool fresh = true;
  while (true) {
    changed_.wait(lock, [&] {
      return fresh || closing_ || cancel_first_ || !queue_.empty() || voice_changed_ ||
             (list_asked_ && list_.state == VoiceList::State::Waiting);
    });
    const bool speech_due = cancel_first_ || !queue_.empty();
    if (closing_ && !speech_due) break;  // nothing left to say
    busy_ = true;
    bool answered = true;
    if (fresh || voice_changed_) {
      // Before the next line: the row that changed the rate is heard at the new rate.
      const VoiceChoice want = wanted_;
      voice_changed_ = false;
      lock.unlock();
      answered = (!fresh || learn_server_settings()) && apply_voice(want);
      lock.lock();
      fresh = false;
    } else if (speech_due) {
      const bool cancel = std::exchange(cancel_first_, false);
      std::optional<std::string> line;
      if (!queue_.empty()) {
        line = std::move(queue_.front());
        queue_.pop_front();
      }
      lock.unlock();
      // Speech-dispatcher takes UTF-8 as it is.
      answered = (!cancel || conn_->cancel(answer_limit_)) && (!line || conn_->speak(*line, answer_limit_));
      lock.lock();
    } else if (list_asked_ && list_.state == VoiceList::State::Waiting) {
      // Only when nothing waits to be said: a long list never delays a line.
      lock.unlock();
      answered = fetch_voices();
      lock.lock();
    }
    busy_ = false;
    changed_.notify_all();
    if (!answered) {
      const bool cut_short = closing_;
      silent_ = true;
      queue_.clear();
      list_.state = VoiceList::State::Unavailable;
      if (!cut_short) {
        lock.unlock();
        console_print("The speech server stopped answering, so from now on lines are only printed.");
        lock.lock();
      }
      break;
    }
  }
}

void SpeechdSpeech::close() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    // The last lines get a moment to be handed over; a server that does not
    // answer is not waited for.
    changed_.wait_for(lock, CLOSE_LIMIT, [this] { return queue_.empty() && !cancel_first_ && !busy_; });
  }
  conn_->wake();
  thread_.join();
  conn_->close();
}

}  // namespace vh2
