#pragma once
// A WAV file of 32-bit float samples written as they come, the way OpenAL
// Soft's wave writer records a mix: the header's lengths are filled in when the
// file is closed, so a file cut short by a crash still holds its samples.
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace vh2 {

class WaveWriter {
 public:
  // Creates (or truncates) the file. Throws std::runtime_error when it cannot.
  WaveWriter(const std::filesystem::path& file, int channels, int sample_rate);
  ~WaveWriter();
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;

  // Interleaved frames. Throws std::runtime_error when the disk refuses them.
  void write(const float* samples, std::size_t frames);
  // Fills in the header and closes the file; later writes are refused.
  void close();
  std::uint64_t frames() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  int channels_;
  int rate_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace vh2
