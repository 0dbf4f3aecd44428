#pragma once
// Small WAV reader and writer for tests: writes 16-bit PCM, reads 16-bit PCM and
// 32-bit float (plain or extensible), which is what OpenAL Soft's wave writer makes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vh2::test {

struct Wav {
  int channels = 0;
  int sample_rate = 0;
  std::vector<std::vector<double>> data;  // one vector per channel, full scale = 1.0
  std::size_t frames() const { return data.empty() ? 0 : data[0].size(); }
};

// Interleaved 16-bit samples.
void write_wav16(const std::filesystem::path& path, int channels, int sample_rate,
                 const std::vector<std::int16_t>& samples);
// Throws std::runtime_error for anything it cannot read.
Wav read_wav(const std::filesystem::path& path);

}  // namespace vh2::test
