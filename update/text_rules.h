#pragma once
// Small text helpers the updater's readers share.
#include <string>

namespace vh2::update {

// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
inline std::string ascii_lower(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Without surrounding blanks, tabs and line ends.
inline std::string trim_blank(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  auto b = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(a, b - a + 1);
}

}  // namespace vh2::update
