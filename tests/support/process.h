#pragma once
// Runs a program as a child process and collects what it printed and its exit code.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vh2::test {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
  bool timed_out = false;  // killed when the time ran out
};

struct ProcessOptions {
  // Added to (or, with a value of nullopt, removed from) the inherited environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string working_dir;
  bool close_stdout = false;  // run it with no standard output at all
  std::string input;          // fed to standard input, then closed (not with a terminal)
  // Standard input and output on a pseudo terminal of their own, as when a
  // person starts the program in a terminal window (no echo, no "\r" added).
  bool terminal = false;
  // Seconds after which the child is killed; 0 waits as long as it runs.
  double timeout = 0;
  // When above 0: the child gets SIGTERM this many seconds after it started
  // (a program with a window takes it as a request to close).
  double terminate_after = 0;
  // Called, on the thread that runs the child, with each piece of its
  // standard output as it arrives: a test can follow a running program.
  std::function<void(const std::string&)> on_out;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vh2::test
