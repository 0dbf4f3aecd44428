// The ELF half: the build assembles the pack file into .rodata between two symbols
// (see vh2_embed_pack in assets/CMakeLists.txt). The symbols are weak, so an
// executable built without a pack links and sees none.
#include "assets/embedded_pack.h"

extern "C" {
extern const std::uint8_t vh2_embedded_pack_begin[] __attribute__((weak));
extern const std::uint8_t vh2_embedded_pack_end[] __attribute__((weak));
}

namespace vh2 {

ByteView embedded_pack() {
  const std::uint8_t* begin = vh2_embedded_pack_begin;
  const std::uint8_t* end = vh2_embedded_pack_end;
  if (begin == nullptr || end == nullptr || end <= begin) return {};
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace vh2
