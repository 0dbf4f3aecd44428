#pragma once
// The platform halves of the mono-mix check (see output_checks.h).
#include <optional>
#include <string>
#include <vector>

namespace vh2 {

#if defined(_WIN32)
// The current user's Software\Microsoft\Multimedia\Audio value AccessibilityMonoMixState.
std::optional<bool> windows_mono_mix_enabled();
#else
// Asks `defaults` (2 s at most).
std::optional<bool> macos_mono_mix_enabled();
// What `defaults read com.apple.universalaccess monoAudioEnabled` printed, with
// its exit code, as an answer. Digits only: true unless "0"; other text is read
// as a property list holding a boolean; anything else is undetermined.
std::optional<bool> parse_mono_defaults_output(int exit_code, const std::string& output);

struct CommandResult {
  int exit_code = -1;
  std::string output;  // what it wrote to its standard output
};
// Runs the program (argv[0] is its path) with its standard error discarded; nothing
// when it cannot be started, does not exit normally, or outlives the time limit
// (it is then killed).
std::optional<CommandResult> run_with_time_limit(const std::vector<std::string>& argv, double seconds);
#endif

}  // namespace vh2
