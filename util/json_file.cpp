#include "util/json_file.h"

#include <fstream>
#include <sstream>

namespace vh2 {

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto value = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string player_file_text(const nlohmann::json& value) {
  // nlohmann::json keeps object members in a sorted map, so dump() sorts keys.
  // Invalid UTF-8 in a string is replaced rather than failing the whole write.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value) {
  try {
    auto text = player_file_text(value);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.flush();
    return static_cast<bool>(out);
  } catch (...) {
    return false;
  }
}

}  // namespace vh2
