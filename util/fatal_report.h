#pragma once
// The last word of a process that cannot go on: a fatal signal (invalid memory
// access, abort, bus error, arithmetic error) or std::terminate. Nothing can be
// unwound or spoken then, but the player and whoever reads crash.log must still
// learn that the program stopped: one entry is appended to the crash log in the
// log's usual form ("--- " and the local date and time, then one line naming the
// failure), a sentence goes to the error output, and the process ends with
// exit code 1, as after a failure the crash guard caught.
#include <filesystem>

namespace vh2 {

// Installs the handlers for the rest of the run. The log's path and the local
// time offset are taken now, because a signal handler may only do the simplest
// of things (open, write, close, exit). A broken pipe is no fatal signal: it
// is ignored, so a write into a pipe nobody reads fails instead.
void install_fatal_handlers(const std::filesystem::path& crash_log);

}  // namespace vh2
