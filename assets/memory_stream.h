#pragma once
// A readable, seekable stream over bytes held in memory: how a file of the data
// pack reaches a decoder that wants a stream (FFmpeg's custom I/O, for one).
#include <cstdint>
#include <cstdio>

#include "assets/bytes.h"

namespace vh2 {

class MemoryStream {
 public:
  explicit MemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}

  // Copies up to n bytes from the current position and moves past them; 0 at the end.
  std::size_t read(void* out, std::size_t n);
  // Moves to offset from SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position,
  // or -1 (the position unchanged) for a place before the start or an unknown
  // whence. A place past the end is allowed; reading there gives nothing.
  std::int64_t seek(std::int64_t offset, int whence);
  std::int64_t tell() const { return static_cast<std::int64_t>(pos_); }
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::uint64_t pos_ = 0;
};

}  // namespace vh2
