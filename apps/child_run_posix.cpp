/*
 * Applies the environment changes to this process, starts the program with posix_spawn, then waits
 * and turns the way it ended into an exit code.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "apps/child_run.h"

extern char** environ;

namespace vh2 {

int run_child(const std::filesystem::path& program, const std::vector<std::string>& args, const EnvChanges& env) {
  // The child inherits this environment; the program ends with the child, so
  // changing it here first touches nothing that runs afterwards.
  for (const auto& [name, value] : env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, which must not change after this.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself, and takes argv[0] as a path without searching
  // PATH.
  const int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    std::cerr << "Could not start " << program.string() << ": " << std::strerror(rc) << std::endl;
    return 1;
  }
  int status = 0;
  // A signal that interrupts the wait must not end it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << program.string() << " ended by signal " << WTERMSIG(status) << std::endl;
  return 1;
}

}  // namespace vh2
