#pragma once
// Which member names of a release an update may write. A name is normalised
// first (backslashes, "." and empty components), so that "./config/x" meets the
// same rule as "config/x".
#include <optional>
#include <string>

namespace vh2::update {

// The folder a build owns completely: the only place an update deletes files.
inline constexpr const char* OWNED_DIRS = "_internal/";
// The player's files: never written by an update.
inline constexpr const char* NEVER_WRITTEN = "config/";

// The name with "\" made "/", and "." and empty components dropped. A leading "/"
// is kept so that the rule below still sees an absolute name.
std::string normalise_member_name(const std::string& name);
// True when a normalised relative path may be written: not empty, not absolute,
// no ":" (a drive or a stream), no "\", no control character, no ".."
// component, and not under config/ in any case of letters.
bool is_safe_path(const std::string& path);
// The normalised path when it is safe to write, else nothing.
std::optional<std::string> safe_member_path(const std::string& name);
// True for a safe path inside the owned folder (a file an update may delete).
bool is_removable_path(const std::string& path);

}  // namespace vh2::update
