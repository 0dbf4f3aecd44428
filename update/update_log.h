#pragma once
// The update log: one line per event, "%Y-%m-%d %H:%M:%S message", in UTF-8.
// Past 256 KiB it is moved to update.log.old first. Any failure is ignored;
// both the main thread and the update worker write whole lines.
#include <filesystem>
#include <string>

namespace vh2::update {

// The text with every control character (a line feed, a carriage return, an
// escape) and the Unicode line ends written as \xNN for each of their bytes:
// one message stays one line whatever it quotes.
std::string log_safe(const std::string& text);

// Appends one line: the stamp and the message through log_safe.
void append_log(const std::filesystem::path& log_file, const std::string& message);

}  // namespace vh2::update
