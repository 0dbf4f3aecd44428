#pragma once
// Loudness of sound files as EBU R128 measures it, by FFmpeg's ebur128 filter,
// the way the content build measures the sounds it makes: integrated loudness
// (a sound shorter than 0.4 s padded with silence to 0.4 s, so that it fills
// one measuring block) and sample peak.
#include <filesystem>
#include <vector>

namespace vh2::test {

struct Loudness {
  double lufs = 0;  // integrated loudness
  double peak = 0;  // sample peak, dBFS
};

// One result per file, in order; throws when FFmpeg fails or reports less.
std::vector<Loudness> measure_loudness(const std::vector<std::filesystem::path>& files);

}  // namespace vh2::test
