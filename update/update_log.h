#pragma once
// The update log: one line per event, "%Y-%m-%d %H:%M:%S message", in UTF-8.
// Past 256 KiB it is moved to update.log.old first. Any failure is ignored;
// both the main thread and the update worker write whole lines.
#include <filesystem>
#include <string>

namespace vh2::update {

void append_log(const std::filesystem::path& log_file, const std::string& message);

}  // namespace vh2::update
