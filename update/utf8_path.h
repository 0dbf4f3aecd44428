#pragma once
// The updater keeps relative paths as UTF-8 text with "/" separators; these turn
// them into paths and back without passing through the system's narrow code page
// (which on Windows is not UTF-8).
#include <filesystem>
#include <string>

namespace vh2::update {

inline std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_generic(const std::filesystem::path& p) {
  auto u8 = p.generic_u8string();
  return std::string(u8.begin(), u8.end());
}

inline std::string utf8_native(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace vh2::update
