#pragma once
// Real HTTPS servers on 127.0.0.1 for the updater's tests: nginx with a
// certificate from a CA the test makes (plus a self-signed one and one for the
// wrong host name on ports of their own), and a small server that misbehaves.
// Everything lives in one temporary folder; nothing of the system's is used.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vh2::test {

// A child process, ended (SIGTERM, then SIGKILL) and reaped with the object.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  bool running();

 private:
  pid_t pid_ = -1;
};

int free_port();
// Waits for what another thread or process brings about, checking every 20 ms;
// the limit only keeps a broken case from hanging and is no measure of speed.
bool eventually(const std::function<bool()>& done, double seconds = 60);
// Extracts a release zip's top folder into dir, keeping the Unix modes; the
// empty text, or what went wrong.
std::string extract_release(const std::filesystem::path& zip, const std::filesystem::path& dir);
// Waits until something accepts connections on 127.0.0.1:port.
bool wait_for_port(int port, int timeout_ms = 10000);

struct LoggedRequest {
  std::string method;
  std::string uri;
  std::string range;  // "-" when none
  int status = 0;
  long long bytes = 0;
};

class TestServers {
 public:
  TestServers();
  ~TestServers();

  const std::filesystem::path& www() const { return www_; }
  const std::filesystem::path& ca_file() const { return ca_; }
  // https://127.0.0.1:PORT/ of nginx with the trusted certificate. Under it:
  //   files/...      the www folder with byte ranges
  //   norange/...    the same files, ranges ignored (200 and the whole file)
  //   redirect/...   a 302 to files/...
  //   to-http/...    a 302 to plain http
  std::string base() const;
  std::string self_signed_base() const;
  std::string wrong_host_base() const;
  // https://127.0.0.1:PORT/ of the misbehaving server (short/, always416/, stall/).
  std::string faulty_base() const;
  // nginx's requests since the last call.
  std::vector<LoggedRequest> take_requests();
  bool ok() const { return ok_; }
  std::string problem() const { return problem_; }

 private:
  TempDir dir_{"vh2servers"};
  std::filesystem::path www_, ca_;
  int port_ = 0, self_port_ = 0, wrong_port_ = 0, faulty_port_ = 0;
  std::size_t log_read_ = 0;
  Child* nginx_ = nullptr;
  Child* faulty_ = nullptr;
  bool ok_ = false;
  std::string problem_;
};

}  // namespace vh2::test
