#include "util/json_file.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "util/durable_file.h"

namespace vh2 {

namespace {

template <class Json>
bool deeper_than(const Json& root, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    if (depth >= limit) return true;
    for (const auto& child : *v) todo.emplace_back(&child, depth + 1);
  }
  return false;
}

template <class Json>
JsonFileRead<Json> read_file_as(const std::filesystem::path& path, bool want_object) {
  JsonFileRead<Json> out;
  std::error_code ec;
  // A dangling link is a file the player has lost, not one that is missing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return out;
  out.state = FileState::Unreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad() || ss.bad()) return out;
  out.text = ss.str();
  auto value = Json::parse(out.text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return out;
  // Before anything copies or prints it.
  if (deeper_than(value, MAX_PLAYER_FILE_DEPTH)) return out;
  if (want_object && !value.is_object()) return out;
  out.state = FileState::Read;
  out.value = std::move(value);
  return out;
}

}  // namespace

JsonFileRead<nlohmann::json> read_player_json(const std::filesystem::path& path, bool want_object) {
  return read_file_as<nlohmann::json>(path, want_object);
}

JsonFileRead<nlohmann::ordered_json> read_player_json_ordered(const std::filesystem::path& path, bool want_object) {
  return read_file_as<nlohmann::ordered_json>(path, want_object);
}

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  auto read = read_player_json(path, /*want_object=*/false);
  if (read.state != FileState::Read) return std::nullopt;
  return std::move(read.value);
}

bool nested_deeper_than(const nlohmann::json& value, std::size_t limit) { return deeper_than(value, limit); }
bool nested_deeper_than(const nlohmann::ordered_json& value, std::size_t limit) { return deeper_than(value, limit); }

std::string player_file_text(const nlohmann::json& value) {
  // nlohmann::json keeps object members in a sorted map, so dump() sorts keys.
  // Invalid UTF-8 in a string is replaced rather than failing the whole write.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value) {
  try {
    std::error_code ec;
    return replace_file_atomically(path, player_file_text(value), ec);
  } catch (...) {
    return false;
  }
}

}  // namespace vh2
