#include "apps/headless.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "apps/child_run.h"
#include "apps/selftest.h"
#include "util/host.h"
#include "util/paths.h"

namespace vh2 {

std::filesystem::path headless_wav_path() { return paths::writable_root() / HEADLESS_WAV; }

int headless_selftest(Reporter& reporter) {
  // Said even in a silenced run: without them the run would end unexplained.
  // Each is heard whole: the next one queues after it.
  auto tell = [&reporter](const std::string& text) {
    reporter.notify(text);
    if (reporter.silent()) reporter.show(text);
  };
  const auto wav = headless_wav_path();
  const auto u8 = wav.u8string();
  // A file left by an earlier run must not pass for this run's.
  std::error_code ec;
  std::filesystem::remove(wav, ec);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", selftest_seconds());
  tell("Running the self-test of " + std::string(SELFTEST_LEVEL) +
       " instead, its sound written to a file. This takes " + seconds + " seconds.");
  const int code = run_child(host::executable_path(), {"--selftest", SELFTEST_LEVEL},
                             {{"SDL_VIDEODRIVER", "dummy"},
                              {"VH2_AUDIO_OUTPUT", "wave:" + std::string(u8.begin(), u8.end())},
                              // A driver list in the environment would win over the wave writer.
                              {"ALSOFT_DRIVERS", std::nullopt}});
  if (std::filesystem::exists(wav)) {
    tell("The binaural mix of the self-test is in " + wav.string() + "; listen to it with headphones.");
  } else {
    tell("The self-test wrote no sound file.");
  }
  tell("To play, start the game from a desktop session, with a display and headphones or speakers.");
  return code;
}

}  // namespace vh2
