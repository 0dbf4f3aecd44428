// Starting the hand-off on POSIX systems: its own session, no terminal, nothing
// of this process's open files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "update/handoff.h"
#include "update/update_setup.h"

// Declared by hand because the spawn call below hands this process's environment on to the child.
extern char** environ;

namespace vh2::update {

std::int64_t current_process_id() { return static_cast<std::int64_t>(getpid()); }

// argv must hold at least the program's path, since its first element is read without a check.
void start_detached(const std::vector<fs::path>& argv, const fs::path& working_dir) {
  std::vector<std::string> args;
  for (const auto& a : argv) args.push_back(a.string());
  std::vector<char*> raw;
  // Pointers are taken only once args is complete: a push_back that reallocates would move the
  // strings and leave earlier pointers dangling.
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child carries out these actions in the order they were added; the caller's own descriptors
  // and working folder stay as they are.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, raw[0], &actions, &attr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno, so rc itself goes into the
  // exception.
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "could not start " + args[0]);
}

}  // namespace vh2::update
