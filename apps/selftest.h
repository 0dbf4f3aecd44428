#pragma once
// `play --selftest [level]`: a level run for a while on the audio device with
// nobody at the keys, and a report of what the device, the speech output and
// the level did, written to selftest.txt in the writable root.
#include <filesystem>
#include <string>
#include <vector>

#include "apps/app.h"

namespace vh2 {

inline constexpr const char* SELFTEST_LEVEL = "vh2_Intro";
inline constexpr double SELFTEST_SECONDS = 20.0;
inline constexpr const char* SELFTEST_REPORT = "selftest.txt";

// The run's length: SELFTEST_SECONDS, unless the environment variable
// VH2_SELFTEST_SECONDS (for tests) gives a positive number of seconds.
double selftest_seconds();

struct SelftestOptions {
  std::string level = SELFTEST_LEVEL;
  // Real time, in frames of the shared frame clock.
  double seconds = SELFTEST_SECONDS;
  // Nobody listens to a self-test on the device: the listener is silenced.
  // When the mix goes to a sound file it is kept, since the file is the point.
  bool audible = false;
  // Where the report goes; empty: the writable root.
  std::filesystem::path report_dir;
};

// The run's verdict and the lines of its report.
struct SelftestResult {
  bool passed = false;
  std::vector<std::string> lines;
  std::filesystem::path report;
};

// Loads the level (without unlocking it), runs its frames, writes and shows
// the report, unloads the level. A level that cannot load escapes.
SelftestResult run_selftest(App& app, const SelftestOptions& options = {});
// The exit code of `play --selftest`: 0 when the run passed, else 1.
int selftest(App& app, const SelftestOptions& options = {});

// "enabled ['a', 'b']": the engine's HRTF status and the data sets the device offers.
std::string hrtf_text(const AudioEngine& engine);
// The device renders through the game's own HRTF data set. Active alone is not
// enough: OpenAL Soft falls back to a built-in set that does not give the
// game's spatial sound.
bool game_hrtf_active(const AudioEngine& engine);

// Writes the lines as UTF-8, each ended by a line feed, over any earlier file.
// A report that cannot be written is a failure, not a silent pass.
void write_report(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace vh2
