/*
 * Runs the HTTPS servers the updater tests talk to: nginx and a Python server as child processes
 * on loopback ports, with certificates made by openssl at start. The constructor works in a fixed
 * order of certificates, ports, configuration, processes and a wait for each port; the first
 * failure leaves its reason in problem_ and ok_ unset. Tests then build addresses from the base
 * functions and read back what nginx served through take_requests(). The destructor stops both
 * processes.
 */
#include "tests/update/test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"

namespace vh2::test {

namespace fs = std::filesystem;

Child::Child(const std::vector<std::string>& argv) {
  // A failed fork leaves -1 here, which running() and the destructor both treat as having no
  // process.
  pid_ = fork();
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDWR);
    // Input and output go to /dev/null, while standard error stays connected so that a server's
    // complaints show up in the test output.
    dup2(devnull, 0);
    dup2(devnull, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp failed. _exit skips the exit handlers and stream buffers copied from
    // the test program, which exit would run and flush a second time; 127 is the shell's code for
    // a command not found.
    _exit(127);
  }
}

bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // The process has been reaped, so its number may be given to another one. Forgetting it keeps
    // the destructor from signalling a stranger.
    pid_ = -1;
    return false;
  }
  return true;
}

Child::~Child() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Allows 50 waits of 20 ms, about one second, for an orderly exit before the kill below.
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  int status = 0;
  // Waits without a time limit, so the killed process is reaped and does not stay behind as a
  // zombie.
  waitpid(pid_, &status, 0);
}

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to choose an unused port, which getsockname then reads back.
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // Closed so that the server about to start can bind the port itself.
  close(s);
  return ntohs(a.sin_port);
}

bool eventually(const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look after the deadline, so done() is asked at least once even when seconds is 0.
  return done();
}

// Answers an empty string on success and the reason otherwise. Python cuts off the release's top
// folder and takes each file's mode from the upper 16 bits of its external attributes, which keeps
// play executable. A name without a slash makes the script fail, and its error text is returned.
std::string extract_release(const fs::path& zip, const fs::path& dir) {
  auto r = run_process(
      {"python3", "-c",
       "import os, sys, zipfile\n"
       "z = zipfile.ZipFile(sys.argv[1])\n"
       "for i in z.infolist():\n"
       "    rel = i.filename.split('/', 1)[1]\n"
       "    if not rel or rel.endswith('/'): continue\n"
       "    p = os.path.join(sys.argv[2], rel)\n"
       "    os.makedirs(os.path.dirname(p), exist_ok=True)\n"
       "    open(p, 'wb').write(z.read(i))\n"
       "    os.chmod(p, (i.external_attr >> 16) & 0o777)\n",
       zip.string(), dir.string()});
  return r.exit_code == 0 ? std::string() : "extracting " + zip.string() + " failed: " + r.err;
}

bool wait_for_port(int port, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    // Every attempt uses a new socket, since one whose connect has failed cannot be relied on for
    // another try.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

namespace {

// nginx lives in /usr/sbin, which an ordinary user's PATH may not hold.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // The system folders come after PATH, so a program found there wins. An unset PATH leaves an
  // empty first part, which the loop skips.
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/local/sbin";
  std::istringstream parts(dirs);
  for (std::string dir; std::getline(parts, dir, ':');) {
    if (dir.empty()) continue;
    auto candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  // The bare name goes back when nothing was found; starting it then fails, and the caller notices
  // when the port does not open.
  return name;
}

bool run_ok(const std::vector<std::string>& argv, std::string& problem) {
  auto r = run_process(argv);
  if (r.exit_code != 0) {
    problem = argv[0] + " failed: " + r.err;
    return false;
  }
  return true;
}

// An EC key and a certificate for the given names, signed by the CA (or by itself).
bool make_certificate(const fs::path& dir, const std::string& stem, const std::string& names, bool self_signed,
                      std::string& problem) {
  auto key = (dir / (stem + ".key")).string();
  auto pem = (dir / (stem + ".pem")).string();
  auto ext = dir / (stem + ".ext");
  // Only the CA-signed path reads this file, because openssl x509 takes the names from an
  // extension file; the self-signed path passes them on the command line.
  std::ofstream(ext) << "subjectAltName=" << names << "\nbasicConstraints=CA:FALSE\n";
  if (self_signed) {
    return run_ok({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", pem, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=" + names},
                  problem);
  }
  auto csr = (dir / (stem + ".csr")).string();
  // Two steps: a key with a signing request, then the CA's signature. The second is skipped if the
  // first fails, so problem holds the first error.
  return run_ok({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", key, "-out", csr, "-subj", "/CN=" + stem},
                problem) &&
         run_ok({"openssl", "x509", "-req", "-in", csr, "-CA", (dir / "ca.pem").string(), "-CAkey",
                 (dir / "ca.key").string(), "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", ext.string()},
                problem);
}

}  // namespace

TestServers::TestServers() {
  auto certs = dir_ / "certs";
  www_ = dir_ / "www";
  fs::create_directories(certs);
  fs::create_directories(www_);
  // nginx creates the last folder of each temp path itself but not the parents, so tmp has to
  // exist first.
  fs::create_directories(dir_ / "nginx" / "tmp");
  ca_ = certs / "ca.pem";
  // The CA comes first because the server and wronghost certificates are signed with its key. The
  // chain stops at the first step that fails.
  if (!run_ok({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", (certs / "ca.key").string(), "-out", ca_.string(), "-days", "2", "-subj",
               "/CN=Updater Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
               "keyUsage=critical,keyCertSign,cRLSign"},
              problem_) ||
      !make_certificate(certs, "server", "IP:127.0.0.1,DNS:localhost", false, problem_) ||
      !make_certificate(certs, "wronghost", "DNS:wrong.example", false, problem_) ||
      !make_certificate(certs, "selfsigned", "IP:127.0.0.1", true, problem_)) {
    return;
  }
  port_ = free_port();
  self_port_ = free_port();
  wrong_port_ = free_port();
  faulty_port_ = free_port();
  auto n = dir_ / "nginx";
  auto c = [&](const std::string& stem, const char* ext) { return (certs / (stem + ext)).string(); };
  std::ostringstream conf;
  // Without a daemon or a master process, nginx stays the very process that Child started, so the
  // signal from its destructor reaches it. The log format further down must keep the field order
  // that take_requests() reads.
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
       << "pid " << (n / "nginx.pid").string() << ";\n"
       << "error_log " << (n / "error.log").string() << ";\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  log_format ranges '$request_method $request_uri \"$http_range\" $status $body_bytes_sent';\n"
       << "  access_log " << (n / "access.log").string() << " ranges;\n"
       << "  client_body_temp_path " << (n / "tmp" / "body").string() << ";\n"
       << "  proxy_temp_path " << (n / "tmp" / "proxy").string() << ";\n"
       << "  fastcgi_temp_path " << (n / "tmp" / "fastcgi").string() << ";\n"
       << "  uwsgi_temp_path " << (n / "tmp" / "uwsgi").string() << ";\n"
       << "  scgi_temp_path " << (n / "tmp" / "scgi").string() << ";\n"
       << "  default_type application/octet-stream;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port_ << " ssl;\n"
       << "    ssl_certificate " << c("server", ".pem") << ";\n"
       << "    ssl_certificate_key " << c("server", ".key") << ";\n"
       << "    location /files/ { alias " << www_.string() << "/; }\n"
       << "    location /norange/ { alias " << www_.string() << "/; max_ranges 0; }\n"
       << "    location ~ ^/redirect/(.*)$ { return 302 https://127.0.0.1:" << port_ << "/files/$1; }\n"
       << "    location ~ ^/to-http/(.*)$ { return 302 http://127.0.0.1:" << port_ << "/files/$1; }\n"
       << "  }\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << self_port_ << " ssl;\n"
       << "    ssl_certificate " << c("selfsigned", ".pem") << ";\n"
       << "    ssl_certificate_key " << c("selfsigned", ".key") << ";\n"
       << "    location /files/ { alias " << www_.string() << "/; }\n"
       << "  }\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << wrong_port_ << " ssl;\n"
       << "    ssl_certificate " << c("wronghost", ".pem") << ";\n"
       << "    ssl_certificate_key " << c("wronghost", ".key") << ";\n"
       << "    location /files/ { alias " << www_.string() << "/; }\n"
       << "  }\n"
       << "}\n";
  // The temporary stream closes here, so the configuration is complete before nginx is started.
  std::ofstream(n / "nginx.conf") << conf.str();
  // The -e option sends errors from before the configuration is read to the same log, which is
  // quoted below if a port does not open.
  nginx_ = new Child({find_program("nginx"), "-p", n.string() + "/", "-c", (n / "nginx.conf").string(), "-e",
                      (n / "error.log").string()});
  faulty_ = new Child({"python3", std::string(VH2_TEST_SOURCE_DIR) + "/faulty_server.py", std::to_string(faulty_port_),
                       c("server", ".pem"), c("server", ".key"), www_.string()});
  if (!wait_for_port(port_) || !wait_for_port(self_port_) || !wait_for_port(wrong_port_)) {
    problem_ = "nginx did not start: " + read_file(n / "error.log");
    return;
  }
  if (!wait_for_port(faulty_port_)) {
    problem_ = "the faulty server did not start";
    return;
  }
  // Set only when all four ports answer, so an early return above leaves the servers reported as
  // not ready.
  ok_ = true;
}

TestServers::~TestServers() {
  // Both processes are stopped here, before the members are destroyed and while the folder they
  // serve still exists.
  delete nginx_;
  delete faulty_;
}

// The address ends in a slash, so callers add a route such as "files/" without one in front.
std::string TestServers::base() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
std::string TestServers::self_signed_base() const { return "https://127.0.0.1:" + std::to_string(self_port_) + "/"; }
std::string TestServers::wrong_host_base() const { return "https://127.0.0.1:" + std::to_string(wrong_port_) + "/"; }
std::string TestServers::faulty_base() const { return "https://127.0.0.1:" + std::to_string(faulty_port_) + "/"; }

std::vector<LoggedRequest> TestServers::take_requests() {
  // nginx writes a request's log line when the request ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto text = read_file(dir_ / "nginx" / "access.log");
  std::vector<LoggedRequest> out;
  // log_read_ is how much of the log earlier calls have taken. Each line is handed out once, and a
  // test can call this just to discard what came before.
  if (text.size() <= log_read_) return out;
  std::istringstream lines(text.substr(log_read_));
  log_read_ = text.size();
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    LoggedRequest r;
    f >> r.method >> r.uri >> r.range >> r.status >> r.bytes;
    // The format puts the range in quotes, so "bytes=0-21" becomes bytes=0-21, and a request
    // without a range becomes a single dash.
    if (r.range.size() >= 2 && r.range.front() == '"') r.range = r.range.substr(1, r.range.size() - 2);
    out.push_back(r);
  }
  return out;
}

}  // namespace vh2::test
