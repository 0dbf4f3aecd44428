// The macOS half of the mono-mix check, and the time-limited command it runs.
#include <fcntl.h>
#include <plist/plist.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "util/mono_mix.h"
#include "util/output_checks.h"

extern char** environ;

namespace vh2 {

// Reads the child's output through a pipe until it ends, then waits for the child itself, with
// both stages sharing one deadline. Output gathered before a timeout is dropped with the rest of
// the result.
std::optional<CommandResult> run_with_time_limit(const std::vector<std::string>& argv, double seconds) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  // Not inherited by anything else this process starts meanwhile.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output must be made before the original descriptors are closed; dup2 also
  // leaves it without the close-on-exec flag, so it survives into the program.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, the pipe would never report its end and the read loop
  // would run until the deadline.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }

  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool timed_out = false;
  char buf[4096];
  while (true) {
    // The cast drops fractions, so with 0.6 ms left the count is 0 and the time is up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the time ran out; a poll error is handled as a timeout too, so that the child is
    // killed below instead of being waited for.
    if (ready <= 0) {
      timed_out = ready == 0;
      if (ready < 0) timed_out = true;
      break;
    }
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of its output
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // A program can close its output and go on running: the limit holds for its
  // end too, not only for its output.
  int status = 0;
  // Asks without blocking, about every 5 ms, so the deadline can still be checked while the child
  // runs on.
  while (!timed_out) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    poll(nullptr, 0, 5);
  }
  if (timed_out) {
    kill(pid, SIGKILL);
    // The killed child still has to be collected, or it would stay behind as a zombie; a signal
    // merely restarts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (timed_out || !WIFEXITED(status)) return std::nullopt;
  result.exit_code = WEXITSTATUS(status);
  return result;
}

std::optional<bool> parse_mono_defaults_output(int exit_code, const std::string& output) {
  if (exit_code != 0) return std::nullopt;
  auto first = output.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return std::nullopt;
  auto last = output.find_last_not_of(" \t\r\n\f\v");
  const std::string text = output.substr(first, last - first + 1);
  // all_of would accept an empty text, but that was ruled out above. Output "0\n" is trimmed to
  // "0" and gives false; "1\n" gives true.
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return text != "0";
  }
  plist_t node = nullptr;
  plist_from_memory(text.data(), static_cast<std::uint32_t>(text.size()), &node);
  if (!node) return std::nullopt;
  std::optional<bool> answer;
  // A node of another type leaves the answer empty, and the node is freed either way.
  if (plist_get_node_type(node) == PLIST_BOOLEAN) {
    std::uint8_t v = 0;
    plist_get_bool_val(node, &v);
    answer = v != 0;
  }
  plist_free(node);
  return answer;
}

std::optional<bool> macos_mono_mix_enabled() {
  auto r = run_with_time_limit({"/usr/bin/defaults", "read", "com.apple.universalaccess", "monoAudioEnabled"}, 2.0);
  if (!r) return std::nullopt;
  return parse_mono_defaults_output(r->exit_code, r->output);
}

}  // namespace vh2
