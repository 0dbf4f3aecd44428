/*
 * Decides which archive names may become files on disk and which files may be deleted. Names are
 * first brought to one spelling and then tested, because the test refuses backslashes and empty or
 * "." components outright.
 */
#include "update/safe_path.h"


#include "update/text_rules.h"

namespace vh2::update {

std::string normalise_member_name(const std::string& name) {
  std::string s = name;
  for (auto& c : s) {
    if (c == '\\') c = '/';
  }
  // ".." is kept for is_safe_path to refuse: "/a//.\b" becomes "/a/b", while "a/../b" stays as it
  // is.
  std::string out = !s.empty() && s[0] == '/' ? "/" : "";
  std::size_t at = 0;
  bool first = true;
  while (at <= s.size()) {
    auto slash = s.find('/', at);
    if (slash == std::string::npos) slash = s.size();
    auto part = s.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (!first) out += '/';
    out += part;
    first = false;
  }
  return out;
}

bool is_safe_path(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  for (char c : path) {
    if (c == ':' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  std::size_t at = 0;
  while (at <= path.size()) {
    auto slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    auto part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    // Windows drops trailing dots and blanks: "config." is the folder "config".
    auto bare = part;
    while (!bare.empty() && (bare.back() == '.' || bare.back() == ' ')) bare.pop_back();
    // Only the first component can name the protected folder; this also refuses "Config" alone and
    // "config. /x".
    if (at == 0 && ascii_lower(bare) + "/" == NEVER_WRITTEN) return false;
    at = slash + 1;
  }
  return ascii_lower(path).rfind(NEVER_WRITTEN, 0) != 0;
}

std::optional<std::string> safe_member_path(const std::string& name) {
  auto n = normalise_member_name(name);
  if (!is_safe_path(n)) return std::nullopt;
  return n;
}

bool is_removable_path(const std::string& path) {
  // The length test excludes the owned folder itself, so only something inside it qualifies.
  return is_safe_path(path) && normalise_member_name(path) == path && path.rfind(OWNED_DIRS, 0) == 0 &&
         path.size() > std::string(OWNED_DIRS).size();
}

}  // namespace vh2::update
