#include "update/update_log.h"

#include <ctime>
#include <mutex>
#include <system_error>

#include "update/update_setup.h"
#include "util/durable_file.h"

namespace vh2::update {

std::string log_safe(const std::string& text) {
  static const char* HEX = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The line ends a text viewer may break at besides the control characters:
    // NEL (U+0085) and the line and paragraph separators (U+2028, U+2029).
    std::size_t length = 0;
    if (c < 0x20 || c == 0x7F) {
      length = 1;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      length = 2;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      length = 3;
    }
    if (length == 0) {
      out += static_cast<char>(c);
      continue;
    }
    for (std::size_t k = 0; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      out += "\\x";
      out += HEX[b >> 4];
      out += HEX[b & 0x0F];
    }
    i += length - 1;
  }
  return out;
}

void append_log(const std::filesystem::path& log_file, const std::string& message) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  try {
    std::error_code ec;
    std::filesystem::create_directories(log_file.parent_path(), ec);
    auto size = std::filesystem::file_size(log_file, ec);
    if (!ec && size > LOG_LIMIT) {
      auto old = log_file;
      old += ".old";
      std::filesystem::rename(log_file, old, ec);
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Names in a message come from a release anyone can publish: escaped, no
    // name can end the line early and write a line of its own.
    append_to_file(log_file, std::string(stamp) + ' ' + log_safe(message) + '\n', ec);
  } catch (...) {
  }
}

}  // namespace vh2::update
