/*
 * Starts a child with fork and execvp and gathers its output through pipes, or through a pseudo
 * terminal that takes the place of its standard input and output. The child side of the fork sets
 * up descriptors, environment and folder, then becomes the program. The parent closes the ends it
 * has no use for and sits in one poll loop that reads both streams and also keeps the two time
 * limits. The exit status is collected last, once that loop has ended.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vh2::test {

namespace {

// The controlling side of a new pseudo terminal and the name of its other end;
// -1 on failure.
int open_terminal(std::string& name) {
  // O_NOCTTY keeps the calling process from taking the new terminal as its own controlling
  // terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
    close(master);
    return -1;
  }
  name = ptsname(master);
  return master;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) return {};
  std::string terminal_name;
  int terminal = -1;
  if (options.terminal && (terminal = open_terminal(terminal_name)) < 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (terminal >= 0) {
      // A new session has no controlling terminal, so the open below, made without O_NOCTTY, can
      // give it this one.
      setsid();
      int slave = open(terminal_name.c_str(), O_RDWR);
      if (slave < 0) _exit(127);
      termios mode{};
      if (tcgetattr(slave, &mode) == 0) {
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        tcsetattr(slave, TCSANOW, &mode);
      }
      dup2(slave, 0);
      dup2(slave, 1);
      close(slave);
      close(terminal);
    } else {
      dup2(in_pipe[0], 0);
      if (options.close_stdout) close(1);
      else dup2(out_pipe[1], 1);
    }
    // Standard error stays a pipe even with a terminal, so the two streams can still be told
    // apart.
    dup2(err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) close(fd);
    // Set before execvp, so a PATH given here is also the one searched for the program.
    for (const auto& [k, v] : options.env) {
      if (v) setenv(k.c_str(), v->c_str(), 1);
      else unsetenv(k.c_str());
    }
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the pipes would never reach their end
  // and the loop below would keep waiting.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (terminal >= 0) {
    // The child's output comes from the terminal instead of the pipe.
    close(out_pipe[0]);
    out_pipe[0] = terminal;
  } else if (!options.input.empty()) {
    ssize_t ignored = write(in_pipe[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  close(in_pipe[1]);
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  const auto started = std::chrono::steady_clock::now();
  bool terminated = false;
  while (open_count > 0) {
    int wait_ms = -1;
    if (options.timeout > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.timed_out = true;
        kill(pid, SIGKILL);
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    if (options.terminate_after > 0 && !terminated) {
      const double left =
          options.terminate_after - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (left <= 0) {
        kill(pid, SIGTERM);
        terminated = true;
      } else {
        // Rounded up so that poll does not wake just short of the moment: 0.2504 s left gives 251
        // ms.
        const int term_ms = static_cast<int>(left * 1000) + 1;
        wait_ms = wait_ms < 0 ? term_ms : std::min(wait_ms, term_ms);
      }
    }
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) break;
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll passes over a slot set to -1. A hang-up can come without POLLIN, and it takes a read
      // to find the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      // A terminal whose other end is closed by all reads as an error (EIO): the end.
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
        if (i == 0 && options.on_out) options.on_out(std::string(buf, static_cast<size_t>(n)));
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1; one that handles SIGTERM and exits by itself gives its own
  // code.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace vh2::test
