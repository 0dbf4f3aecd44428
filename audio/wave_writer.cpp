/*
 * Streams float samples to disk behind a fixed-size header that is written twice. The constructor
 * writes it with zero lengths to reserve its place, write() appends samples and counts frames, and
 * close() goes back to the start and overwrites it with the real lengths. A null file_ means
 * closed.
 */
#include "audio/wave_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace vh2 {

namespace {

void put16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
  // Lowest byte first, as RIFF wants, whatever the machine's own byte order.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// RIFF, an 18-byte fmt chunk of IEEE float, a fact chunk and the data chunk's header.
constexpr std::size_t HEADER = 12 + 26 + 12 + 8;

void header(unsigned char* h, int channels, int rate, std::uint64_t frames) {
  const std::uint64_t data = frames * static_cast<std::uint64_t>(channels) * 4;
  // A file past what RIFF can count keeps its samples; the lengths say the most they can.
  const auto clamp32 = [](std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
  };
  std::memcpy(h, "RIFF", 4);
  // The RIFF length leaves out its own 8-byte tag and length. For 100 stereo frames the data is
  // 800 bytes and this field says 850.
  put32(h + 4, clamp32(HEADER - 8 + data));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 18);
  put16(h + 20, 3);  // IEEE float
  put16(h + 22, static_cast<std::uint16_t>(channels));
  put32(h + 24, static_cast<std::uint32_t>(rate));
  put32(h + 28, static_cast<std::uint32_t>(rate * channels * 4));
  put16(h + 32, static_cast<std::uint16_t>(channels * 4));
  put16(h + 34, 32);
  // No extension bytes follow; this size field is what makes the fmt chunk 18 bytes long instead
  // of 16.
  put16(h + 36, 0);
  std::memcpy(h + 38, "fact", 4);
  put32(h + 42, 4);
  put32(h + 46, clamp32(frames));
  std::memcpy(h + 50, "data", 4);
  put32(h + 54, clamp32(data));
}

}  // namespace

WaveWriter::WaveWriter(const std::filesystem::path& file, int channels, int sample_rate)
    : path_(file), channels_(channels) {
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) throw std::runtime_error("cannot write the mix to " + file.string() + ": " + std::strerror(errno));
  unsigned char h[HEADER];
  header(h, channels, sample_rate, 0);
  rate_ = sample_rate;
  if (std::fwrite(h, 1, HEADER, file_) != HEADER) {
    // The destructor does not run when a constructor throws, so the file has to be closed here.
    std::fclose(file_);
    file_ = nullptr;
    throw std::runtime_error("cannot write the mix to " + file.string());
  }
}

WaveWriter::~WaveWriter() {
  try {
    close();
  } catch (const std::exception&) {
    // A destructor cannot report it; close() said it to whoever called it.
  }
}

void WaveWriter::write(const float* samples, std::size_t frames) {
  if (!file_) throw std::runtime_error("the mix file " + path_.string() + " is closed");
  const std::size_t count = frames * static_cast<std::size_t>(channels_);
  if (std::fwrite(samples, sizeof(float), count, file_) != count)
    throw std::runtime_error("cannot write the mix to " + path_.string() + ": the disk refused it");
  // Reached only after a full write, so a refused block is not counted in the header's lengths.
  frames_ += frames;
}

void WaveWriter::close() {
  if (!file_) return;
  unsigned char h[HEADER];
  header(h, channels_, rate_, frames_);
  const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, HEADER, file_) == HEADER;
  // Closed even when the header could not be rewritten, so the handle is not leaked.
  const bool closed = std::fclose(file_) == 0;
  // Cleared before the throw, so that the destructor's own close() returns at once and does not
  // close the handle twice.
  file_ = nullptr;
  if (!ok || !closed) throw std::runtime_error("cannot finish the mix file " + path_.string());
}

}  // namespace vh2
