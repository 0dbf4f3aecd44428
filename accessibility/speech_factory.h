#pragma once
// Picks the speech output once at start: the first backend of the platform's
// order that can be created, else the null backend.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/speech_backend.h"

namespace vh2 {

struct SpeechOptions {
  // Where to look for the NVDA client; the default folders when not given.
  std::optional<std::vector<std::filesystem::path>> nvda_folders;
};

// Creates one backend by name; throws when it cannot be created here.
std::unique_ptr<SpeechBackend> create_speech_backend(const std::string& name, const SpeechOptions& options = {});
// Tries the names in order; any failure moves on to the next.
std::unique_ptr<SpeechBackend> best_speech_backend(const std::vector<std::string>& order,
                                                   const SpeechOptions& options = {});
// The platform's order.
std::unique_ptr<SpeechBackend> best_speech_backend();

}  // namespace vh2
