/*
 * Converts decoded 16-bit audio between channel layouts and into bytes. Both converters return a
 * copy when the layout already fits; otherwise they build a new Pcm at the same sample rate, frame
 * by frame, and leave the input untouched.
 */
#include "audio/pcm.h"

#include <algorithm>
#include <cstdlib>

namespace vh2 {

std::vector<std::uint8_t> Pcm::bytes() const {
  std::vector<std::uint8_t> out(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The unsigned cast keeps the bit pattern, so the shift brings in no sign bits: -2 becomes
    // 0xFFFE, stored as FE FF.
    auto v = static_cast<std::uint16_t>(samples[i]);
    out[2 * i] = static_cast<std::uint8_t>(v & 0xff);
    out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

namespace {

// sum / n rounded to the nearest integer, halves to the even one, in exact
// integer arithmetic (n > 0).
long long div_round_half_even(long long sum, long long n) {
  // Division truncates toward zero, so ties need the parity of q: 5 / 2 gives q = 2, even, and
  // stays 2; -3 / 2 gives q = -1, odd, and moves to -2.
  long long q = sum / n;
  long long r = sum % n;  // same sign as sum
  if (r < 0) {
    r = -r;
    // q was truncated toward zero; the candidate away from zero is q - 1
    if (2 * r > n || (2 * r == n && (q % 2 != 0))) --q;
  } else if (2 * r > n || (2 * r == n && (q % 2 != 0))) {
    ++q;
  }
  return q;
}

}  // namespace

Pcm to_mono(const Pcm& pcm, std::string_view policy) {
  if (pcm.channels == 1) return pcm;
  Pcm out;
  out.channels = 1;
  out.sample_rate = pcm.sample_rate;
  // frames() rounds down, so samples of an incomplete last frame are dropped.
  const std::size_t frames = pcm.frames();
  const std::size_t ch = static_cast<std::size_t>(pcm.channels);
  out.samples.resize(frames);
  if (policy == "first") {
    for (std::size_t f = 0; f < frames; ++f) out.samples[f] = pcm.samples[f * ch];
    return out;
  }
  for (std::size_t f = 0; f < frames; ++f) {
    long long sum = 0;
    for (std::size_t c = 0; c < ch; ++c) sum += pcm.samples[f * ch + c];
    long long mean = div_round_half_even(sum, static_cast<long long>(ch));
    out.samples[f] = static_cast<std::int16_t>(std::clamp(mean, -32768LL, 32767LL));
  }
  return out;
}

Pcm to_stereo(const Pcm& pcm) {
  if (pcm.channels == 2) return pcm;
  Pcm out;
  out.channels = 2;
  out.sample_rate = pcm.sample_rate;
  const std::size_t frames = pcm.frames();
  const std::size_t ch = static_cast<std::size_t>(pcm.channels);
  out.samples.resize(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    out.samples[2 * f] = pcm.samples[f * ch];
    out.samples[2 * f + 1] = pcm.samples[f * ch + (ch > 1 ? 1 : 0)];
  }
  return out;
}

}  // namespace vh2
