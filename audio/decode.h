#pragma once
// Turns an audio file (AAC in MPEG-4, or anything else FFmpeg reads) into
// signed 16-bit samples with the file's own channels and rate.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "audio/pcm.h"

namespace vh2 {

// The first audio stream of the file: from the data pack (decrypted into
// memory) when the path lies under the mounted pack's root, else from the disk.
// With mono, folded to one channel by the policy ("average" or "first"). Throws
// std::runtime_error with FFmpeg's reason when the file is missing (a file under
// the pack's root that the pack lacks: FileNotFoundError), not a container
// FFmpeg opens, has no audio stream or fails to decode.
Pcm decode(const std::filesystem::path& path, bool mono = false, std::string_view mono_policy = "average");

// The file on disk, whatever is mounted.
Pcm decode_disk(const std::filesystem::path& path, bool mono = false, std::string_view mono_policy = "average");

// The same over bytes already in memory (a file read out of the data pack).
// name is only used in error messages and as a hint for the container probe.
Pcm decode_memory(std::span<const std::uint8_t> bytes, const std::string& name, bool mono = false,
                  std::string_view mono_policy = "average");

}  // namespace vh2
