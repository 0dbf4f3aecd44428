// Shell wildcards: a pattern and a text split at the first zero byte. Matching
// must finish quickly whatever the pattern.
#include <cstdint>
#include <string_view>

#include "assets/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  auto cut = all.find('\0');
  if (cut == std::string_view::npos) return 0;
  (void)vh2::wildcard_match(all.substr(0, cut), all.substr(cut + 1));
  return 0;
}
