#pragma once
// Writing a file so that it survives a crash or a power cut: the bytes are
// flushed and forced to the disk before the call returns, and a rename that
// replaces a file is made durable by forcing its folder too.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vh2 {

// The mode every file the game writes for the player gets, whatever the umask:
// readable and writable by the player alone.
inline constexpr int PLAYER_FILE_MODE = 0600;

// Creates or truncates the file, writes the text and forces it to the disk.
// Never throws; on failure the error says why.
bool write_file_durably(const std::filesystem::path& path, std::string_view text, std::error_code& error);
// Forces a folder's entries (a rename, a new file) to the disk. Where the
// platform has no such call (Windows renames are durable with the file) it
// succeeds without doing anything.
bool sync_folder(const std::filesystem::path& folder, std::error_code& error);

// Replaces the file in one step: the text goes to `temp` (path + ".tmp" when
// empty) beside it, created afresh with the given mode (a link or a file left
// there is removed first, never written through), flushed and forced to the
// disk, then renamed over the file and the folder forced. A symbolic link at
// the path is replaced by the file, never followed. At any moment the path
// holds the old file or the new one. Without `force_to_disk` nothing is forced
// (a copy whose loss in a power cut costs nothing, made twice as fast). Never
// throws.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view text, std::error_code& error,
                             int mode = PLAYER_FILE_MODE, const std::filesystem::path& temp = {},
                             bool force_to_disk = true);

// Appends the text to the file, created with the given mode when missing. A
// symbolic link at the path is refused (the write fails), never followed.
// Never throws.
bool append_to_file(const std::filesystem::path& path, std::string_view text, std::error_code& error,
                    int mode = PLAYER_FILE_MODE);

}  // namespace vh2
