#pragma once
// The text of the hand-off script that puts a staged update in place after the
// game has exited: PowerShell on Windows, POSIX sh elsewhere. Both wait for the
// game's process to end, copy the new files in (up to 20 attempts, checking each
// file's length), delete the removals, put the backup back when every attempt
// failed, start the game again and, on success, delete the staging folder.
#include <cstdint>
#include <string>
#include <vector>

namespace vh2::update {

struct HandoffValues {
  std::int64_t pid = 0;
  std::string install;  // folders and files as native path texts, UTF-8
  std::string payload;
  std::string backup;
  std::string staging;
  std::string executable;
  std::string log_file;
  std::vector<std::string> files;     // relative, native separators
  std::vector<std::string> removals;  // relative, native separators
  int attempts = 20;                  // copy attempts, 1 s apart
};

// A PowerShell single-quoted string: every single quote doubled, the typographic
// ones included, since PowerShell treats them as quotes too.
std::string powershell_quote(const std::string& text);
// "@('a', 'b')", or "@()".
std::string powershell_array(const std::vector<std::string>& items);
// The script's text, without the byte-order mark the file is written with.
std::string powershell_script(const HandoffValues& values);

// A POSIX sh single-quoted word: ' becomes '\''.
std::string shell_quote(const std::string& text);
std::string posix_script(const HandoffValues& values);

}  // namespace vh2::update
