/*
 * Writes and reads WAV files byte by byte, building numbers with shifts so that the host's byte
 * order does not matter. The writer puts a fixed 44-byte header before the samples. The reader
 * walks the chunks, keeps what the fmt chunk says, and returns at the first data chunk, so fmt has
 * to come before data.
 */
#include "tests/audio/wav.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vh2::test {

namespace {

void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Starts at the highest byte, as the file stores the lowest first. The cast to uint8_t matters
  // where char is signed: a byte of 0xff would otherwise become -1 and set all the upper bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s.at(at + static_cast<std::size_t>(i)));
  return v;
}
std::uint16_t get16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s.at(at)) |
                                    (static_cast<std::uint8_t>(s.at(at + 1)) << 8));
}

}  // namespace

void write_wav16(const std::filesystem::path& path, int channels, int sample_rate,
                 const std::vector<std::int16_t>& samples) {
  std::string s = "RIFF";
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  // The size counts what follows this field: 4 bytes of "WAVE", 24 of fmt chunk and 8 of data
  // header. 100 samples make 200 data bytes, so 236 is written and the file is 244 bytes long.
  put32(s, 36 + data_bytes);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 1);
  put16(s, static_cast<std::uint16_t>(channels));
  put32(s, static_cast<std::uint32_t>(sample_rate));
  // Bytes per second, then bytes per frame: 88200 and 2 for one channel at 44100.
  put32(s, static_cast<std::uint32_t>(sample_rate * channels * 2));
  put16(s, static_cast<std::uint16_t>(channels * 2));
  put16(s, 16);
  s += "data";
  put32(s, data_bytes);
  // The cast keeps the two's complement bits, so -1 is stored as 0xffff.
  for (auto v : samples) put16(s, static_cast<std::uint16_t>(v));
  std::ofstream(path, std::ios::binary) << s;
}

Wav read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string s((std::istreambuf_iterator<char>(in)), {});
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error("not a WAV file: " + path.string());
  Wav wav;
  int format = 0, bits = 0;
  std::size_t at = 12;
  // Goes on only while a whole chunk header, a 4-byte id and a 4-byte size, is left.
  while (at + 8 <= s.size()) {
    std::string id = s.substr(at, 4);
    std::size_t size = get32(s, at + 4);
    std::size_t body = at + 8;
    if (id == "fmt ") {
      format = get16(s, body);
      wav.channels = get16(s, body + 2);
      wav.sample_rate = static_cast<int>(get32(s, body + 4));
      bits = get16(s, body + 14);
      if (format == 0xFFFE && size >= 40) format = get16(s, body + 24);  // the sub-format's tag
    } else if (id == "data") {
      if (wav.channels <= 0) throw std::runtime_error("data before fmt in " + path.string());
      size = std::min(size, s.size() - body);  // an unfinished file claims more than it holds
      const std::size_t width = static_cast<std::size_t>(bits / 8);
      // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo hold 2 frames.
      const std::size_t frames = size / (width * static_cast<std::size_t>(wav.channels));
      wav.data.assign(static_cast<std::size_t>(wav.channels), std::vector<double>(frames));
      for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < wav.channels; ++c) {
          // Samples are interleaved: in 16-bit stereo, frame 2 of channel 1 starts (2 * 2 + 1) * 2
          // = 10 bytes into the chunk.
          std::size_t p = body + (f * static_cast<std::size_t>(wav.channels) + static_cast<std::size_t>(c)) * width;
          double v;
          if (format == 3 && bits == 32) {
            std::uint32_t u = get32(s, p);
            float fl;
            // Copies the bit pattern; assigning `u` would convert its integer value instead.
            std::memcpy(&fl, &u, 4);
            v = fl;
          } else if (format == 1 && bits == 16) {
            // Maps -32768 to exactly -1.0, while 32767 stays just below 1.0.
            v = static_cast<std::int16_t>(get16(s, p)) / 32768.0;
          } else {
            throw std::runtime_error("unsupported WAV sample format in " + path.string());
          }
          wav.data[static_cast<std::size_t>(c)][f] = v;
        }
      }
      return wav;
    }
    // Chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5 moves on
    // by 6.
    at = body + size + (size & 1);
  }
  throw std::runtime_error("no data chunk in " + path.string());
}

}  // namespace vh2::test
