#pragma once
// Letter case for stored names. Stored paths of the game data are ASCII, and
// folding only A-Z keeps a lookup from depending on the machine's locale.
#include <string>
#include <string_view>

namespace vh2 {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace vh2
