#include "assets/wildcard.h"

#include <vector>

namespace vh2 {

namespace {

// Matches the bracket expression at pattern[p] against c. Returns the index after
// the closing "]", or 0 when the "[" opens no set (it is then a plain character).
std::size_t match_set(std::string_view pattern, std::size_t p, char c, bool& matched) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pattern.size() && pattern[i] == '!') {
    negate = true;
    ++i;
  }
  std::size_t first = i;
  // A "]" right after "[" or "[!" belongs to the set.
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size() && pattern[i] != ']') ++i;
  if (i >= pattern.size()) return 0;
  bool in = false;
  const auto uc = static_cast<unsigned char>(c);
  for (std::size_t k = first; k < i; ++k) {
    if (k + 2 < i && pattern[k + 1] == '-') {
      if (uc >= static_cast<unsigned char>(pattern[k]) && uc <= static_cast<unsigned char>(pattern[k + 2])) in = true;
      k += 2;
    } else if (pattern[k] == c) {
      in = true;
    }
  }
  matched = in != negate;
  return i + 1;
}

}  // namespace

bool has_wildcards(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point for the latest "*": linear in
  // practice, and never recursive, so a hostile pattern cannot blow the stack.
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        star_p = p++;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p, ++t;
        continue;
      }
      if (pc == '[') {
        bool matched = false;
        std::size_t next = match_set(pattern, p, text[t], matched);
        if (next == 0) {
          if (text[t] == '[') {
            ++p, ++t;
            continue;
          }
        } else if (matched) {
          p = next, ++t;
          continue;
        }
      } else if (pc == text[t]) {
        ++p, ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p + 1;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vh2
