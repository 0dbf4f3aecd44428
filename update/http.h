#pragma once
// The updater's one way onto the network: HTTPS GET requests through libcurl with
// the server's certificate verified, redirects followed only to HTTPS and keeping
// the request's headers, and a stall limit rather than a total time, so that a
// large download on a slow but live line still completes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vh2::update {

// No connection, a certificate that fails, a stall, an HTTP error status: the
// network did not deliver. Never a statement about the file's contents.
class NetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HttpStatusError : public NetworkError {
 public:
  explicit HttpStatusError(long status);
  long status() const { return status_; }

 private:
  long status_;
};

// The request was stopped because the caller asked to cancel.
class TransferCancelled : public std::runtime_error {
 public:
  TransferCancelled() : std::runtime_error("cancelled") {}
};

// The request was stopped by the caller's own check of what arrived (a status
// it does not accept, more bytes than it can use); the text says why.
class TransferRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A small body longer than its caller can use.
class AnswerTooLong : public TransferRefused {
 public:
  using TransferRefused::TransferRefused;
};

// How long a request may make no progress before it counts as a failure.
struct NetLimits {
  long connect_seconds = 30;
  // Fewer than stall_bytes per second for stall_seconds in a row ends the request.
  long stall_seconds = 30;
  long stall_bytes = 1024;
};

// The project's variable that names an extra CA bundle to trust. It exists for
// the tests (a CA they make themselves, on 127.0.0.1); verification stays on.
inline constexpr const char* TEST_CA_VARIABLE = "VH2_UPDATE_TEST_CA";

struct Response {
  long status = 0;
  // Header names lower-cased; the last response's headers only (after redirects).
  std::map<std::string, std::string> headers;
  // -1 when the server did not say.
  long long content_length = -1;
};

struct Request {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  NetLimits limits;
  // Asked while the transfer runs; true stops it with TransferCancelled.
  std::function<bool()> cancelled;
  // Called once with the final response's status and headers before any of its
  // body is taken. Throwing TransferRefused stops the transfer there.
  std::function<void(const Response&)> on_head;
  // Receives the body; throwing TransferRefused stops the transfer.
  std::function<void(const char* data, std::size_t size)> on_body;
};

// Runs the request. Throws NetworkError (HttpStatusError for a status of 400 or
// more, unless on_head took it), TransferCancelled or TransferRefused.
Response http_get(const Request& request);

// A whole small body in memory (the release service's answer), at most max_bytes.
std::string http_get_text(const std::string& url, const std::vector<std::string>& headers,
                          const NetLimits& limits, std::size_t max_bytes = 4 * 1024 * 1024);

}  // namespace vh2::update
