#pragma once
// A stand-in speech-dispatcher server on a Unix socket in a temporary folder:
// it speaks enough of SSIP for a client to introduce itself, speak and cancel,
// set its voice, ask for the voice's settings and list the voices, and records
// every SPEAK (with its text), CANCEL, voice SET and LIST in order. It can
// answer late, or stop answering after a number of answers, the way a real
// server whose sound output hangs does. A client reaches it with
// SPEECHD_ADDRESS=unix_socket:PATH.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vh2::test {

class SsipStandIn {
 public:
  struct Behaviour {
    // Each answer is sent this long after its command arrived.
    std::chrono::milliseconds delay{0};
    // Commands answered before the server falls silent (still reading).
    int answers = INT_MAX;
    // What GET answers, by setting ("RATE", "VOICE_TYPE"); others are refused.
    std::map<std::string, std::string> values = {{"RATE", "0"}, {"PITCH", "0"}, {"VOLUME", "100"},
                                                 {"VOICE_TYPE", "MALE1"}};
    // LIST SYNTHESIS_VOICES: "name<TAB>language<TAB>variant" lines, answered
    // this much later than other commands (a synthesizer with many voices).
    std::vector<std::string> voices = {"Alan\ten-GB\tnone", "Alan+Adam\ten-GB\tAdam", "Bea Two\tde\tnone",
                                       "Cy\tcy\tnone"};
    std::chrono::milliseconds list_delay{0};
  };

  SsipStandIn(const std::filesystem::path& socket_path, Behaviour behaviour)
      : path_(socket_path), behaviour_(behaviour) {
    ::unlink(path_.c_str());  // one left by a stand-in before
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.string().size() + 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~SsipStandIn() {
    if (thread_.joinable()) {
      char c = 1;
      [[maybe_unused]] auto n = ::write(stop_[1], &c, 1);
      thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    ::unlink(path_.c_str());
  }
  SsipStandIn(const SsipStandIn&) = delete;
  SsipStandIn& operator=(const SsipStandIn&) = delete;

  bool listening() const { return thread_.joinable(); }
  // What SPEECHD_ADDRESS must hold for a client to come here.
  std::string address() const { return "unix_socket:" + path_.string(); }

  // "SPEAK text", "CANCEL", "SET self ..." and "LIST ..." in the order they arrived.
  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Waits until the log holds an entry equal to `entry`.
  bool wait_for(const std::string& entry, double seconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      for (const auto& e : log_) {
        if (e == entry) return true;
      }
      return false;
    });
  }

 private:
  struct Client {
    std::string in;
    bool receiving = false;  // inside a SPEAK's text
    std::string text;
  };

  void serve() {
    std::map<int, Client> clients;
    while (true) {
      std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const auto& [fd, client] : clients) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients[fd];
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          ::close(fds[i].fd);
          clients.erase(fds[i].fd);
          continue;
        }
        auto& client = clients[fds[i].fd];
        client.in.append(buffer, static_cast<std::size_t>(n));
        for (auto end = client.in.find("\r\n"); end != std::string::npos; end = client.in.find("\r\n")) {
          const std::string line = client.in.substr(0, end);
          client.in.erase(0, end + 2);
          take(fds[i].fd, client, line);
        }
      }
    }
    for (const auto& [fd, client] : clients) ::close(fd);
  }

  void take(int fd, Client& client, const std::string& line) {
    if (client.receiving) {
      if (line == ".") {
        client.receiving = false;
        record("SPEAK " + client.text);
        answer(fd, "225-" + std::to_string(++messages_) + "\r\n225 OK MESSAGE QUEUED");
      } else {
        client.text += (client.text.empty() ? "" : "\n") + (line.rfind("..", 0) == 0 ? line.substr(1) : line);
      }
      return;
    }
    if (line == "SPEAK") {
      client.receiving = true;
      client.text.clear();
      answer(fd, "230 OK RECEIVING DATA");
    } else if (line.rfind("CANCEL", 0) == 0) {
      record("CANCEL");
      answer(fd, "210 OK CANCELED");
    } else if (line == "QUIT") {
      answer(fd, "231 HAPPY HACKING");
    } else if (line.rfind("SET self ", 0) == 0) {
      record(line);
      answer(fd, set_reply(line.substr(9)));
    } else if (line.rfind("GET ", 0) == 0) {
      const auto found = behaviour_.values.find(line.substr(4));
      answer(fd, found == behaviour_.values.end() ? "300 ERR UNKNOWN" : "251-" + found->second + "\r\n251 OK GET RETURNED");
    } else if (line == "LIST SYNTHESIS_VOICES") {
      record(line);
      std::this_thread::sleep_for(behaviour_.list_delay);
      std::string reply;
      for (const auto& v : behaviour_.voices) reply += "249-" + v + "\r\n";
      answer(fd, reply + "249 OK VOICE LIST SENT");
    } else {
      answer(fd, "200 OK");
    }
  }

  // The codes a server gives: a value out of range or a voice it does not
  // have is refused.
  std::string set_reply(const std::string& what) {
    const auto blank = what.find(' ');
    const std::string name = what.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : what.substr(blank + 1);
    if (name == "SYNTHESIS_VOICE") {
      for (const auto& v : behaviour_.voices) {
        if (v.substr(0, v.find('\t')) == value) return "209 OK VOICE SET";
      }
      return "409 ERR NO SUCH VOICE";
    }
    if (name == "VOICE_TYPE") return "209 OK VOICE SET";
    const std::map<std::string, std::string> codes = {
        {"RATE", "203 OK RATE SET"}, {"PITCH", "204 OK PITCH SET"}, {"VOLUME", "218 OK VOLUME SET"}};
    const auto code = codes.find(name);
    if (code == codes.end()) return "300 ERR UNKNOWN";
    try {
      const int n = std::stoi(value);
      if (n < -100 || n > 100) return "411 ERR PARAMETER OUT OF RANGE";
    } catch (const std::exception&) {
      return "411 ERR PARAMETER NOT A NUMBER";
    }
    return code->second;
  }

  void answer(int fd, const std::string& reply) {
    if (answered_ >= behaviour_.answers) return;
    ++answered_;
    std::this_thread::sleep_for(behaviour_.delay);
    const std::string data = reply + "\r\n";
    [[maybe_unused]] auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
  }

  void record(const std::string& entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(entry);
    changed_.notify_all();
  }

  std::filesystem::path path_;
  Behaviour behaviour_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int answered_ = 0;
  int messages_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> log_;
};

}  // namespace vh2::test
