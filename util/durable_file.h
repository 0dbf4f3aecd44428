#pragma once
// Writing a file so that it survives a crash or a power cut: the bytes are
// flushed and forced to the disk before the call returns, and a rename that
// replaces a file is made durable by forcing its folder too.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vh2 {

// Creates or truncates the file, writes the text and forces it to the disk.
// Never throws; on failure the error says why.
bool write_file_durably(const std::filesystem::path& path, std::string_view text, std::error_code& error);
// Forces a folder's entries (a rename, a new file) to the disk. Where the
// platform has no such call (Windows renames are durable with the file) it
// succeeds without doing anything.
bool sync_folder(const std::filesystem::path& folder, std::error_code& error);

}  // namespace vh2
