// The level list: any bytes give a list (empty when they are no property list).
#include <cstdint>

#include "assets/level_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto list = vh2::parse_hub_list({data, size});
  for (const auto& e : list) (void)e.spoken();
  return 0;
}
