// Interface archives: any bytes decode or fail with a NibError.
#include <cstdint>

#include "assets/nib_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto archive = vh2::nib::decode(vh2::ByteView(data, size));
    (void)vh2::nib::text_views(archive);
  } catch (const vh2::nib::NibError&) {
  }
  return 0;
}
