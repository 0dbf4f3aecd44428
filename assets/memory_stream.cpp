/*
 * Both calls share one position, which seek can leave beyond the bytes, so read tests it before
 * subtracting.
 */
#include "assets/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace vh2 {

std::size_t MemoryStream::read(void* out, std::size_t n) {
  if (pos_ >= bytes_.size()) return 0;
  auto count = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - pos_));
  std::memcpy(out, bytes_.data() + pos_, count);
  pos_ += count;
  return count;
}

std::int64_t MemoryStream::seek(std::int64_t offset, int whence) {
  std::int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = tell(); break;
    case SEEK_END: base = size(); break;
    default: return -1;
  }
  // Negating base is harmless as it is never negative: with 10 bytes, SEEK_END and -11 fails.
  if (offset < -base) return -1;
  pos_ = static_cast<std::uint64_t>(base + offset);
  return tell();
}

}  // namespace vh2
