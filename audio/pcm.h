#pragma once
// Decoded audio held whole in memory: interleaved signed 16-bit samples.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vh2 {

struct Pcm {
  std::vector<std::int16_t> samples;  // all channels of frame 0, then of frame 1, ...
  int channels = 1;
  int sample_rate = 44100;

  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  double duration() const {
    return sample_rate > 0 ? static_cast<double>(frames()) / static_cast<double>(sample_rate) : 0.0;
  }
  // The samples as uploaded: interleaved 16-bit little-endian.
  std::vector<std::uint8_t> bytes() const;
  std::size_t byte_size() const { return samples.size() * sizeof(std::int16_t); }
};

// One channel from many. "first" keeps channel 0; any other policy ("average")
// takes each frame's exact mean, rounded half to even and clamped to 16 bits.
// A one-channel Pcm comes back unchanged.
Pcm to_mono(const Pcm& pcm, std::string_view policy = "average");

// The same audio with two channels: a one-channel Pcm is doubled, one with more
// than two keeps its first two, a two-channel one comes back unchanged.
Pcm to_stereo(const Pcm& pcm);

}  // namespace vh2
