/*
 * Speaks SSIP over a non-blocking socket, turning each time limit into a fixed deadline for the
 * whole exchange. A factory function connects and then introduces the client; after that a command
 * goes out through send_all, and answer reads lines until the final one. Both sleep in wait_for,
 * which also watches a wake pipe so that another thread can end the wait. Bytes received past one
 * answer stay in pending_ for the next, so exchanges must run one at a time.
 */
#include "accessibility/ssip_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vh2 {

namespace {

using Clock = SsipConnection::Clock;

// Never negative, since poll takes a negative timeout as no limit at all: 250 ms left gives 250, a
// deadline already past gives 0, and 90 s is cut to 60000, which also keeps the cast in range.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits until the socket is ready for `events` or the wake pipe is written;
// true only for the socket.
bool wait_for(int fd, short events, int wake, Clock::time_point deadline) {
  while (true) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, remaining_ms(deadline));
    // A signal only interrupts the wait; the next turn computes the time left afresh, so the
    // deadline does not move.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Checked before the socket, so a wake wins even when data is ready too.
    if (fds[1].revents) return false;
    // A hang-up or error counts as ready, because the send or recv that follows then reports it.
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// Connects a non-blocking socket within the deadline.
bool connect_within(int fd, const sockaddr* addr, socklen_t len, Clock::time_point deadline) {
  if (::connect(fd, addr, len) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
  // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

std::string user_name() {
  const char* user = std::getenv("USER");
  return user && *user ? user : "player";
}

// SSIP codes that begin with 2 mean success; a missing answer counts as failure.
bool positive(const std::optional<std::string>& reply) { return reply && !reply->empty() && (*reply)[0] == '2'; }

}  // namespace

// "Hi\n.x" becomes "Hi", "..x" and ".", each ended by CR LF. Without the doubling, a text line
// holding just a dot would end the message early.
std::string ssip_message_body(const std::string& text) {
  std::string body;
  std::string line;
  auto flush_line = [&] {
    if (!line.empty() && line[0] == '.') body += '.';
    body += line;
    body += "\r\n";
    line.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      flush_line();
    } else {
      line += c;
    }
  }
  // The last line has no newline after it, so it is flushed here; empty text still gives one empty
  // line.
  flush_line();
  body += ".\r\n";
  return body;
}

SsipConnection::SsipConnection(int fd) : fd_(fd) {
  int pipe_fds[2];
  // If this fails both ends stay -1, which poll ignores: the connection works, but wake does
  // nothing. O_NONBLOCK keeps wake from stalling on a full pipe.
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = pipe_fds[0];
    wake_write_ = pipe_fds[1];
  }
}

SsipConnection::SsipConnection(SsipConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      wake_read_(std::exchange(other.wake_read_, -1)),
      wake_write_(std::exchange(other.wake_write_, -1)),
      pending_(std::move(other.pending_)) {}

SsipConnection& SsipConnection::operator=(SsipConnection&& other) noexcept {
  if (this != &other) {
    close();
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    fd_ = std::exchange(other.fd_, -1);
    wake_read_ = std::exchange(other.wake_read_, -1);
    wake_write_ = std::exchange(other.wake_write_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

SsipConnection::~SsipConnection() {
  if (fd_ >= 0) ::close(fd_);
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

SsipConnection SsipConnection::to_unix_socket(const std::string& path, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An equal length is refused too, as the copy needs one more byte for the ending zero.
  if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("speech-dispatcher's socket path is too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket for speech-dispatcher");
  // From here c owns the socket, so a throw below closes it.
  SsipConnection c(fd);
  if (!connect_within(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr, deadline)) {
    throw std::runtime_error("speech-dispatcher is not listening at " + path);
  }
  c.introduce(deadline - Clock::now());
  return c;
}

SsipConnection SsipConnection::to_tcp(const std::string& host, int port, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    throw std::runtime_error("speech-dispatcher's host " + host + " is unknown");
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    ::freeaddrinfo(found);
    throw std::runtime_error("cannot make a socket for speech-dispatcher");
  }
  SsipConnection c(fd);
  // ai_addr points into the list, which may be freed only after this call.
  const bool connected = connect_within(fd, found->ai_addr, found->ai_addrlen, deadline);
  ::freeaddrinfo(found);
  if (!connected) throw std::runtime_error("speech-dispatcher is not listening on " + host);
  c.introduce(deadline - Clock::now());
  return c;
}

void SsipConnection::introduce(Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  if (!positive(command("SET SELF CLIENT_NAME \"" + user_name() + ":vesperhollow2:main\"", deadline - Clock::now()))) {
    throw std::runtime_error("speech-dispatcher does not answer");
  }
  // Messages queue behind one another; an interruption cancels them first.
  if (!positive(command("SET SELF PRIORITY MESSAGE", deadline - Clock::now()))) {
    throw std::runtime_error("speech-dispatcher does not answer");
  }
}

bool SsipConnection::send_all(const std::string& data, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < data.size()) {
    // send may take just a part: after 6 of 10 bytes the next turn starts at offset 6.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd_, POLLOUT, wake_read_, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

int SsipReply::code() const {
  if (last.size() < 3) return 0;
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    if (last[i] < '0' || last[i] > '9') return 0;
    n = n * 10 + (last[i] - '0');
  }
  return n;
}

std::optional<std::string> SsipConnection::answer(Clock::time_point deadline, std::vector<std::string>* data) {
  while (true) {
    // An answer is "NNN-..." lines followed by one "NNN ..." line.
    for (auto end = pending_.find("\r\n"); end != std::string::npos; end = pending_.find("\r\n")) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      // "249-abc" adds "abc" to the data and the search goes on; "249 OK" is returned whole.
      if (line.size() >= 4 && line[3] == '-') {
        if (data) data->push_back(line.substr(4));
        continue;
      }
      return line;
    }
    if (!wait_for(fd_, POLLIN, wake_read_, deadline)) return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return std::nullopt;  // gone
    // A line may be split across reads, even between CR and LF, so bytes gather here until the
    // search finds a full line end.
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> SsipConnection::command(const std::string& line, Clock::duration limit) {
  if (fd_ < 0) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  if (!send_all(line + "\r\n", deadline)) return std::nullopt;
  return answer(deadline);
}

bool SsipConnection::speak(const std::string& text, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  auto ready = command("SPEAK", limit);
  // SSIP takes a message in two steps: the text may follow only once the server has answered 230,
  // or its lines would be read as commands.
  if (!ready || ready->rfind("230", 0) != 0) return false;
  if (!send_all(ssip_message_body(text), deadline)) return false;
  return positive(answer(deadline));
}

bool SsipConnection::cancel(Clock::duration limit) { return positive(command("CANCEL SELF", limit)); }

std::optional<SsipReply> SsipConnection::request(const std::string& line, Clock::duration limit) {
  if (fd_ < 0) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  if (!send_all(line + "\r\n", deadline)) return std::nullopt;
  SsipReply reply;
  auto last = answer(deadline, &reply.data);
  if (!last) return std::nullopt;
  reply.last = std::move(*last);
  return reply;
}

void SsipConnection::close() {
  if (fd_ < 0) return;
  const std::string bye = "QUIT\r\n";
  [[maybe_unused]] auto sent = ::send(fd_, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd_);
  // Marks the connection closed: command and request then return nothing, and a second close does
  // nothing.
  fd_ = -1;
}

void SsipConnection::wake() {
  if (wake_write_ < 0) return;
  const char c = 1;
  // The byte is not read back, so later waits on this connection end at once as well.
  [[maybe_unused]] auto written = ::write(wake_write_, &c, 1);
}

}  // namespace vh2
