// Level files: any text loads, or fails as invalid JSON or for want of a room.
// Any other exception (a JSON type error, say) is a fault of the loader.
#include <cstdint>
#include <string_view>

#include "assets/level_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto level = vh2::parse_level(text, "fuzz");
    for (const auto* o : level.objects()) (void)o->get("name");
  } catch (const nlohmann::json::parse_error&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
