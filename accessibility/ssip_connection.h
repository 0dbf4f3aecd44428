#pragma once
// One connection to a speech-dispatcher server, speaking its text protocol
// (SSIP) directly over the server's socket. Every wait for the server has a
// deadline and can be cut short from another thread: a server whose sound
// output hangs stops answering, and the program must never hang with it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vh2 {

// A whole answer of the server: its data lines ("NNN-data", without the
// code) and its final line ("NNN text").
struct SsipReply {
  std::vector<std::string> data;
  std::string last;
  // The final line's three-digit code, or 0.
  int code() const;
};

class SsipConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects to a Unix socket ("unix_socket:PATH" in speech-dispatcher's
  // terms) or a TCP port, and introduces the program. Throws when the server
  // cannot be reached or does not answer within `limit`.
  static SsipConnection to_unix_socket(const std::string& path, Clock::duration limit);
  static SsipConnection to_tcp(const std::string& host, int port, Clock::duration limit);

  SsipConnection(SsipConnection&& other) noexcept;
  SsipConnection& operator=(SsipConnection&& other) noexcept;
  SsipConnection(const SsipConnection&) = delete;
  SsipConnection& operator=(const SsipConnection&) = delete;
  ~SsipConnection();

  // Each answers true once the server has confirmed, false when it refused,
  // did not answer within `limit`, went away, or the wait was cut short.
  bool speak(const std::string& text, Clock::duration limit);
  bool cancel(Clock::duration limit);
  // Any other one-line command and the server's whole answer; nothing when it
  // did not answer within `limit`, went away, or the wait was cut short.
  std::optional<SsipReply> request(const std::string& line, Clock::duration limit);
  // Says goodbye without waiting for the answer, and closes the socket.
  void close();
  // Ends any wait of this connection at once; safe from any thread.
  void wake();

 private:
  SsipConnection(int fd);
  void introduce(Clock::duration limit);
  bool send_all(const std::string& data, Clock::time_point deadline);
  // The final line of the server's answer (SSIP answers may span lines), or
  // nothing when it did not come in time.
  std::optional<std::string> answer(Clock::time_point deadline, std::vector<std::string>* data = nullptr);
  std::optional<std::string> command(const std::string& line, Clock::duration limit);

  int fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::string pending_;  // received bytes not yet taken as a line
};

// The text of a message as SSIP carries it: CR LF line ends, a line that
// starts with a dot doubled, ended by a line holding a single dot.
std::string ssip_message_body(const std::string& text);

}  // namespace vh2
