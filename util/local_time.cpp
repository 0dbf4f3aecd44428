/*
 * Formats the current local time into a fixed buffer; text that would not fit comes back as an
 * empty string.
 */
#include "util/local_time.h"

#include <ctime>

namespace vh2 {

std::string local_time_text(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace vh2
