#pragma once
// A start on a machine without a display or a sound card (a server, a build
// machine) cannot play, but it can still show the game working: the self-test
// of the first level, its binaural mix written to a WAV file instead of a
// sound card, its report printed, and a word on how to play on a desktop.
#include <filesystem>

#include "util/reporter.h"

namespace vh2 {

inline constexpr const char* HEADLESS_WAV = "selftest.wav";

// The WAV file the headless self-test writes: in the writable root.
std::filesystem::path headless_wav_path();
// Runs `play --selftest vh2_Intro` as a child process on SDL's dummy video
// driver with OpenAL Soft's wave writer; answers its exit code.
int headless_selftest(Reporter& reporter);

}  // namespace vh2
