#pragma once
// Player files are JSON objects written with two-space indentation and sorted keys.
//
// A file is read whole and its nesting bounded right after parsing: every
// later step that walks a value (a copy, a comparison, writing it out) does so
// recursively, and a hand-made file a million arrays deep would take the game
// past the end of its stack at every start. Such a file counts as unreadable.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vh2 {

// Deeper than any player file the game writes (they hold objects of arrays at most).
inline constexpr std::size_t MAX_PLAYER_FILE_DEPTH = 64;

enum class FileState { Missing, Unreadable, Read };

// One player file as read: Missing when there is nothing at the path; Unreadable
// when it cannot be opened or read, is not valid JSON, nests too deep or (with
// `want_object`) is not an object; Read with its value otherwise.
template <class Json>
struct JsonFileRead {
  FileState state = FileState::Missing;
  Json value;
  // The file's bytes as read (empty when it could not be read).
  std::string text;
};

JsonFileRead<nlohmann::json> read_player_json(const std::filesystem::path& path, bool want_object = true);
// The same, keeping the members in the file's order.
JsonFileRead<nlohmann::ordered_json> read_player_json_ordered(const std::filesystem::path& path,
                                                              bool want_object = true);

// The parsed file, or nothing when it is missing, unreadable, not valid JSON
// or nested too deep.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path);
// Whether arrays and objects nest deeper than `limit`, found without recursion.
bool nested_deeper_than(const nlohmann::json& value, std::size_t limit);
bool nested_deeper_than(const nlohmann::ordered_json& value, std::size_t limit);
// Text of a player file: two-space indentation, sorted keys, a final line end.
std::string player_file_text(const nlohmann::json& value);
// Replaces the file with the value in one step (replace_file_atomically: a
// temporary file beside it, forced to the disk, renamed over it, with the
// player's own mode). False on any failure (never throws); the old file stays.
bool write_json_file(const std::filesystem::path& path, const nlohmann::json& value);

}  // namespace vh2
