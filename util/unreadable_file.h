#pragma once
// A player file the game cannot read (cut short by a crash, a typo or a stray
// byte from a hand edit) is never written over or copied over its backup: it
// is renamed aside once, to "<name>.unreadable-<date>-<time>", where the player
// can mend it, and the player is told where it went.
#include <filesystem>
#include <optional>
#include <string>

namespace vh2 {

// Renames the file to a free name "<name>.unreadable-YYYYMMDD-HHMMSS" (a
// counter follows when that is taken) beside it; the new path, or nothing when
// it could not be moved or is no plain file (a folder, a link).
std::optional<std::filesystem::path> keep_unreadable_aside(const std::filesystem::path& file);

// keep_unreadable_aside, then one sentence to the player: "Your {what} could
// not be read, so {consequence}; the old file was kept as {path}." False when
// the file could not be moved (nothing is said then).
bool set_aside_and_tell(const std::filesystem::path& file, const std::string& what, const std::string& consequence);

}  // namespace vh2
