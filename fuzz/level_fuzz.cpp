// Level files: any text loads, or fails with an error: invalid JSON, no room,
// values nested too deep, a number out of range. Every exception the JSON
// library throws is caught; a crash, a leak or an escaping exception of another
// kind is a fault of the loader.
#include <cstdint>
#include <string_view>

#include "assets/level_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto level = vh2::parse_level(text, "fuzz");
    for (const auto* o : level.objects()) (void)o->get("name");
  } catch (const nlohmann::json::exception&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
