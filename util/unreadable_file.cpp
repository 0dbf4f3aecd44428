#include "util/unreadable_file.h"

#include <system_error>

#include "util/local_time.h"
#include "util/player_notice.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

// Local date and time without characters a file name may not hold anywhere.
std::string stamp() { return local_time_text("%Y%m%d-%H%M%S"); }

}  // namespace

std::optional<fs::path> keep_unreadable_aside(const fs::path& file) {
  // Only a file: a folder or a link in the file's place is the player's own
  // arrangement, left where it is (and never written through).
  std::error_code status_error;
  if (!fs::is_regular_file(fs::symlink_status(file, status_error))) return std::nullopt;
  const std::string base = file.filename().string() + ".unreadable-" + stamp();
  for (int n = 1; n < 100; ++n) {
    const fs::path target = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::rename(file, target, ec);
    if (ec) return std::nullopt;
    return target;
  }
  return std::nullopt;
}

bool set_aside_and_tell(const fs::path& file, const std::string& what, const std::string& consequence) {
  auto kept = keep_unreadable_aside(file);
  if (!kept) return false;
  tell_player("Your " + what + " could not be read, so " + consequence + "; the old file was kept as " +
              kept->string() + ".");
  return true;
}

}  // namespace vh2
