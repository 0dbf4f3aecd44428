#pragma once
// Player files are JSON objects written with two-space indentation and sorted keys.
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace vh2 {

// The parsed file, or nothing when it is missing, unreadable or not valid JSON.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path);
// Text of a player file: two-space indentation, sorted keys, a final line end.
std::string player_file_text(const nlohmann::json& value);
// Writes the value over the file; false on any failure (never throws).
bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value);

}  // namespace vh2
